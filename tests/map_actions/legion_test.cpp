// Legions: the anchor at B with no enemy in sight and orders only when a slot moves
// more than 1024, an approaching enemy counted at twice its distance, an enemy whose
// reach covers A pushing the legion back, the power needed to attack and the
// hysteresis of the attack ranges, and a guard group's 4096 / 6144.
#include "behaviour_fixture.h"

#include "map_actions/legion_proc.h"

using namespace map_action_test;

namespace {

struct legion : behaviour_world {
    static constexpr int32 a_x = middle - 8000;
    int16 action = NONE;
    std::vector<int16> containers;

    legion_globals record() { return read_record<legion_globals>(action, "#glo", legion_globals_byte_swap); }
    void edit(void (*change)(legion_globals &))
    {
        legion_globals g = record();
        change(g);
        write_record(action, "#glo", g, legion_globals_byte_swap);
    }

    // A legion on the line from A (8000 west) to B (the middle), one group per list
    // of units, every group's layout place at B.
    void raise(const std::vector<std::vector<int16>> &groups)
    {
        action = behaviour_world::action("legi");
        points(action, "line", {a_x, middle, middle, middle});
        integer(action, "coun", {int32(groups.size())});
        std::vector<int32> centres;
        for (const std::vector<int16> &units : groups) {
            containers.push_back(behaviour_world::action("grou"));
            unit_list(containers.back(), "subj", units);
            centres.insert(centres.end(), {middle, middle});
        }
        map_action_parameter_ref ref;
        ASSERT_TRUE(add_action_parameter(&ref, action, four_cc("grun"), _parameter_action_identifier));
        for (int16 c : containers) {
            const int16 identifier = id(c);
            ASSERT_TRUE(grow_action_parameter(&ref, 1, &identifier));
        }
        ASSERT_TRUE(add_action_parameter(&ref, action, four_cc("grce"), _parameter_world_point2d));
        ASSERT_TRUE(grow_action_parameter(&ref, int16(groups.size()), centres.data()));
    }

    // An enemy unit of team 0 of the power, whose kind's range (the groups' reach) is given.
    int16 enemy_at(int32 x, int32 y, int16 power = 20, int16 reach = 0)
    {
        const int16 k = kind(0, power);
        get_monster_definition(get_unit_definition(the_world.palette[size_t(k)].definition_index)->monster_definition)
            ->keep_away_distance = reach;
        return unit_at(k, x, y);
    }
    static void place(int16 monster, int32 x, int32 y) { move_unit(monster, x, y); }
};

TEST_F(legion, WithNoEnemyInSightTheAnchorGoesToBAndOrdersFollowOnlyLargeMoves)
{
    const int16 k = kind(1);
    const int16 u = unit_at(k, a_x, middle - 200), v = unit_at(k, a_x, middle + 200);
    raise({{u, v}});
    EXPECT_EQ(run(action), 0);
    legion_globals g = record();
    EXPECT_EQ(g.anchor.x, middle);
    EXPECT_EQ(g.anchor.y, middle);
    EXPECT_EQ(g.groups[0].ordered_position.x, middle);
    EXPECT_GT(get_monster_data(u)->path_point_count, 0);
    EXPECT_EQ(get_monster_data(u)->final_facing, 0);
    clear_orders(u);
    run(action);
    EXPECT_EQ(get_monster_data(u)->path_point_count, 0) << "ordered again without a move";
    edit([](legion_globals &r) { r.line[1].x += 1000; });
    run(action);
    EXPECT_EQ(get_monster_data(u)->path_point_count, 0) << "ordered after a move of 1000";
    edit([](legion_globals &r) { r.line[1].x += 100; });
    run(action);
    EXPECT_GT(get_monster_data(u)->path_point_count, 0);
    EXPECT_EQ(record().groups[0].ordered_position.x, middle + 1100);
}

TEST_F(legion, AnApproachingEnemyCountsAtTwiceItsDistance)
{
    const int16 u = unit_at(kind(1), a_x, middle);
    raise({{u}});
    integer(action, "vira", {5000}, _parameter_world_distance);
    const int16 e = enemy_at(middle - 3000, middle + 2000);
    object_data *body = unit_body(e);
    body->velocity[0] = 10, body->velocity[1] = -10;   // toward the anchor
    run(action);
    run(action);
    EXPECT_EQ(record().anchor.x, middle) << "an enemy 3605 off coming closer counts at 7210";
    body->velocity[0] = -10, body->velocity[1] = 10;   // away
    run(action);
    EXPECT_EQ(record().anchor.x, middle - 3000) << "the anchor stands level with the enemy beside the line";
    EXPECT_EQ(record().anchor.y, middle);
}

TEST_F(legion, AnEnemyWhoseReachCoversAPushesTheLegionBack)
{
    const int16 u = unit_at(kind(1), a_x, middle);
    raise({{u}});
    enemy_at(a_x, middle + 1000, 20, 3000);
    const int16 last_stand = behaviour_world::action("acli");
    list(action, "fall", {last_stand});
    EXPECT_EQ(run(action), _action_finished);
    EXPECT_TRUE(record().flags & _legion_pushed_back);
    EXPECT_EQ(record().anchor.x, a_x);
    EXPECT_TRUE(active(last_stand));
    // Without a 'fall' list the legion attacks instead.
    map_action_parameter_ref fall;
    ASSERT_TRUE(find_action_parameter(&fall, action, 0, four_cc("fall"), _parameter_action_identifier));
    ASSERT_TRUE(delete_action_parameter(&fall));
    EXPECT_EQ(run(action), 0);
    EXPECT_EQ(record().state, _legion_attacking);
}

// With 'pora' 2.0 against an enemy of strength 100: 201 attacks, 200 does not; an
// attacking legion stops only when the enemy is beyond the second attack range.
TEST_F(legion, ItAttacksWhenTwiceAsStrongAndKeepsAttackingUntilTheSecondRange)
{
    const struct {
        int16 power;
        int16 expected;
    } cases[] = {{200, _legion_moving}, {201, _legion_attacking}};
    for (const auto &c : cases) {
        const int16 u = unit_at(kind(1, c.power), a_x, middle);
        raise({{u}});
        const int16 e = enemy_at(middle + 9000, middle, 100);
        run(action);
        run(action);
        EXPECT_EQ(record().state, c.expected) << "power " << c.power;
        if (c.expected == _legion_attacking) {
            place(e, middle + 12000, middle);   // between 10240 and 14336
            run(action);
            EXPECT_EQ(record().state, _legion_attacking);
            place(e, middle + 15000, middle);
            run(action);
            EXPECT_EQ(record().state, _legion_moving);
        }
        delete_monster(u, _monster_killed);
        delete_monster(e, _monster_killed);
        containers.clear();
    }
}

// The archers' group (0) stands at B, the guard group (1) guards it; the legion,
// far stronger, attacks the enemy east of B.
TEST_F(legion, AGuardGroupAttacksOnlyEnemiesNearItsPost)
{
    const int16 archers = unit_at(kind(1, 500), middle, middle);
    const int16 guard = unit_at(kind(1, 500), middle - 300, middle);
    raise({{archers}, {guard}});
    integer(action, "grgd", {-1, 0});
    const int16 e = enemy_at(middle + 5000, middle, 10);
    run(action);
    run(action);
    ASSERT_EQ(record().state, _legion_attacking);
    const struct {
        int32 distance;
        int16 mode;
    } steps[] = {{5000, 0}, {3000, 1}, {5000, 1}, {7000, 0}, {5000, 0}};
    for (const auto &s : steps) {
        place(e, middle + s.distance, middle);
        run(action);
        EXPECT_EQ(record().groups[1].mode, s.mode) << "enemy " << s.distance << " from the post";
        EXPECT_EQ(record().groups[0].mode, 1);
    }
}

} // namespace
