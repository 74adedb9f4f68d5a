// Meander and wander: each meanderer first sent on the run after its random
// countdown, the next countdown from the travel time, flight from a near enemy, the
// square searched for enemies (none for a negative half-width), a unit out of play at
// the start kept, waiting until it comes in, casualties starting their actions, a
// group without waypoints and a unit that cannot move left waiting, and wanderers kept
// within the radius (a radius below 1 sends them to the centre, with the draws still
// made).
#include "behaviour_fixture.h"

#include "map_actions/meander_wander_procs.h"
#include "simulation/monster_identifiers.h"

using namespace map_action_test;

namespace {

struct meander : behaviour_world {
    int16 action = NONE;
    std::vector<int16> herd;

    void gather(int16 count, bool waypoints = true)
    {
        const int16 k = kind(1);
        for (int16 i = 0; i < count; ++i)
            herd.push_back(unit_at(k, middle + 300 * i, middle));
        action = behaviour_world::action("mean");
        unit_list(action, "subj", herd);
        if (waypoints)
            points(action, "wayp", {middle + 8000, middle, middle - 8000, middle});
    }
    meander_record record() { return read_record<meander_record>(action, "#glo", meander_record_byte_swap); }
    bool sent(int16 monster) { return get_monster_data(monster)->path_point_count > 0; }
};

TEST_F(meander, EachUnitIsFirstSentOnTheRunAfterItsCountdown)
{
    gather(3);
    EXPECT_EQ(run(action), 0);
    int32 first_run[3];
    const meander_record r = record();
    ASSERT_EQ(r.unit_count, 3);
    for (int16 i = 0; i < 3; ++i) {
        // A unit not sent yet has counted its first run down.
        first_run[i] = sent(herd[i]) ? 1 : r.units[i].countdown + 2;
        EXPECT_LE(first_run[i], 12);
    }
    for (int32 run_number = 2; run_number <= 12; ++run_number) {
        run(action);
        for (int16 i = 0; i < 3; ++i)
            EXPECT_EQ(sent(herd[i]), first_run[i] <= run_number) << "unit " << i << " run " << run_number;
    }
}

TEST_F(meander, TheNextCountdownFollowsTheTravelTimeAndASlowUnitStillCounts)
{
    const struct {
        int16 speed;
        int16 lowest, highest;
    } cases[] = {{10, 16, 31}, {0, 1, 1}};
    for (const auto &c : cases) {
        TearDown();
        SetUp();
        herd.clear();
        gather(1);
        run(action);
        meander_record r = record();
        // One waypoint 10000 away, no offset, and the unit due now.
        r.waypoint_count = 1;
        r.waypoints[0] = {middle + 10000, middle};
        r.offset_radius = 0;
        r.units[0].countdown = 0;
        write_record(action, "#glo", r, meander_record_byte_swap);
        get_monster_data(herd[0])->speed = c.speed;
        run(action);
        const int16 countdown = record().units[0].countdown;
        if (c.speed == 0) {
            // (10000 / 32 + 2) / 2 = 157 runs: h + (random % h).
            EXPECT_GE(countdown, 157);
            EXPECT_LE(countdown, 313);
        } else {
            EXPECT_GE(countdown, c.lowest);
            EXPECT_LE(countdown, c.highest);
        }
        EXPECT_TRUE(ordered_to(herd[0], {middle + 10000, middle}));
    }
}

TEST_F(meander, AThreatenedUnitFleesStraightAwayAndIsDueAgain)
{
    gather(1);
    flag(action, "thre");
    const int16 enemy = unit_at(kind(0), middle + 1024, middle);
    run(action);
    EXPECT_TRUE(ordered_to(herd[0], {middle - 4096, middle}));
    EXPECT_EQ(record().units[0].countdown, 0);
    move_unit(enemy, middle + 5 * 512, middle);
    clear_orders(herd[0]);
    run(action);
    // No enemy within three cells: the unit is due at once and goes to a waypoint.
    ASSERT_TRUE(sent(herd[0]));
    EXPECT_GE(std::abs(destination(herd[0]).x - middle), 8000 - 2560);
}

// The square searched for enemies: three cells round the unit by default, as many as
// "tscw" says, and none at all for a negative half-width.
TEST_F(meander, TheSearchForEnemiesCoversTheHalfWidthAndNothingWhenItIsNegative)
{
    static constexpr struct {
        bool given;
        int32 half_width;
        int32 enemy_cells;
        bool flees;
    } cases[] = {{false, 0, 3, true}, {false, 0, 4, false}, {true, 5, 5, true},
                 {true, 0, 0, true},  {true, -1, 0, false}, {true, -3, 2, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "tscw " << (c.given ? std::to_string(c.half_width) : "absent") << ", enemy "
                                        << c.enemy_cells << " cells away");
        herd.clear();
        gather(1);
        flag(action, "thre");
        if (c.given)
            integer(action, "tscw", {c.half_width});
        const int16 enemy = unit_at(kind(0), middle + c.enemy_cells * 512 + 100, middle);
        run(action);
        EXPECT_EQ(ordered_to(herd[0], {middle - 4096, middle}), c.flees);
        delete_monster(enemy, _monster_removed);
        delete_monster(herd[0], _monster_removed);
    }
}

// A unit held out of play when the meander starts stays in it, its countdown held
// while it waits, and counts down once it comes into play.
TEST_F(meander, AUnitOutOfPlayAtTheStartStaysAndWaitsUntilItComesIn)
{
    const int16 reserve = marker_out_of_play(kind(1), middle, middle + 2000);
    int16 late = NONE;
    ASSERT_EQ(monster_identifiers_to_indices(&reserve, &late, 1), 1);
    herd.push_back(late);
    gather(1);
    const auto countdown = [&] {
        const meander_record r = record();
        for (int16 i = 0; i < r.unit_count; ++i)
            if (r.units[i].monster == late)
                return r.units[i].countdown;
        return int16(NONE - 1);
    };
    run(action);
    ASSERT_EQ(record().unit_count, 2);
    const int16 waiting = countdown();
    ASSERT_GE(waiting, 0) << "the unit out of play was dropped";
    for (int32 r = 0; r < 14; ++r)
        run(action);
    EXPECT_EQ(countdown(), waiting);
    EXPECT_FALSE(sent(late)) << "a unit out of play was ordered";
    ASSERT_EQ(bring_in_marker_monster(reserve, NONE), late);
    run(action);
    EXPECT_EQ(countdown(), waiting - 1);
}

TEST_F(meander, CasualtiesStartTheirActionsAndTheLastEndsTheAction)
{
    gather(3);
    const int16 casualty = behaviour_world::action("acli");
    list(action, "casu", {casualty});
    run(action);
    delete_monster(herd[0], _monster_killed);
    delete_monster(herd[2], _monster_killed);
    EXPECT_EQ(run(action), 0);
    EXPECT_TRUE(active(casualty));
    EXPECT_EQ(record().unit_count, 1);
    delete_monster(herd[1], _monster_killed);
    EXPECT_EQ(run(action), _action_finished);
}

TEST_F(meander, WithoutWaypointsAUnitWaitsInsteadOfBeingSent)
{
    gather(2, false);
    for (int16 r = 0; r < 13; ++r)
        EXPECT_EQ(run(action), 0);
    for (int16 u : herd)
        EXPECT_FALSE(sent(u));
    EXPECT_EQ(record().units[0].countdown, 0) << "the unit waits one run at a time";
}

TEST_F(meander, MoreThanThirtyTwoWaypointsRefuseSetUp)
{
    gather(1, false);
    std::vector<int32> xy(2 * 33, middle);
    map_action_parameter_ref ref;
    ASSERT_TRUE(add_action_parameter(&ref, action, four_cc("wayp"), _parameter_world_point2d));
    ASSERT_TRUE(grow_action_parameter(&ref, 33, xy.data()));
    EXPECT_EQ(run(action), 0);
    meander_record r;
    EXPECT_FALSE(read_state_record(action, four_cc("#glo"), &r, int16(sizeof r), meander_record_byte_swap));
}

struct wander : behaviour_world {};

TEST_F(wander, UnitsGoWithinTheRadiusOfTheCentre)
{
    const struct {
        int32 radius;
    } cases[] = {{1000}, {0}, {-5}};
    const int16 k = kind(1);
    for (const auto &c : cases) {
        std::vector<int16> walkers;
        for (int16 i = 0; i < 5; ++i)
            walkers.push_back(unit_at(k, middle + 200 * i, middle + 3000));
        const int16 a = action("wand");
        unit_list(a, "subj", walkers);
        EXPECT_EQ(run(a), 0) << "no centre";
        points(a, "cent", {middle, middle});
        distance(a, "radi", {c.radius});
        const uint32 seed = game_random_seed();
        EXPECT_EQ(run(a), _action_success);
        for (int16 u : walkers) {
            const world_point2d centre = {middle, middle};
            EXPECT_LE(world_distance2d(&destination(u), &centre), max_of<int32>(c.radius, 0) + 1);
            EXPECT_EQ(get_monster_data(u)->issuer, id(a));
        }
        EXPECT_NE(game_random_seed(), seed);
        for (int16 u : walkers)
            delete_monster(u, _monster_removed);
    }
}

} // namespace
