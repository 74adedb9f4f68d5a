// Guarding a point and attacking: the engagement chance by distance, the rest and
// fight actions, and the attack orders with the action as their issuer.
#include "map_action_fixture.h"

#include "map_actions/guard_attack_procs.h"
#include "map_actions/simulation_seams.h"

using namespace map_action_test;

namespace {

using guard_and_attack = map_actions_fixture;

// The chance is sampled over many calls, its limits are checked with single ones. Between the
// radii the last argument matters: at a distance of 3000, false engages about one time in five,
// while true must engage on a single call.
TEST_F(guard_and_attack, EngagementFallsWithDistanceBetweenTheRadii)
{
    // The second argument is the identifier; the returned value is the index that
    // guard_engagement, get_monster_data and delete_monster take.
    const int16 guard = place_monster(0, 600, 2048, 2048);
    const int16 enemy = place_monster(1, 601, 2048 + 3000, 2048);
    ASSERT_NE(enemy, NONE);
    const int16 a = action("guar");
    integer(a, "radi", {2048, 6144}, _parameter_world_distance);
    const world_point2d point = {2048, 2048};
    build_spatial_groups();
    int engaged = 0;
    for (int i = 0; i < 2000; ++i)
        engaged += guard_engagement(&guard, 1, &point, a, false);
    // (16384 - 952 * 16384 / 4096) / 65536 = 0.19
    EXPECT_GT(engaged, 300);
    // About 384 of the 2000 calls should engage, with a standard deviation near 18, so both bounds
    // lie more than four deviations away and a chance failure is very unlikely.
    EXPECT_LT(engaged, 470);
    EXPECT_TRUE(guard_engagement(&guard, 1, &point, a, true));
    // Inside the inner radius always; 8192 or more beyond it never, whatever the outer radius.
    get_object_data(get_monster_data(enemy)->body)->position.x = 2048 + 1000;
    // The position was written straight into the object, so the spatial groups are rebuilt before
    // the next query.
    build_spatial_groups();
    EXPECT_TRUE(guard_engagement(&guard, 1, &point, a, false));
    ASSERT_TRUE(set_action_parameter(a, four_cc("radi"), _parameter_world_distance, 2,
                                     std::vector<int32>{100, 30000}.data()));
    // At 8292 the enemy is exactly 8192 past the inner radius of 100 and well inside the outer
    // 30000, so only the fixed limit can refuse it.
    get_object_data(get_monster_data(enemy)->body)->position.x = 2048 + 100 + 8192;
    build_spatial_groups();
    EXPECT_FALSE(guard_engagement(&guard, 1, &point, a, true));
}

// 'subs' holds the guard's state between runs, 0 for rest and 1 for fighting, so each run below
// depends on the one before it.
TEST_F(guard_and_attack, GuardsRestUntilEnemiesComeAndCallReservesAfterLosses)
{
    const int16 g1 = place_monster(0, 700, 2048, 2048);
    place_monster(0, 701, 2548, 2048);
    const int16 holder = action("acli");
    // The guard action gets its units through 'owgr', which names this holder; its 'subj' lists
    // identifiers, not indexes.
    units(holder, "subj", {700, 701});
    const int16 rest = action("acli"), fight = action("acli"), reserve = action("acli");
    list(reserve, "acti", {fight});
    const int16 guard = action("guar");
    list(guard, "owgr", {holder});
    const world_point2d point = {2048, 2048};
    ASSERT_TRUE(set_action_parameter(guard, four_cc("poin"), _parameter_world_point2d, 1, &point));
    integer(guard, "radi", {2048, 6144}, _parameter_world_distance);
    list(guard, "acti", {rest, fight});
    list(guard, "rese", {reserve});
    // About 707 from the point and so within the inner radius of 2048, where engaging does not
    // depend on chance.
    const int16 enemy = place_monster(1, 710, 2048 + 500, 2048 + 500);
    build_spatial_groups();
    EXPECT_EQ(execute_map_action(guard), 0);
    int32 state = -1;
    EXPECT_TRUE(read_action_parameter_long(guard, four_cc("subs"), _parameter_integer, &state));
    EXPECT_EQ(state, 1);
    // The enemy leaves: the guards go back to rest, and the rest action gets them all.
    delete_monster(enemy, _monster_killed);
    build_spatial_groups();
    EXPECT_EQ(execute_map_action(guard), 0);
    EXPECT_TRUE(read_action_parameter_long(guard, four_cc("subs"), _parameter_integer, &state));
    EXPECT_EQ(state, 0);
    int16 resting[4];
    EXPECT_EQ(read_action_parameter_list(rest, four_cc("subj"), _parameter_monster_identifier, resting, 4), 2);
    // A guard lost while fighting: no rest, the reserve is triggered.
    const int16 enemy2 = place_monster(1, 711, 2048 + 500, 2048 + 500);
    build_spatial_groups();
    // This run must come before the deletions: it puts the guard back into state 1, so that g1 is
    // lost during a fight and not at rest.
    execute_map_action(guard);
    delete_monster(g1, _monster_killed);
    delete_monster(enemy2, _monster_killed);
    build_spatial_groups();
    EXPECT_FALSE(active(fight));
    EXPECT_EQ(execute_map_action(guard), 0);
    // The fight action is reached through the reserve's own 'acti' list. No enemy is left, yet the
    // state stays 1 because of the loss.
    EXPECT_TRUE(active(fight));
    EXPECT_TRUE(read_action_parameter_long(guard, four_cc("subs"), _parameter_integer, &state));
    EXPECT_EQ(state, 1);
}

TEST_F(guard_and_attack, AttacksEndWhenNoAttackerIsLeftAndAnEmptyWaypointListStopsThem)
{
    std::vector<int16> attackers;
    for (int16 i = 0; i < 31; ++i)
        attackers.push_back(place_monster(0, int16(800 + i), 1024 + 300 * (i % 10), 1024 + 300 * (i / 10)));
    // Far from the attackers, whose rows of ten end at x 3724 and y 1924.
    const int16 defender = place_monster(1, 850, 6000, 6000);
    ASSERT_NE(defender, NONE);
    const int16 attack = action("atta");
    std::vector<int16> identifiers;
    for (int16 i = 0; i < 31; ++i)
        identifiers.push_back(int16(800 + i));
    ASSERT_TRUE(set_action_parameter(attack, four_cc("subj"), _parameter_monster_identifier, 31, identifiers.data()));
    units(attack, "obje", {850});
    EXPECT_EQ(execute_map_action(attack), _action_success);
    // An empty 'wayp' stops the attack, defenders or not.
    ASSERT_TRUE(set_action_parameter(attack, four_cc("wayp"), _parameter_world_point2d, 0, nullptr));
    EXPECT_EQ(execute_map_action(attack), 0);
    // No attacker left: finished.
    for (int16 unit : attackers)
        delete_monster(unit, _monster_killed);
    // Having no attackers outranks the empty 'wayp', which is still set and gave 0 a moment ago;
    // the defender was never removed.
    EXPECT_EQ(execute_map_action(attack), _action_finished);
}

} // namespace
