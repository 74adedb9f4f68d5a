// Assassins and followers: markers that cannot come into play, the random waits
// before each enters, two assassins circling one enemy group in opposite directions,
// a lone enemy behind a group or on the other side, the attack reported to the
// action; followers that take no leader standing on their own centre, and the
// fallen-behind event with its hysteresis.
#include "behaviour_fixture.h"

#include "map_actions/assassin_follow_procs.h"

using namespace map_action_test;

namespace {

struct assassins : behaviour_world {
    int16 action = NONE;

    assassin_globals record() { return read_record<assassin_globals>(action, "#glo", assassin_globals_byte_swap); }
    void hire(const std::vector<int16> &identifiers, int32 delay = 0)
    {
        action = behaviour_world::action("assa");
        ASSERT_TRUE(set_action_parameter(action, four_cc("subj"), _parameter_monster_identifier,
                                         int16(identifiers.size()), identifiers.data()));
        if (delay)
            integer(action, "dela", {delay});
    }
    // An enemy group of three of team 0 round a point.
    void enemy_group(const world_point2d &c)
    {
        const int16 k = kind(0);
        for (int16 i = -1; i <= 1; ++i)
            unit_at(k, c.x, c.y + 100 * i);
    }
};

TEST_F(assassins, AMarkerThatCannotComeIntoPlayIsDroppedAndTheRestEnterAtOnce)
{
    const int16 k = kind(1);
    const int16 first = marker_out_of_play(k, middle, middle), second = marker_out_of_play(k, middle, middle + 500);
    hire({first, 29999, second});
    EXPECT_EQ(run(action), 0);
    const assassin_globals g = record();
    ASSERT_EQ(g.assassin_count, 2);
    for (int16 i = 0; i < 2; ++i) {
        const monster_data *m = get_monster_data(g.assassins[i].monster);
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(m->flags & _monster_out_of_play);
    }
    EXPECT_EQ(g.assassins[0].identifier, first);
}

TEST_F(assassins, EachWaitsARandomRemainderOfItsDelayBeforeEntering)
{
    const int16 k = kind(1);
    std::vector<int16> identifiers;
    for (int16 i = 0; i < 6; ++i)
        identifiers.push_back(marker_out_of_play(k, middle + 300 * i, middle));
    hire(identifiers, 5);
    run(action);
    // After the first run the entered have no wait left; the others one run less.
    int16 waits[6];
    const assassin_globals first = record();
    for (int16 i = 0; i < 6; ++i) {
        waits[i] = first.assassins[i].monster != NONE ? int16(0) : int16(first.assassins[i].wait + 1);
        EXPECT_LE(waits[i], 4);
    }
    for (int32 r = 2; r <= 5; ++r) {
        run(action);
        const assassin_globals g = record();
        // One that waits w runs enters on run w + 1.
        for (int16 i = 0; i < 6; ++i)
            EXPECT_EQ(g.assassins[i].monster != NONE, waits[i] + 1 <= r) << "assassin " << i << " run " << r;
    }
}

TEST_F(assassins, TwoAssassinsCircleAGroupInOppositeDirections)
{
    const world_point2d c = {middle, middle};
    enemy_group(c);
    const int16 k = kind(1);
    for (int16 i = 0; i < 3; ++i)
        unit_at(k, 4000 + 300 * i, 4000);   // indices 3 to 5, far off
    const int16 a = marker_out_of_play(k, c.x + 3000, c.y), b = marker_out_of_play(k, c.x + 3000, c.y);
    hire({a, b});
    run(action);
    const assassin_globals g = record();
    ASSERT_EQ(g.assassins[0].monster, 6);
    ASSERT_EQ(g.assassins[1].monster, 7);
    const int32 r = 100 + 3072;
    const int32 step = 67108864 / ((r * 1608) >> 8);
    EXPECT_TRUE(ordered_to(6, point_on_circle(c, r, step)));
    EXPECT_TRUE(ordered_to(7, point_on_circle(c, r, -step)));
}

TEST_F(assassins, ALoneEnemyBehindAGroupIsReachedRoundItAndOneOppositeIsAttacked)
{
    const world_point2d p = {middle, middle};
    enemy_group({p.x + 2000, p.y});
    const int16 lone = unit_at(kind(0), p.x + 6000, p.y);
    const int16 assassin = marker_out_of_play(kind(1), p.x, p.y);
    hire({assassin});
    run(action);
    const int16 m = record().assassins[0].monster;
    EXPECT_EQ(get_monster_data(m)->target, NONE);
    EXPECT_GT(get_monster_data(m)->path_point_count, 0) << "not sent round the group";
    move_unit(lone, p.x - 4000, p.y);
    run(action);
    EXPECT_EQ(get_monster_data(m)->target, lone);
    EXPECT_EQ(get_monster_data(m)->issuer, id(action)) << "the attack does not report to the action";
}

struct followers : behaviour_world {
    int16 action = NONE, fell_behind = NONE, lost = NONE;
    std::vector<int16> band;

    void SetUp() override
    {
        behaviour_world::SetUp();
        const int16 k = kind(1);
        band = {unit_at(k, middle - 100, middle), unit_at(k, middle + 100, middle)};
        action = behaviour_world::action("foll");
        unit_list(action, "subj", band);
        fell_behind = behaviour_world::action("acli");
        lost = behaviour_world::action("acli");
        list(action, "acfa", {fell_behind});
        list(action, "acab", {lost});
    }
    void move_band(int32 dx)
    {
        for (int16 u : band)
            move_unit(u, unit_body(u)->position.x + dx, unit_body(u)->position.y);
    }
    // Whether the event fired in the last run (and forgets it).
    static bool fired(int16 event)
    {
        const bool was = active(event);
        deactivate_map_action(event);
        return was;
    }
};

TEST_F(followers, AGroupStandingOnTheirOwnCentreIsNoLeader)
{
    EXPECT_EQ(run(action), 0);
    EXPECT_TRUE(fired(lost));
    EXPECT_FALSE(fired(fell_behind));
    run(action);
    EXPECT_FALSE(fired(lost)) << "the loss is told once";
}

TEST_F(followers, FallingBehindIsToldOnceAt2600AndCaughtUpOnlyWithin1536)
{
    const int16 k = kind(1, 50);
    unit_at(k, middle + 2500, middle);
    unit_at(k, middle + 2500, middle + 200);
    run(action);
    EXPECT_FALSE(fired(lost));
    EXPECT_FALSE(fired(fell_behind));
    const follow_globals first = read_record<follow_globals>(action, "!glb", follow_globals_byte_swap);
    const int32 start = first.last_destination.x - middle;
    // The band walks straight away from its place behind the leader (no new order).
    const struct {
        int32 behind;
        bool event;
    } steps[] = {{2600, true}, {3000, false}, {2000, false}, {1500, false}, {2600, true}};
    int32 at = 0;
    for (const auto &s : steps) {
        move_band(start - s.behind - at);
        at = start - s.behind;
        run(action);
        EXPECT_EQ(fired(fell_behind), s.event) << s.behind << " behind";
    }
}

} // namespace
