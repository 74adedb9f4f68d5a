// Target choice between units of a small world: the search and its tie rules, comrades'
// targets, accepting and refusing a new target, the alarm, keeping distance, the
// interception point and the retreat point.
#include "fighting_fixture.h"

using namespace simulation_test;

namespace {

struct targets : fighting {
    int16 soldier = NONE, archer = NONE;

    void SetUp() override
    {
        fighting::SetUp();
        soldier = add_kind(0);
        archer = add_kind(2);
    }
};

} // namespace

TEST_F(targets, AConfusedUnitNeitherFindsNorAcceptsATarget)
{
    const int16 m = place(soldier, 0, 2000, 2000);
    const int16 enemy = place(soldier, 1, 2600, 2000);
    monster(m)->order_flags |= _order_confused;
    EXPECT_EQ(find_monster_target(m, _search_around), NONE);
    EXPECT_FALSE(set_monster_target(m, enemy, 0));
    monster(m)->order_flags &= uint16(~_order_confused);
    EXPECT_EQ(find_monster_target(m, _search_around), enemy);
    EXPECT_TRUE(set_monster_target(m, enemy, 0));
    EXPECT_EQ(monster(m)->target, enemy);
    EXPECT_TRUE(monster(m)->flags & _monster_has_target);
    EXPECT_TRUE(monster(m)->flags & _monster_pursuing);
}

TEST_F(targets, EqualScoresGoToTheStrictlyNearerThenToTheFirstMet)
{
    const struct {
        const char *name;
        world_point2d first, second;
        int16 expected;   // 0 the first placed, 1 the second
    } cases[] = {
        {"nearer second", {3500, 2000}, {2700, 2000}, 1},
        {"nearer first", {2700, 2000}, {3500, 2000}, 0},
        // Equal distances: the lower cell row is met first.
        {"lower row", {2000, 2900}, {2000, 1100}, 1},
        // Same row: the lower x.
        {"lower column", {2900, 2000}, {1100, 2000}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        new_map();
        the_world.markers.clear();
        const int16 m = place(soldier, 0, 2000, 2000);
        const int16 a = place(soldier, 1, c.first.x, c.first.y);
        const int16 b = place(soldier, 1, c.second.x, c.second.y);
        forget_targets();
        // A centred window: neither enemy is favoured by the lean.
        monster(m)->order_flags |= _order_panicked;
        EXPECT_EQ(find_monster_target(m, _search_around), c.expected ? b : a);
    }
}

TEST_F(targets, CombingComradesTargetsFindsOnlyWhatTheSameUnitFights)
{
    const int16 m = place(soldier, 0, 2000, 2000);
    // Alone, mode 3 finds nothing, even with an enemy at hand.
    const int16 enemy = place(soldier, 1, 2300, 2000);
    forget_targets();
    EXPECT_EQ(find_monster_target(m, _search_comrades_targets), NONE);
    // A comrade of another kind (another unit entry) does not lend its target.
    const int16 other_kind = place(archer, 0, 2000, 2300);
    target(other_kind, enemy);
    EXPECT_EQ(find_monster_target(m, _search_comrades_targets), NONE);
    // One of the same unit entry does.
    const int16 comrade = place(soldier, 0, 2300, 2300);
    forget_targets();
    target(other_kind, enemy);
    target(comrade, enemy);
    EXPECT_EQ(find_monster_target(m, _search_comrades_targets), enemy);
    // ...unless it keeps its distance from it.
    monster(comrade)->flags |= _monster_hold_on_target;
    EXPECT_EQ(find_monster_target(m, _search_comrades_targets), NONE);
}

TEST_F(targets, ACandidateTakesOverOnlyWhenFarNearerAndFightingTheUnit)
{
    const struct {
        const char *name;
        int32 candidate_x;
        bool candidate_targets_unit, current_targets_unit;
        bool taken;
    } cases[] = {
        {"2000 nearer, targeting", 4000, true, false, false},
        {"4000 nearer, targeting", 2000, true, false, true},
        {"4000 nearer, not targeting", 2000, false, false, false},
        {"4000 nearer, both targeting", 2000, true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        new_map();
        the_world.markers.clear();
        const int16 m = place(soldier, 0, 1000, 4000);
        const int16 current = place(soldier, 1, 6000, 4000);
        const int16 candidate = place(soldier, 1, c.candidate_x, 4000);
        forget_targets();
        target(m, current);
        if (c.candidate_targets_unit)
            target(candidate, m);
        if (c.current_targets_unit)
            target(current, m);
        EXPECT_EQ(set_monster_target(m, candidate, 0), c.taken);
        EXPECT_EQ(monster(m)->target, c.taken ? candidate : current);
    }
}

TEST_F(targets, AClassOneUnitWhoseAttemptFailedTakesAnyNewTarget)
{
    const int16 rider = add_kind(1);
    const int16 m = place(rider, 0, 1000, 4000);
    const int16 current = place(soldier, 1, 3000, 4000);
    const int16 candidate = place(soldier, 1, 6000, 4000);
    forget_targets();
    target(m, current);
    EXPECT_FALSE(set_monster_target(m, candidate, 0));
    monster(m)->order_flags |= _order_action_flag_20;
    EXPECT_TRUE(set_monster_target(m, candidate, 0));
    EXPECT_EQ(monster(m)->target, candidate);
    EXPECT_FALSE(monster(m)->order_flags & _order_action_flag_20);
}

TEST_F(targets, AcceptingRaisesTheAlarmAmongTheSameClassOfTheTeam)
{
    const int16 m = place(soldier, 0, 2000, 2000);
    const int16 comrade = place(soldier, 0, 2400, 2000);
    const int16 stopped = place(soldier, 0, 2000, 2400);
    const int16 bowman = place(archer, 0, 2400, 2400);
    const int16 far_comrade = place(soldier, 0, 6000, 6000);
    const int16 enemy = place(soldier, 1, 5000, 2000);
    forget_targets();
    monster(stopped)->flags |= _monster_stop_order;
    EXPECT_TRUE(set_monster_target(m, enemy, _target_alerts_comrades));
    EXPECT_EQ(monster(comrade)->target, enemy);
    EXPECT_NE(monster(stopped)->target, enemy);
    EXPECT_NE(monster(bowman)->target, enemy);
    EXPECT_NE(monster(far_comrade)->target, enemy);
}

TEST_F(targets, AKeepDistanceUnitBacksOffInsideTheTargetsKeepAwayDistance)
{
    const int16 m = place(archer, 0, 1000, 4000);
    const int16 enemy = place(soldier, 1, 3000, 4000);
    forget_targets();
    definition_of_kind(soldier)->keep_away_distance = 3000;
    target(m, enemy);
    // Class 2 keeps its distance from its first target.
    ASSERT_TRUE(monster(m)->flags & _monster_hold_on_target);
    monster(m)->flags |= _monster_target_out_of_reach;
    EXPECT_EQ(get_target_range_status(m), range_status_back_off);
    EXPECT_TRUE(monster(m)->flags & _monster_target_near);
    body(enemy)->position.x = 4500;
    EXPECT_EQ(get_target_range_status(m), 0);
    EXPECT_FALSE(monster(m)->flags & _monster_target_out_of_reach);
}

TEST_F(targets, TheRangeStatusFollowsTheAttacksRanges)
{
    const int16 blow = add_projectile(_projectile_instant);
    add_attack(soldier, blow, 100, 400);
    const int16 m = place(soldier, 0, 1000, 4000);
    const int16 enemy = place(soldier, 1, 1050, 4000);
    forget_targets();
    target(m, enemy);
    monster(m)->action_timer = 0;
    const struct {
        int32 x;
        int32 status;
    } cases[] = {{1050, 50 - 100}, {1300, 0}, {2000, 1000 - 400}};
    for (const auto &c : cases) {
        body(enemy)->position.x = c.x;
        EXPECT_EQ(get_target_range_status(m), c.status) << c.x;
    }
}

TEST_F(targets, InterceptionMeetsAStandingTargetWhereItStandsAndGivesUpOnAFasterOne)
{
    const int16 m = place(soldier, 0, 1000, 4000);
    const int16 enemy = place(soldier, 1, 3000, 4200);
    world_point2d p = {};
    ASSERT_TRUE(predict_interception_point(m, enemy, &p));
    EXPECT_EQ(p.x, 3000);
    EXPECT_EQ(p.y, 4200);
    // Running away faster than the pursuer walks.
    body(enemy)->velocity[0] = 40;
    EXPECT_FALSE(predict_interception_point(m, enemy, &p));
    // Coming toward it: met on its way.
    body(enemy)->velocity[0] = -20;
    ASSERT_TRUE(predict_interception_point(m, enemy, &p));
    EXPECT_LT(p.x, 3000);
    EXPECT_GT(p.x, 1000);
    // Too far to think ahead.
    body(enemy)->position.x = 1000 + 10240;
    EXPECT_FALSE(predict_interception_point(m, enemy, &p));
}

TEST_F(targets, ARetreatLeadsAwayFromEnemiesWithFriendsWeighingAQuarter)
{
    const int16 m = place(soldier, 0, 4000, 4000);
    place(soldier, 1, 3500, 4000);   // an enemy to the west
    place(soldier, 0, 4500, 4000);   // a friend to the east
    world_point2d p = {};
    angle facing = 0;
    ASSERT_TRUE(find_retreat_point(m, nullptr, &p, &facing));
    // East, away from the enemy (to the map's last column): the friend's push is
    // outweighed.
    EXPECT_EQ(p.x, 15 * 512);
    EXPECT_NEAR(p.y, 4000, 64);
    EXPECT_LT(angular_distance(facing, 0), 512);
    // With a threat to the east as well, the way lies within a sixth of a turn of
    // straight away from it.
    const world_point2d threat = {4600, 4000};
    ASSERT_TRUE(find_retreat_point(m, &threat, &p, &facing));
    EXPECT_LE(angular_distance(facing, 32768), 10922 + 64);
}
