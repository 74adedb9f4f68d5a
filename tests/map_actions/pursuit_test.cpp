// Pursuers of an invisible unit: what they notice (movement in front, or behind by a
// draw against their alertness; from farther off in water), how alertness grows and
// never falls below 0, patrol legs without waypoints and long legs, and the ends of
// the pursuit.
#include "behaviour_fixture.h"

#include "map_actions/pursue_proc.h"

using namespace map_action_test;

namespace {

struct pursuit : behaviour_world {
    int16 action = NONE, quarry = NONE, hunter = NONE;

    void SetUp() override
    {
        behaviour_world::SetUp();
        quarry = unit_at(kind(0), middle + 1500, middle);
        get_monster_data(quarry)->order_flags |= _order_invisible;
        hunter = unit_at(kind(1), middle, middle, 0);   // facing east, toward the quarry
        action = behaviour_world::action("invi");
        unit_list(action, "invi", {quarry});
        unit_list(action, "subj", {hunter});
    }

    pursue_globals record() { return read_record<pursue_globals>(action, "#glo", pursue_globals_byte_swap); }
    // The pursuer patrolling again with a long leg ahead, its alertness set.
    void patrolling(int16 alertness, int8 timer = 100)
    {
        pursue_globals g = record();
        g.pursuers[0].state = _pursuer_moving;
        g.pursuers[0].timer = timer;
        g.pursuers[0].alertness = alertness;
        write_record(action, "#glo", g, pursue_globals_byte_swap);
    }
    void move_quarry(int32 x, int32 y) { move_unit(quarry, x, y); }
};

TEST_F(pursuit, AStillQuarryIsNeverNoticedAndOneMovingInFrontAlways)
{
    EXPECT_EQ(run(action), 0);
    patrolling(0);
    for (int i = 0; i < 5; ++i) {
        run(action);
        EXPECT_TRUE(record().pursuers[0].state == _pursuer_moving) << "run " << i;
    }
    move_quarry(middle + 1600, middle + 50);
    run(action);
    EXPECT_EQ(record().pursuers[0].state, _pursuer_sniffing);
    // Behind the pursuer with alertness 0 no draw can notice it.
    patrolling(0);
    for (int i = 0; i < 5; ++i) {
        move_quarry(middle - 1000 - 10 * i, middle);
        run(action);
        EXPECT_EQ(record().pursuers[0].state, _pursuer_moving);
    }
}

TEST_F(pursuit, AQuarryInWaterIsNoticedFromFartherAndWatched)
{
    run(action);
    patrolling(0);
    move_quarry(middle + 3000, middle);
    run(action);
    EXPECT_EQ(record().pursuers[0].state, _pursuer_moving) << "3000 off on land is out of reach";
    move_quarry(middle + 3010, middle);
    unit_body(quarry)->flags |= 0x20;   // wading
    run(action);
    EXPECT_EQ(record().pursuers[0].state, _pursuer_watching_media);
}

TEST_F(pursuit, AlertnessGrowsBy21PerSniffAndNeverFallsBelow0)
{
    run(action);
    pursue_globals g = record();
    g.pursuers[0].state = _pursuer_sniffing;
    g.pursuers[0].timer = 0;
    g.pursuers[0].alertness = 5;
    write_record(action, "#glo", g, pursue_globals_byte_swap);
    run(action);
    EXPECT_EQ(record().pursuers[0].alertness, 26);
    // A patrol leg ending takes 10 off, but never below 0.
    patrolling(4, 0);
    run(action);
    EXPECT_EQ(record().pursuers[0].alertness, 0);
    EXPECT_EQ(record().pursuers[0].state, _pursuer_moving);
}

TEST_F(pursuit, PatrolLegsWithoutWaypointsOrderNothingAndLongLegsAreCutTo127Runs)
{
    run(action);
    patrolling(0, 0);
    clear_orders(hunter);
    const uint32 seed = game_random_seed();
    run(action);
    EXPECT_EQ(record().pursuers[0].timer, 2);
    EXPECT_EQ(get_monster_data(hunter)->path_point_count, 0);
    EXPECT_EQ(game_random_seed(), seed) << "a leg without waypoints draws";

    // A leg of 158 runs at one unit a tick (a unit that does not move counts as one).
    dispose_map_actions();
    new_map_action_parameter_buffer();
    action = behaviour_world::action("invi");
    unit_list(action, "invi", {quarry});
    unit_list(action, "subj", {hunter});
    points(action, "wayp", {middle - 156 * 32 - 4000, middle});
    get_monster_data(hunter)->speed = 0;
    run(action);
    patrolling(0, 0);
    get_monster_data(hunter)->speed = 0;
    run(action);
    EXPECT_EQ(record().pursuers[0].timer, 127);
}

TEST_F(pursuit, TheQuarryFoundVisibleCallsTheScriptAndOneDeadEndsQuietly)
{
    const int16 seen = behaviour_world::action("acli");
    list(action, "visi", {seen});
    run(action);
    get_monster_data(quarry)->order_flags &= uint16(~_order_invisible);
    EXPECT_EQ(run(action), _action_finished);
    EXPECT_TRUE(active(seen));

    deactivate_map_action(seen);
    get_monster_data(quarry)->order_flags |= _order_invisible;
    delete_monster(quarry, _monster_killed);
    EXPECT_EQ(run(action), _action_finished);
    EXPECT_FALSE(active(seen));
}

TEST_F(pursuit, ARecordNeedsALivingQuarryAndAtMost16Waypoints)
{
    std::vector<int32> many;
    for (int32 i = 0; i < 17; ++i)
        many.insert(many.end(), {middle + 100 * i, middle});
    ASSERT_TRUE(set_action_parameter(action, four_cc("wayp"), _parameter_world_point2d, 17, many.data()));
    EXPECT_EQ(run(action), 0);
    pursue_globals g;
    EXPECT_FALSE(read_state_record(action, four_cc("#glo"), &g, int16(sizeof g), pursue_globals_byte_swap));
    ASSERT_TRUE(set_action_parameter(action, four_cc("wayp"), _parameter_world_point2d, 16, many.data()));
    EXPECT_EQ(run(action), 0);
    EXPECT_EQ(record().waypoint_count, 16);
}

} // namespace
