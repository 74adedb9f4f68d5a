// Melee groups and suicide units: a melee group drawn to the supergroup holding its
// objectives, the random start delays, detonation among enemies (not under water),
// 'dumb' units charging past friends, and the strength threshold compared in one
// scale on both sides.
#include "behaviour_fixture.h"

#include "map_actions/melee_suicide_procs.h"

using namespace map_action_test;

namespace {

// Runs 'mele' and 'suic' actions by hand and judges them by the point a unit has been ordered to
// and by the record the action keeps under '#glo'. The tests change the world, the parameters or
// the record between runs and look at what the next run decides. Suicide units begin as markers
// out of play, so a test runs the action first and then takes the monster from the record.
struct melee : behaviour_world {};

TEST_F(melee, MarchesAtTheSupergroupHoldingItsObjectivesThoughAnotherIsNearer)
{
    const int16 ours = kind(1), theirs = kind(0);
    std::vector<int16> band;
    for (int16 i = 0; i < 3; ++i)
        band.push_back(unit_at(ours, middle + 200 * i, middle));
    unit_at(theirs, middle, middle + 5000);
    const int16 chief = unit_at(theirs, middle, middle - 12000);
    const int16 a = action("mele");
    unit_list(a, "subj", band);
    EXPECT_EQ(run(a), 0);
    EXPECT_TRUE(ordered_to(band[0], {middle, middle + 5000})) << "the nearest first";
    unit_list(a, "obje", {chief});
    // The action already has a target from the first run, so this also shows that the choice is
    // made anew: the objective at 12000 now beats the enemy at 5000.
    run(a);
    EXPECT_TRUE(ordered_to(band[0], {middle, middle - 12000}));
    EXPECT_EQ(read_record<melee_record>(a, "#glo", melee_record_byte_swap).state, _melee_marching);
    for (int16 u : band)
        delete_monster(u, _monster_killed);
    EXPECT_EQ(run(a), _action_finished);
}

struct suicide : behaviour_world {
    int16 action = NONE;
    // Each call decodes a fresh copy of the block; a change to the copy counts only once
    // write_record has stored it.
    suicide_record record() { return read_record<suicide_record>(action, "#glo", suicide_record_byte_swap); }
    int16 enlist(const std::vector<int16> &identifiers)
    {
        // Qualified because the member 'action' hides the fixture's function of that name.
        action = behaviour_world::action("suic");
        ASSERT_TRUE_OR_NONE(set_action_parameter(action, four_cc("subj"), _parameter_monster_identifier,
                                                 int16(identifiers.size()), identifiers.data()));
        return action;
    }
    // A gtest ASSERT macro returns without a value, so it cannot stand in enlist, which returns
    // one. A failure is recorded here and enlist carries on.
    static bool ASSERT_TRUE_OR_NONE(bool ok)
    {
        EXPECT_TRUE(ok);
        return ok;
    }
};

TEST_F(suicide, EachWaitsBelowItsDelayBeforeComingIntoPlay)
{
    const int16 k = kind(1);
    std::vector<int16> identifiers;
    for (int16 i = 0; i < 8; ++i)
        identifiers.push_back(marker_out_of_play(k, 4000 + 300 * i, 4000));
    enlist(identifiers);
    integer(action, "dela", {10});
    run(action);
    int16 waits[8];
    for (int16 i = 0; i < 8; ++i) {
        const suicide_unit &u = record().units[i];
        // Run 1 has passed, so this is the number of further runs until the unit appears: a
        // start_delay of 3 left over gives 4, and the unit is first in play on run 5.
        waits[i] = u.monster != NONE ? int16(0) : int16(u.start_delay + 1);
        EXPECT_LE(waits[i], 9);
    }
    // The longest wait allowed is 9, which ends on run 10, so run 11 finds all eight in play.
    for (int32 r = 2; r <= 11; ++r) {
        run(action);
        for (int16 i = 0; i < 8; ++i)
            EXPECT_EQ(record().units[i].monster != NONE, waits[i] + 1 <= r) << "unit " << i << " run " << r;
    }
}

TEST_F(suicide, AmongThreeEnemiesAUnitSetsOffItsAbilityUnlessUnderWater)
{
    const int16 bomber = marker_out_of_play(kind(1), middle, middle);
    const int16 enemy = kind(0);
    for (int16 i = 0; i < 3; ++i)
        unit_at(enemy, middle + 300, middle + 300 * i);
    enlist({bomber});
    run(action);
    const int16 m = record().units[0].monster;
    ASSERT_NE(m, NONE);
    EXPECT_TRUE(get_monster_data(m)->flags & _monster_special_order) << "no special ability";
    // Both flags go, and the orders below, so that whatever is found after the next run was given
    // by that run.
    get_monster_data(m)->flags &= ~uint32(_monster_special_order | _monster_special_under_way);
    unit_body(m)->flags |= 0x80;
    clear_orders(m);
    run(action);
    EXPECT_FALSE(get_monster_data(m)->flags & _monster_special_order);
    EXPECT_GT(get_monster_data(m)->path_point_count, 0) << "under water it charges instead";
}

TEST_F(suicide, DumbUnitsChargePastFriends)
{
    const int16 ours = kind(1);
    const int16 bomber = marker_out_of_play(ours, middle, middle);
    unit_at(ours, middle + 1500, middle);
    unit_at(kind(0), middle - 10000, middle);
    enlist({bomber});
    run(action);
    const int16 m = record().units[0].monster;
    EXPECT_GT(get_monster_data(m)->path_point_count, 0);
    EXPECT_FALSE(ordered_to(m, {middle - 10000, middle})) << "with a friend near it regroups first";
    // The record is read, changed and written back whole, so the unit keeps its monster and only
    // the flag differs on the next run.
    suicide_record r = record();
    r.flags |= _suicide_dumb;
    write_record(action, "#glo", r, suicide_record_byte_swap);
    run(action);
    EXPECT_TRUE(ordered_to(m, {middle - 10000, middle})) << "a dumb unit charges at once";
}

TEST_F(suicide, AFartherStrongerGroupWinsOnlyOverOneBelowTheThreshold)
{
    // Strengths 300 near and 400 far (beyond 'dith'), against 'mipt' 1.0 (256): the
    // near group is not below the threshold and stays the target; a near group of
    // 200 gives way.
    const struct {
        int16 near_power;
        int32 expected_y;
    } cases[] = {{300, middle + 6000}, {200, middle - 12000}};
    for (const auto &c : cases) {
        // Each case needs an empty world, or the first case's groups would still be there. The
        // pair leaves one SetUp for gtest's own TearDown to match.
        TearDown();
        SetUp();
        const int16 bomber = marker_out_of_play(kind(1), middle, middle);
        // One unit to a group, so the group's strength is the power of its kind.
        unit_at(kind(0, c.near_power), middle, middle + 6000);
        unit_at(kind(0, 400), middle, middle - 12000);
        enlist({bomber});
        flag(action, "dumb");
        run(action);
        const int16 m = record().units[0].monster;
        EXPECT_TRUE(ordered_to(m, {middle, c.expected_y})) << "near power " << c.near_power;
    }
}

} // namespace
