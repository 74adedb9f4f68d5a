// Monster actions: idle poses, celebrations and taunts, restoring and draining, held
// phases, refusals of taunt and celebrate, the winners' one celebration, and the
// success report to map actions only.
#include "simulation_fixture.h"

#include "simulation/monster_actions.h"

using namespace simulation_test;

namespace {

// These tests drive monster actions by hand instead of running the whole simulation. The fixture
// places one monster, then each test sets an action, fakes the animation event or timer step it
// waits for, and calls the update until the action changes. Loops carry a tick cap, so an action
// that never ends fails a check instead of hanging. Success reports travel from the hook through
// this pointer into the running test's own vector.
std::vector<int16> *succeeded = nullptr;

struct actions : simulation {
    int16 m = NONE;
    std::vector<int16> reports;

    void SetUp() override
    {
        simulation::SetUp();
        two_players();
        const int16 unit = add_unit_definitions(0);
        // Both palette entries share one definition, so an edit made through definition() applies
        // to units placed from either.
        the_world.palette[0].definition_index = the_world.palette[1].definition_index = unit;
        m = place_monster(0, 0x100, 2000, 2000);
        succeeded = &reports;
        simulation_hook_procedures &h = get_simulation_hooks();
        // The lambda captures nothing, so it can reach the current test's vector only through the
        // file-level pointer.
        h.map_action_succeeded = [](int16 identifier) { succeeded->push_back(identifier); };
    }

    void TearDown() override
    {
        // The vector dies with the fixture object, so the pointer must not outlive the test.
        succeeded = nullptr;
        simulation::TearDown();
    }

    monster_data *monster() { return get_monster_data(m); }
    object_data *body() { return get_object_data(monster()->body); }
    monster_definition *definition() { return get_monster_definition(monster()->definition); }
    // Clears the whole event mask before setting the new bits, so an earlier event cannot linger
    // into the next update; flags outside the mask are kept.
    void event(uint32 bits) { body()->flags = (body()->flags & ~uint32(_object_event_mask)) | bits; }
};

} // namespace

TEST_F(actions, AnIdleUnitWithoutASecondPoseKeepsItsFirst)
{
    definition()->sequences[_monster_sequence_idle] = NONE;
    ASSERT_EQ(monster()->action, _action_idle);
    ASSERT_EQ(monster()->action_parameter, _idle_first_pose);
    for (int i = 0; i < 200; ++i) {
        event(_object_event_frame);
        update_idle(m);
        ASSERT_EQ(monster()->action_parameter, _idle_first_pose);
    }
    // With a second pose, some frame advance leads to it.
    definition()->sequences[11] = NONE + 1;
    bool left = false;
    // The change need not come on the first frame, so up to 200 frame events are offered.
    for (int i = 0; i < 200 && !left; ++i) {
        event(_object_event_frame);
        update_idle(m);
        left = monster()->action_parameter == _idle_to_second_pose;
    }
    EXPECT_TRUE(left);
    // The move between poses is a state of its own, and the end of its sequence completes it.
    event(_object_event_sequence_ended);
    update_idle(m);
    EXPECT_EQ(monster()->action_parameter, _idle_second_pose);
}

TEST_F(actions, CelebrationsAndTauntsPlayTheirRepetitions)
{
    struct {
        int16 action, repetitions;
    } cases[] = {{_action_celebrating, 30}, {_action_taunting, 3}};
    for (const auto &c : cases) {
        set_monster_action(m, c.action, c.repetitions);
        int16 played = 0;
        // Each sequence end uses up one repetition: a taunt of 3 is idle after three updates. The
        // cap of 100 lies well above the largest case, 30.
        while (monster()->action == c.action && played < 100) {
            event(_object_event_sequence_ended);
            update_monster_action(m);
            ++played;
        }
        EXPECT_EQ(played, c.repetitions) << c.action;
        EXPECT_EQ(monster()->action, _action_idle);
    }
}

TEST_F(actions, TauntAndCelebrateLeaveHurtUnitsAlone)
{
    // Walks the action values in numeric order, so every action numbered between these two must
    // refuse as well.
    for (int16 action = _action_restoring; action <= _action_held; ++action) {
        set_monster_action(m, action, 0);
        // A refused order returns the monster's index and an accepted one returns 0. The action is
        // checked too, because index 0 would give the same result either way.
        EXPECT_EQ(order_monster_taunt(m), m);
        EXPECT_EQ(order_monster_celebrate(m), m);
        EXPECT_EQ(monster()->action, action);
    }
    set_monster_action(m, _action_idle, 0);
    EXPECT_EQ(order_monster_taunt(m), 0);
    EXPECT_EQ(monster()->action, _action_taunting);
    EXPECT_GE(monster()->action_parameter, 3);
    EXPECT_LE(monster()->action_parameter, 5);
}

TEST_F(actions, RestoringDrainsOrRaisesAndEnds)
{
    // (fraction, start vitality, expected end: the monster's vitality or death)
    struct {
        int16 fraction, vitality;
        bool dies;
        // With a maximum of 60, fraction 128 gives a level of 30: a start of 5 rises to 30, while
        // a start of 50 is already above it and stays the peak.
        int16 level;
    } cases[] = {{0, 60, true, 0}, {128, 5, false, 30}, {128, 50, false, 50}};
    int16 identifier = 0x200;
    for (const auto &c : cases) {
        definition()->restoration_fraction = c.fraction;
        const int16 unit = place_monster(0, identifier++, 3000, 3000);
        monster_data *r = get_monster_data(unit);
        object_data *b = get_object_data(r->body);
        b->maximum_vitality = 60;
        b->vitality = c.vitality;
        set_monster_action(unit, _action_restoring, -1);
        int32 ticks = 0;
        int16 highest = b->vitality;
        // The update can delete the monster, so it is looked up again before each use of the older
        // pointers.
        while (get_monster_data(unit) && get_monster_data(unit)->action == _action_restoring && ticks < 400) {
            // update_restoring is called directly, so the test counts the timer down itself.
            --r->action_timer;
            update_restoring(unit);
            if (get_monster_data(unit))
                highest = max_of(highest, b->vitality);
            // Counted after the update, so the tick of death is included.
            ++ticks;
        }
        if (c.dies) {
            // A point a tick even though 60 / 75 is 0: drained in 61 ticks, dead when the timer runs out.
            EXPECT_EQ(get_monster_data(unit), nullptr);
            EXPECT_EQ(ticks, 76);
        } else {
            ASSERT_NE(get_monster_data(unit), nullptr);
            EXPECT_EQ(highest, c.level) << c.vitality;
            // Shows that the loop ended because the action did, not because of the 400-tick cap.
            EXPECT_NE(get_monster_data(unit)->action, _action_restoring);
        }
    }
}

TEST_F(actions, AHeldUnitWithoutResistancePassesItsSecondPhaseAtOnce)
{
    get_object_definition(body()->definition)->damage_modifiers[5] = 0;
    set_monster_action(m, _action_held, 23);
    int32 ticks = 0;
    // The phases add up to 31 + 1 + 31 = 63 ticks, which the limit of 70 below leaves a little
    // room for.
    while (monster()->action == _action_held && ticks < 200) {
        update_monster_action(m);
        if (monster()->action_timer >= 0)
            --monster()->action_timer;
        ++ticks;
    }
    // 31 ticks of the first phase, one of the second, 31 of the third.
    EXPECT_LT(ticks, 70);
    EXPECT_EQ(monster()->action, _action_idle);
}

TEST_F(actions, WinnersCelebrateOnce)
{
    get_game_data()->winning_team = monster()->team;
    choose_next_monster_action(m);
    EXPECT_EQ(monster()->action, _action_celebrating);
    EXPECT_TRUE(monster()->flags & _monster_celebrated);
    // The flag set by the first choice makes the second fall through to idle, though the team is
    // still the winner.
    choose_next_monster_action(m);
    EXPECT_EQ(monster()->action, _action_idle);
}

TEST_F(actions, OnlyMapActionsHearOfSuccess)
{
    for (int16 issuer : {int16(-1), int16(-2), int16(31)}) {
        // Set again for each issuer, so that an earlier report cannot decide the result of the
        // next.
        monster()->flags |= _monster_order_in_progress;
        monster()->issuer = issuer;
        report_order_success(m);
    }
    // Comparing the whole vector also proves that 31 was reported exactly once.
    EXPECT_EQ(reports, std::vector<int16>{31});
}
