// Leaders: routes of 15 and 16 points, arrival at the last point, beckoning a limited
// number of times while waiting, fleeing from an enemy near the way (also while
// waiting, and to the group's centre when the enemy stands on it), a carried target
// object, and a leader started again after arriving.
#include "behaviour_fixture.h"

using namespace map_action_test;

namespace {

struct leading : behaviour_world {
    int16 action = NONE, leader = NONE, follower = NONE, beckoned = NONE, arrived = NONE, fled = NONE;

    void SetUp() override
    {
        behaviour_world::SetUp();
        const int16 k = kind(1);
        leader = unit_at(k, middle, middle);
        follower = unit_at(k, middle - 1000, middle);
        action = behaviour_world::action("lead");
        unit_list(action, "subj", {follower});
        unit_list(action, "lead", {leader});
        distance(action, "mira", {500});
        distance(action, "dera", {1500});
        distance(action, "mara", {4000});
        integer(action, "type", {0});
        beckoned = behaviour_world::action("acli");
        arrived = behaviour_world::action("acli");
        fled = behaviour_world::action("acli");
        list(action, "beck", {beckoned});
        list(action, "succ", {arrived});
        list(action, "flee", {fled});
    }

    static int32 hidden(int16 action, const char (&name)[5])
    {
        int32 value = NONE;
        read_action_parameter_long(action, four_cc(name), _parameter_integer, &value);
        return value;
    }
    void route(int16 count, int32 x0 = middle + 6000)
    {
        std::vector<int32> xy;
        for (int16 i = 0; i < count; ++i)
            xy.insert(xy.end(), {x0 + 100 * i, middle});
        ASSERT_TRUE(set_action_parameter(action, four_cc("wayp"), _parameter_world_point2d, count, xy.data()));
    }
    // One run at a game time.
    int16 run_at(int32 time)
    {
        get_game_data()->game_time = time;
        return run(action);
    }
};

TEST_F(leading, ARouteOf15PointsIsLedAndOneOf16EndsTheActionAtOnce)
{
    route(16);
    EXPECT_EQ(run_at(0), _action_finished);
    EXPECT_FALSE(active(arrived));
    route(15);
    EXPECT_EQ(run_at(0), 0);
    // Leading: 1500 ahead of the follower toward the first point, the action told on arrival.
    EXPECT_TRUE(ordered_to(leader, {middle + 500, middle}));
    EXPECT_EQ(get_monster_data(leader)->issuer, id(action));
}

TEST_F(leading, ReachingTheLastPointEndsInSuccessAndAPointReachedGivesNoOrder)
{
    route(2, middle + 500);
    EXPECT_EQ(run_at(0), 0);
    EXPECT_EQ(hidden(action, "#way"), 1);
    EXPECT_FALSE(get_monster_data(leader)->path_point_count);
    move_unit(leader, middle + 600, middle);
    EXPECT_EQ(run_at(32), _action_finished);
    EXPECT_TRUE(active(arrived));
    // Started again, it has arrived at once: no point is read past the route's end.
    deactivate_map_action(arrived);
    EXPECT_EQ(run_at(64), _action_finished);
    EXPECT_TRUE(active(arrived));
}

TEST_F(leading, AWaitingLeaderBeckonsAsOftenAsItsCountAllowsAtLeastTheDelayApart)
{
    route(3);
    integer(action, "debe", {100, 0});
    for (const int32 count : {3, -1}) {
        integer(action, "bect", {count});
        set_action_parameter(action, four_cc("#stt"), _parameter_integer, 1, std::vector<int32>{0}.data());
        set_action_parameter(action, four_cc("#bec"), _parameter_integer, 1, &count);
        set_action_parameter(action, four_cc("#tbe"), _parameter_integer, 1, std::vector<int32>{0}.data());
        int beckons = 0;
        int32 last = -1000;
        for (int32 time = 32; time < 32 * 40; time += 32) {
            run_at(time);
            if (active(beckoned)) {
                EXPECT_GE(time - last, 100);
                last = time;
                ++beckons;
                deactivate_map_action(beckoned);
            }
        }
        EXPECT_EQ(beckons, count == 3 ? 3 : 10) << "'bect' " << count;
        map_action_parameter_ref ref;
        while (find_action_parameter(&ref, action, _search_own_only, four_cc("bect"), _parameter_integer))
            delete_action_parameter(&ref);
    }
}

TEST_F(leading, AnEnemyNearTheWayMakesTheLeaderFleeBehindTheGroupEveryRunAlsoWhileWaiting)
{
    route(3);
    const int16 enemy = unit_at(kind(0), middle + 2000, middle);
    run_at(32);
    // The flee point lies 1024 beyond the group's centre, away from the enemy.
    EXPECT_TRUE(ordered_to(leader, {middle - 1000 - 1024, middle}));
    EXPECT_TRUE(active(fled));
    set_action_parameter(action, four_cc("#stt"), _parameter_integer, 1, std::vector<int32>{0}.data());
    clear_orders(leader);
    run_at(64);
    EXPECT_TRUE(ordered_to(leader, {middle - 1000 - 1024, middle}));
    // An enemy standing on the group's centre: the flee point is the centre.
    move_unit(enemy, middle - 1000, middle);
    move_unit(leader, middle - 1000 + 600, middle);
    run_at(96);
    EXPECT_TRUE(ordered_to(leader, {middle - 1000, middle}));
}

TEST_F(leading, ACarriedTargetIsFollowedAndOneAFriendCarriesEndsInSuccess)
{
    const int32 object_target = 2;
    ASSERT_TRUE(set_action_parameter(action, four_cc("type"), _parameter_integer, 1, &object_target));
    const int16 object = object_at(item(6, 1), middle + 8000, middle);
    const int16 identifier = int16(get_object_data(object)->identifier);
    ASSERT_TRUE(set_action_parameter(action, four_cc("obje"), _parameter_object_identifier, 1, &identifier));
    const int16 thief = unit_at(kind(0), middle + 6000, middle + 3000);
    get_monster_data(thief)->carried_object = object;
    get_object_data(object)->flags |= _object_hidden;
    EXPECT_EQ(run_at(32), 0);
    // Toward the carrier: 1500 from the follower on the way to it.
    const int32 dx = 7000, dy = 3000, length = int32(integer_square_root64(uint64(dx * dx + dy * dy)));
    EXPECT_TRUE(ordered_to(leader, {middle - 1000 + dx * 1500 / length, middle + dy * 1500 / length}));
    get_monster_data(thief)->carried_object = NONE;
    get_monster_data(follower)->carried_object = object;
    EXPECT_EQ(run_at(64), _action_finished);
    EXPECT_TRUE(active(arrived));
}

} // namespace
