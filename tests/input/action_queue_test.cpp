/*
 * Checks the queue of pending input actions, the function bits and values packed into an action,
 * and the detection of press edges. Queue tests add blank actions, then drain them or run a
 * processing pass and look at what was dispatched. Edge tests skip the queue and hand actions
 * straight to detect_action_edges, which changes them in place. That detector remembers earlier
 * actions, so each sequence starts with reset_action_edges. The clock in the game data is shared
 * too: it stamps queued actions and moves with the timer.
 */
#include "input_test_environment.h"

using namespace vask;
using input_test::input_fixture;

namespace {

struct action_queue : input_fixture {
    static void enqueue_blank(int count)
    {
        for (int i = 0; i < count; ++i) {
            input_action action = {0, {0, 0}, 0, 0, NONE, NONE};
            enqueue_input_action(&action);
        }
    }
};

// Builds an action without queueing it, so its time stays 0 and no edges have been worked out yet.
input_action with_functions(std::initializer_list<int16> functions)
{
    input_action action = {0, {0, 0}, 0, 0, NONE, NONE};
    for (int16 function : functions)
        set_input_action_bit(&action, function);
    return action;
}

} // namespace

TEST_F(action_queue, HoldsAtMostThirtyPendingActionsAndDropsTheNewest)
{
    enqueue_blank(29);
    EXPECT_EQ(pending_input_actions(), 29);
    enqueue_blank(1);
    EXPECT_EQ(pending_input_actions(), 30);
    // Function 12 marks the 31st action. The last one drained lacks it, so the newcomer was
    // refused and did not replace an older action.
    input_action dropped = with_functions({12});
    enqueue_input_action(&dropped);
    EXPECT_EQ(pending_input_actions(), 30);
    const std::vector<input_action> taken = drain();
    ASSERT_EQ(taken.size(), 30u);
    EXPECT_FALSE(test_input_action_bit(&taken.back(), 12));
}

TEST_F(action_queue, APassDispatchesWhatWasPendingAndMarksOnlyItsFirstAction)
{
    EXPECT_EQ(process_input_actions(), 0);
    EXPECT_TRUE(input_test::dispatched.empty());

    get_game_data()->real_time_counter.store(500);
    enqueue_blank(3);
    EXPECT_EQ(process_input_actions(), 3);
    ASSERT_EQ(input_test::dispatched.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Only index 0 carries the mark, although all three actions were queued alike.
        EXPECT_EQ(test_input_action_bit(&input_test::dispatched[i], _function_first_in_pass), i == 0);
        EXPECT_EQ(input_test::dispatched[i].time, 500u);   // stamped when queued
    }
}

TEST_F(action_queue, TheTimerAdvancesTheRealTimeClockEvenWhenTheQueueIsFull)
{
    enqueue_blank(30);
    const int32 before = get_game_data()->real_time_counter.load();
    // One tick adds one to the clock, whatever the queue does with the tick's action.
    input_timer_tick(33);
    EXPECT_EQ(get_game_data()->real_time_counter.load(), before + 1);
    EXPECT_EQ(pending_input_actions(), 30);
    set_input_enabled(false);
    input_timer_tick(33);
    EXPECT_EQ(get_game_data()->real_time_counter.load(), before + 1);   // input off: nothing at all
}

TEST_F(action_queue, AFlushDiscardsEveryPendingAction)
{
    enqueue_blank(5);
    flush_input_actions();
    EXPECT_EQ(pending_input_actions(), 0);
    EXPECT_EQ(process_input_actions(), 0);
}

TEST_F(action_queue, ValuesLiveJustAboveTheirFunctionBit)
{
    input_action action = with_functions({});
    // NONE means the function is not set at all, which differs from a set function whose value is
    // 0.
    EXPECT_EQ(get_input_action_value(&action, 25, 4), NONE);
    // Sets bit 25 and puts 9, binary 1001, into the four bits above it, 26 to 29.
    set_input_action_value(&action, 25, 9);
    EXPECT_EQ(get_input_action_value(&action, 25, 4), 9);
    // Neither replaced by 3 nor merged with it, which would read as 11.
    set_input_action_value(&action, 25, 3);   // the first value stays
    EXPECT_EQ(get_input_action_value(&action, 25, 4), 9);

    set_input_action_value(&action, 63, 5);   // the top bit of its word carries no value
    EXPECT_TRUE(test_input_action_bit(&action, 63));
    EXPECT_EQ(get_input_action_value(&action, 63, 4), 0);
    clear_input_action_bit(&action, 63);
    EXPECT_FALSE(test_input_action_bit(&action, 63));
}

TEST_F(action_queue, DoublePressesCountTheActionsSinceTheRelease)
{
    struct double_press {
        int released_for;
        bool doubled;
    };
    // A gap of 1 to 9 actions makes a double press and 10 is too long. With 0 the key was never
    // released, so the second action only continues the first press.
    const double_press cases[] = {{1, true}, {5, true}, {9, true}, {10, false}, {0, false}};
    for (const double_press &c : cases) {
        SCOPED_TRACE(c.released_for);
        // Without this the press that ended the previous case would count as history for the next
        // one.
        reset_action_edges();
        input_action first = with_functions({34});
        detect_action_edges(&first);
        EXPECT_TRUE(test_input_action_bit(&first, 35));    // the press edge
        EXPECT_FALSE(test_input_action_bit(&first, 36));
        for (int i = 0; i < c.released_for; ++i) {
            input_action up = with_functions({});
            detect_action_edges(&up);
        }
        input_action second = with_functions({34});
        detect_action_edges(&second);
        EXPECT_EQ(test_input_action_bit(&second, 36), c.doubled);
        // The plain edge needs just one released action, so the gap of 10 still gives 35 but not
        // 36.
        EXPECT_EQ(test_input_action_bit(&second, 35), c.released_for > 0);   // held on: no new edge
    }
}

TEST_F(action_queue, HeldFunctionsWithAnEdgeRowAreSetOnlyInThePressFirstAction)
{
    reset_action_edges();
    // Two kinds of row: 10 is its own edge, so holding it clears the bit, while 15 stays set when
    // held and reports its press separately as 45.
    input_action press = with_functions({10, 15});
    detect_action_edges(&press);
    EXPECT_TRUE(test_input_action_bit(&press, 10));
    EXPECT_TRUE(test_input_action_bit(&press, 45));   // 15 gives its edge as 45
    input_action held = with_functions({10, 15});
    detect_action_edges(&held);
    EXPECT_FALSE(test_input_action_bit(&held, 10));
    EXPECT_FALSE(test_input_action_bit(&held, 45));
    EXPECT_TRUE(test_input_action_bit(&held, 15));
}

TEST_F(action_queue, TheCameraModifierTurnsPanIntoRotationAndZoom)
{
    reset_action_edges();
    input_action action = with_functions({48, 2, 3, 4, 5});
    detect_action_edges(&action);
    // Opposite pans are set together here, so the test shows which functions are replaced by which
    // group, not which one turns into which.
    for (int16 function : {2, 3, 4, 5})
        EXPECT_FALSE(test_input_action_bit(&action, function)) << function;
    for (int16 function : {8, 9, 0, 1})
        EXPECT_TRUE(test_input_action_bit(&action, function)) << function;
}
