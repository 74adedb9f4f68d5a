// Spatial groups and the attack AI on a small world: clumps split at the growth
// limit, neighbouring units grouped, a world too full for the buffer, supergroups
// of different kinds, invisible units left out, and the AI's
// batches of orders, dead target groups and commitments beyond 16 bits.
#include "simulation_fixture.h"

#include "simulation/attack_ai.h"
#include "simulation/commands.h"
#include "simulation/spatial_groups.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace simulation_test;

namespace {

struct groups_and_ai : simulation {
    int16 soldier = NONE, archer = NONE, enemy = NONE;

    void SetUp() override
    {
        simulation::SetUp();
        two_players();
        soldier = add_unit_definitions(0);
        archer = add_unit_definitions(0);
        enemy = add_unit_definitions(1);
        for (const int16 unit : {soldier, archer, enemy})
            definition(unit)->power = 2;
        the_world.palette[0].definition_index = soldier;
        the_world.palette[1].definition_index = enemy;
        the_world.palette.push_back(palette_entry(four_cc("unt0"), 0));
        the_world.palette[2].definition_index = archer;
        the_world.markers.reserve(128);
        invalidate_attack_ai();
        clear_spatial_groups();
    }

    static monster_definition *definition(int16 unit)
    {
        return get_monster_definition(get_unit_definition(unit)->monster_definition);
    }

    // A unit shown as the game shows it (the test bodies have no collection, which
    // would leave them hidden).
    int16 shown(int16 palette, int16 identifier, int32 x, int32 y)
    {
        const int16 m = place_monster(palette, identifier, x, y);
        if (m != NONE)
            get_object_data(get_monster_data(m)->body)->flags &= ~uint32(_object_hidden);
        return m;
    }

    // count units of the palette entry in rows of 8, 40 units apart.
    std::vector<int16> clump(int16 palette, int16 count, int32 x, int32 y, int16 first_identifier)
    {
        std::vector<int16> placed;
        for (int16 i = 0; i < count; ++i)
            placed.push_back(shown(palette, int16(first_identifier + i), x + 40 * (i % 8), y + 40 * (i / 8)));
        return placed;
    }

    // count units of the palette entry along a line, 180 units apart: each member's
    // scan of the cells around it finds only a few more.
    std::vector<int16> line(int16 palette, int16 count, int16 first_identifier)
    {
        std::vector<int16> placed;
        for (int16 i = 0; i < count; ++i)
            placed.push_back(shown(palette, int16(first_identifier + i), 1000 + 180 * i, 1000));
        return placed;
    }

    // The attack orders the pass sends, as the command trace shows them.
    std::vector<std::string> orders_of(const std::vector<int16> &attackers)
    {
        get_game_data()->game_type = _game_type_playback;
        for (const int16 a : attackers)
            get_object_data(get_monster_data(a)->body)->flags |= _object_overlays;
        the_world.messages.clear();
        toggle_monster_command_debug();
        update_attack_ai();
        toggle_monster_command_debug();
        get_game_data()->game_type = _game_type_single_player;
        std::vector<std::string> orders;
        for (const std::string &line : the_world.messages)
            if (line.find(" attack") != std::string::npos)
                orders.push_back(line);
        return orders;
    }

    static int16 group_of(int16 monster)
    {
        for (int16 g = 0; g < spatial_group_count(); ++g) {
            const spatial_group *group = get_spatial_group(g);
            for (int16 i = 0; i < group->member_count; ++i)
                if (group->members[i] == monster)
                    return g;
        }
        return NONE;
    }
};

} // namespace

TEST_F(groups_and_ai, FortyInAClumpSplitAfterTheGrowthLimit)
{
    ASSERT_NE(definition(soldier), definition(archer));
    line(0, 40, 100);
    build_spatial_groups();
    ASSERT_GE(spatial_group_count(), 2);
    const spatial_group *first = get_spatial_group(0);
    EXPECT_GE(first->member_count, spatial_group_growth_limit);
    EXPECT_LT(first->member_count, 40);
    int32 members = 0;
    for (int16 g = 0; g < spatial_group_count(); ++g)
        members += get_spatial_group(g)->member_count;
    EXPECT_EQ(members, 40);
    EXPECT_EQ(first->strength, first->member_count * 2);
    EXPECT_GT(first->radius, 0);
}

// Units of a kind in neighbouring cells make one group, two cells apart each stands
// alone. A world of units each alone fills the buffer, and the rebuild stops, saying so,
// with the groups it has.
TEST_F(groups_and_ai, NeighbouringUnitsGroupAndAnOverfullWorldStopsAtTheBuffer)
{
    the_world.width = the_world.height = 64;
    the_world.markers.reserve(512);
    static constexpr struct {
        int32 cells;
        int16 groups;
    } spacings[] = {{1, 1}, {2, 6}};
    int16 identifier = 100;
    for (const auto &s : spacings) {
        std::vector<int16> units;
        for (int32 i = 0; i < 6; ++i)
            units.push_back(shown(0, identifier++, (2 + s.cells * i) * 512 + 256, 10 * 512 + 256));
        build_spatial_groups();
        EXPECT_EQ(spatial_group_count(), s.groups) << s.cells << " cells apart";
        for (const int16 m : units)
            delete_monster(m, _monster_removed);
    }
    the_world.messages.clear();
    for (int32 i = 0; i < maximum_monsters; ++i)
        ASSERT_NE(shown(0, identifier++, (2 + 2 * (i % 20)) * 512 + 256, (2 + 2 * (i / 20)) * 512 + 256), NONE);
    build_spatial_groups();
    EXPECT_GT(spatial_group_count(), 300);
    EXPECT_LT(spatial_group_count(), maximum_monsters);
    EXPECT_EQ(first_spatial_supergroup(), NONE);
    EXPECT_NE(std::find(the_world.messages.begin(), the_world.messages.end(),
                        "### spatial groups overflowed internal buffer"),
              the_world.messages.end());
}

TEST_F(groups_and_ai, SupergroupsJoinOtherKindsOnlyAndInvisibleUnitsStayOut)
{
    const std::vector<int16> soldiers = line(0, 40, 100);
    const std::vector<int16> archers = clump(2, 4, 1000, 1300, 200);
    get_monster_data(archers[3])->order_flags |= _order_invisible_only;
    build_spatial_groups();
    EXPECT_EQ(group_of(archers[3]), NONE);
    int16 supergroups = 0;
    for (int32 o = first_spatial_supergroup(); o != NONE; o = spatial_supergroup_at(o)->next)
        ++supergroups;
    // The soldiers' two groups never join each other; the archers join the first.
    EXPECT_EQ(supergroups, 2);
    const spatial_supergroup *s = spatial_supergroup_at(first_spatial_supergroup());
    EXPECT_EQ(s->first_monster, soldiers[0]);
    EXPECT_EQ(s->member_count, get_spatial_group(0)->member_count + 3);
    EXPECT_EQ(get_spatial_group(group_of(archers[0]))->supergroup, first_spatial_supergroup());
}

TEST_F(groups_and_ai, FortyFiveAttackersAreOrderedInBatchesOfThirty)
{
    const std::vector<int16> attackers = clump(0, 45, 2000, 2000, 100);
    const int16 target = shown(1, 300, 6000, 6000);
    ASSERT_NE(target, NONE);
    build_spatial_groups();
    reset_attack_ai_groups();
    const attack_ai_parameters everywhere = default_attack_ai_parameters();
    add_attack_ai_group(attackers.data(), int16(attackers.size()), &everywhere);
    const std::vector<std::string> orders = orders_of(attackers);
    ASSERT_EQ(orders.size(), 2u);
    // The trace shows each command's size: 30 attackers and one target, then 15.
    EXPECT_NE(orders[0].find("#76 attack"), std::string::npos) << orders[0];
    EXPECT_NE(orders[1].find("#46 attack"), std::string::npos) << orders[1];
    // Commitment beyond 16 bits: 45 x 2 against strength 2 saturates nothing yet.
    const spatial_group *g = get_spatial_group(group_of(target));
    EXPECT_EQ(g->committed_strength, 90);
    EXPECT_EQ(g->committed_ratio, (90 << 16) / 2);
}

// A unit queued by more than one action (or named twice in one list) is an attacker
// each time: 500 attackers, more than there can be units, are each given a target.
TEST_F(groups_and_ai, MoreAttackersThanUnitsAreAllOrdered)
{
    const std::vector<int16> attackers = clump(0, 1, 2000, 2000, 100);
    const int16 target = shown(1, 300, 6000, 6000);
    ASSERT_NE(target, NONE);
    build_spatial_groups();
    reset_attack_ai_groups();
    const std::vector<int16> repeated(500, attackers[0]);
    const attack_ai_parameters everywhere = default_attack_ai_parameters();
    add_attack_ai_group(repeated.data(), 250, &everywhere);
    add_attack_ai_group(repeated.data() + 250, 250, &everywhere);
    const std::vector<std::string> orders = orders_of(attackers);
    // 500 in batches of 30: sixteen full commands and one of 20.
    ASSERT_EQ(orders.size(), 17u);
    EXPECT_NE(orders[16].find("#56 attack"), std::string::npos) << orders[16];
}

TEST_F(groups_and_ai, TargetsOutsideTheRegionOrDeadDrawNoOrders)
{
    const std::vector<int16> attackers = clump(0, 2, 2000, 2000, 100);
    const int16 target = shown(1, 300, 6000, 6000);
    build_spatial_groups();
    reset_attack_ai_groups();
    attack_ai_parameters near_home = {0, {2000, 2000}, 1000};
    add_attack_ai_group(attackers.data(), 2, &near_home);
    EXPECT_TRUE(orders_of(attackers).empty()) << "the enemy lies beyond the radius";

    reset_attack_ai_groups();
    const attack_ai_parameters everywhere = default_attack_ai_parameters();
    add_attack_ai_group(attackers.data(), 2, &everywhere);
    delete_monster(target, _monster_killed);
    EXPECT_TRUE(orders_of(attackers).empty()) << "the target group died since the rebuild";
}

TEST_F(groups_and_ai, CommitmentAboveSixteenBitsSaturates)
{
    definition(soldier)->power = 20000;
    definition(enemy)->power = 1;
    const std::vector<int16> attackers = clump(0, 2, 2000, 2000, 100);
    const int16 target = shown(1, 300, 6000, 6000);
    build_spatial_groups();
    reset_attack_ai_groups();
    const attack_ai_parameters everywhere = default_attack_ai_parameters();
    add_attack_ai_group(attackers.data(), 2, &everywhere);
    update_attack_ai();
    const spatial_group *g = get_spatial_group(group_of(target));
    EXPECT_EQ(g->committed_strength, 40000);
    EXPECT_EQ(g->committed_ratio, 2147483647);
}

TEST_F(groups_and_ai, ABufferThatWouldOverflowDropsTheGroup)
{
    std::vector<int16> many(400, 0);
    const attack_ai_parameters everywhere = default_attack_ai_parameters();
    reset_attack_ai_groups();
    for (int i = 0; i < 10; ++i)
        add_attack_ai_group(many.data(), 400, &everywhere);
    // 828 bytes a group: nine fit in 8192, the tenth is refused with a message.
    char text[2048];
    attack_ai_debug_text(text, sizeof text);
    EXPECT_EQ(std::count(text, text + std::strlen(text), '\r'), 9);
    ASSERT_FALSE(the_world.messages.empty());
    EXPECT_EQ(the_world.messages.back(), "### overwrote attack ai buffer");
}
