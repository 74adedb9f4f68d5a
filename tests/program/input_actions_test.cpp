// The input action record's bit and value operations, and the queue's rule that a
// new action is dropped once 30 are pending; queued actions reach the dialogs' hook.
#include "input/action_queue.h"
#include "program/frame_drawing.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vask;

namespace {

std::vector<input_action> dispatched;

int32 record_action(input_action *action)
{
    dispatched.push_back(*action);
    return 1;
}

input_action empty_action()
{
    input_action action{};
    action.character = NONE;
    action.key_code = NONE;
    return action;
}

} // namespace

TEST(input_actions, BitsLieInTwoWordsCountedFromTheLeastSignificantBit)
{
    input_action action = empty_action();
    set_input_action_bit(&action, 3);
    set_input_action_bit(&action, 43);
    EXPECT_EQ(action.bits[0], 0x8u);
    EXPECT_EQ(action.bits[1], 1u << 11);
    EXPECT_TRUE(test_input_action_bit(&action, 43));
    EXPECT_FALSE(test_input_action_bit(&action, 42));
    EXPECT_FALSE(test_input_action_bit(&action, 64));
    clear_input_action_bit(&action, 43);
    EXPECT_EQ(action.bits[1], 0u);
}

TEST(input_actions, AValueSitsJustAboveItsFunctionAndOnlyAClearFunctionTakesOne)
{
    input_action action = empty_action();
    EXPECT_EQ(get_input_action_value(&action, 25, 4), NONE);
    set_input_action_value(&action, 25, 7);
    EXPECT_EQ(get_input_action_value(&action, 25, 4), 7);
    set_input_action_value(&action, 25, 2);   // already set: unchanged
    EXPECT_EQ(get_input_action_value(&action, 25, 4), 7);
    set_input_action_bit(&action, 31);
    EXPECT_EQ(get_input_action_value(&action, 31, 4), 0);   // the top bit of its word
}

TEST(input_actions, TheThirtyFirstPendingActionIsDroppedAndQueuedActionsAreDispatched)
{
    get_dialog_manager_hooks().dialogs_handle_event = record_action;
    initialize_action_queue();
    dispatched.clear();
    for (int16 i = 0; i < 31; ++i) {
        input_action action = empty_action();
        action.character = i;
        enqueue_input_action(&action);
    }
    process_input_actions();
    ASSERT_EQ(dispatched.size(), 30u);
    EXPECT_EQ(dispatched[29].character, 29);
    EXPECT_TRUE(test_input_action_bit(&dispatched[0], _function_first_in_pass));
    EXPECT_FALSE(test_input_action_bit(&dispatched[1], _function_first_in_pass));
    dispatched.clear();
    process_input_actions();
    EXPECT_TRUE(dispatched.empty());
    get_dialog_manager_hooks() = dialog_manager_hooks{};
}
