// Surround and lookout: the switch to attacking by losses or by runs (once, with its
// follow-up actions), the spread round the nearest enemy group at its reach, a lone
// unit given no spread, and lookouts that see an enemy group's reach rather than
// its centre.
#include "behaviour_fixture.h"

#include "map_actions/surround_lookout_procs.h"

using namespace map_action_test;

namespace {

// An enemy kind of team 0 whose groups reach 2000 beyond their edge.
struct reaching_enemies : behaviour_world {
    int16 enemy_kind()
    {
        const int16 k = kind(0);
        get_monster_definition(get_unit_definition(the_world.palette[size_t(k)].definition_index)->monster_definition)
            ->keep_away_distance = 2000;
        return k;
    }
};

struct surround : reaching_enemies {
    int16 action = NONE, follow_up = NONE;
    std::vector<int16> band;

    void enlist(int16 count)
    {
        const int16 k = kind(1);
        for (int16 i = 0; i < count; ++i)
            band.push_back(unit_at(k, middle - 3000 + 200 * i, middle - 3000));
        unit_at(enemy_kind(), middle, middle);
        action = behaviour_world::action("surr");
        follow_up = behaviour_world::action("acli");
        unit_list(action, "subj", band);
        list(action, "acat", {follow_up});
    }
    int16 state() { return read_record<surround_record>(action, "#cst", surround_record_byte_swap).state; }
    bool followed_up()
    {
        const bool was = active(follow_up);
        deactivate_map_action(follow_up);
        return was;
    }
};

TEST_F(surround, LossesOrRunsSwitchToAttackingOnceWithTheFollowUp)
{
    const struct {
        int32 loss, time;
        int16 deaths_per_run;
        int32 switching_run;
    } cases[] = {
        {3, -1, 1, 4},      // ten units: after the third death seven are left
        {-1, 5, 0, 6},      // the countdown passes 0 on the sixth run
        {-1, -1, 1, 0},     // neither: never
    };
    for (const auto &c : cases) {
        TearDown();
        SetUp();
        band.clear();
        enlist(10);
        if (c.loss != -1)
            integer(action, "loss", {c.loss});
        if (c.time != -1)
            integer(action, "time", {c.time});
        for (int32 r = 1; r <= 8; ++r) {
            EXPECT_EQ(run(action), 0);
            EXPECT_EQ(state(), c.switching_run != 0 && r >= c.switching_run) << "run " << r;
            EXPECT_EQ(followed_up(), r == c.switching_run) << "run " << r;
            for (int16 d = 0; d < c.deaths_per_run; ++d)
                delete_monster(band[size_t(r - 1)], _monster_killed);
        }
    }
}

TEST_F(surround, UnitsSpreadAtTheGroupsReachAndALoneUnitGetsNoOrder)
{
    enlist(2);
    run(action);
    const spatial_group *g = get_spatial_group(0);
    for (int16 i = 0; i < spatial_group_count() && g->team != 0; ++i)
        g = get_spatial_group(i);
    ASSERT_EQ(g->team, 0);
    const int32 reach = int32(g->radius) + g->reach;
    for (int16 u : band) {
        ASSERT_GT(get_monster_data(u)->path_point_count, 0);
        EXPECT_NEAR(world_distance2d(&destination(u), &g->centre), reach, 2);
        EXPECT_EQ(get_monster_data(u)->issuer, id(action));
    }
    // The two spread apart: the first turns one way, the second the other.
    EXPECT_LT(destination(band[0]).x - destination(band[1]).x, -200);

    TearDown();
    SetUp();
    band.clear();
    enlist(1);
    integer(action, "time", {0});
    run(action);
    EXPECT_EQ(get_monster_data(band[0])->path_point_count, 0);
    EXPECT_EQ(state(), 1);
    delete_monster(band[0], _monster_killed);
    EXPECT_EQ(run(action), _action_finished);
}

struct lookout : reaching_enemies {};

TEST_F(lookout, SucceedsWhenAnEnemyGroupsReachTouchesOrNoLookoutIsLeft)
{
    const int16 scout = unit_at(kind(1), middle, middle);
    const int16 enemy = unit_at(enemy_kind(), middle + 20000, middle);
    const int16 a = action("look");
    unit_list(a, "subj", {scout});
    EXPECT_EQ(run(a), 0);
    const spatial_group *g = get_spatial_group(0)->team == 0 ? get_spatial_group(0) : get_spatial_group(1);
    const int32 reach = int32(g->radius) + g->reach;
    ASSERT_GE(reach, 2000);
    move_unit(enemy, middle + reach + 50, middle);
    EXPECT_EQ(run(a), 0);
    move_unit(enemy, middle + reach - 50, middle);
    EXPECT_EQ(run(a), _action_success) << "the enemy's reach covers the lookout";
    delete_monster(scout, _monster_killed);
    move_unit(enemy, middle + 20000, middle);
    EXPECT_EQ(run(a), _action_success) << "no lookout left";
}

} // namespace
