// The alliance matrix and the definitions' stored layouts.
#include "simulation_fixture.h"

#include <cstddef>

using namespace simulation_test;

namespace {

// Six teams get a palette entry each, but only team 0 gets a player. Option bit 0x2000 is on by
// default because set_team_alliance changes nothing without it; a test that wants alliances
// refused clears the bit itself.
struct alliances : simulation {
    void SetUp() override
    {
        simulation::SetUp();
        for (int16 t = 0; t < 6; ++t)
            the_world.palette.push_back(palette_entry(four_cc("unt0"), t));
        player_entry entries[1] = {};
        entries[0].desired_team = 0;
        entries[0].captain_identifier = NONE;
        build_players_and_teams(1, entries, 0);
        get_game_data()->options |= 0x2000;
    }
};

} // namespace

TEST_F(alliances, AnAllianceRunsOneWay)
{
    // Only the direction from the first team to the second is set, so a mutual alliance takes two
    // calls.
    set_team_alliance(2, 5, true);
    EXPECT_TRUE(teams_are_allied(2, 5));
    EXPECT_FALSE(teams_are_allied(5, 2));
    EXPECT_TRUE(teams_are_allied(3, 3));
}

TEST_F(alliances, TeamsOutsideTheMatrixAreAlliedWithNobodyButThemselves)
{
    EXPECT_FALSE(teams_are_allied(-1, 0));
    EXPECT_FALSE(teams_are_allied(0, 16));
    // 40000 is above the int16 maximum of 32767: kept wide it is past the matrix, and cut to 16
    // bits it would be -25536, so it must be refused either way.
    EXPECT_FALSE(teams_are_allied(40000, 2));
    // Equal teams are allied even when the number is no valid index.
    EXPECT_TRUE(teams_are_allied(-1, -1));
}

TEST_F(alliances, AlliancesNeedTheOptionAndTeamsInUse)
{
    get_game_data()->options &= ~0x2000u;
    set_team_alliance(1, 2, true);
    EXPECT_FALSE(teams_are_allied(1, 2));
    get_game_data()->options |= 0x2000;
    // Team 9 has neither a palette entry nor a player here, unlike teams 1 and 2, so the option
    // alone is not enough.
    set_team_alliance(1, 9, true);
    EXPECT_FALSE(teams_are_allied(1, 9));
    set_team_alliance(0, 1, true);
    EXPECT_TRUE(teams_are_allied(0, 1));
    // Calling back() on an empty vector is undefined, so the test stops here if no sound was
    // played.
    ASSERT_FALSE(the_world.sounds.empty());
    EXPECT_EQ(the_world.sounds.back(), 26);
}

TEST_F(alliances, BreakingNoAlliancesPlaysNoSound)
{
    break_all_alliances();
    EXPECT_TRUE(the_world.sounds.empty());
    set_team_alliance(3, 4, true);
    break_all_alliances();
    EXPECT_FALSE(teams_are_allied(3, 4));
    // Making the alliance played 26, so finding 27 last shows that the break added its own sound.
    EXPECT_EQ(the_world.sounds.back(), 27);
}

TEST_F(alliances, MonstersOfAlliedTeamsAreNotFriendsWhileOneFlees)
{
    the_world.palette[0].definition_index = add_unit_definitions();
    the_world.palette[1].definition_index = the_world.palette[0].definition_index;
    set_team_alliance(0, 1, true);
    const int16 a = place_monster(0, 0, 2000, 2000);
    ASSERT_NE(a, NONE);
    // The second team has no player: its unit entry is the first's, of team 1's palette.
    set_unit_palette_team(&the_world.palette[1], 0);
    const int16 b = place_monster(1, 0, 3000, 3000);
    ASSERT_NE(b, NONE);
    get_monster_data(b)->team = 1;
    EXPECT_TRUE(monsters_are_friends(a, b));
    // The alliance from team 0 to team 1 still stands; the panic flag on one monster alone ends
    // the friendship.
    get_monster_data(b)->order_flags |= _order_panicked;
    EXPECT_FALSE(monsters_are_friends(a, b));
}

TEST(definition_layouts, EveryStoredDefinitionHasAByteSwapOfItsSize)
{
    EXPECT_EQ(byte_swap_definition_size(monster_definition_byte_swap), 1024);
    EXPECT_EQ(byte_swap_definition_size(object_definition_byte_swap), 64);
    EXPECT_EQ(byte_swap_definition_size(unit_definition_byte_swap), 128);
    EXPECT_EQ(byte_swap_definition_size(artifact_definition_byte_swap), 168);
    EXPECT_EQ(byte_swap_definition_size(projectile_definition_byte_swap), 256);
    EXPECT_EQ(byte_swap_definition_size(projectile_group_definition_byte_swap), 512);
    // A total size can stay right while fields shift inside it, so these offsets pin where stored
    // fields begin.
    EXPECT_EQ(offsetof(monster_definition, attacks), 140u);
    EXPECT_EQ(offsetof(monster_definition, vision_range), 496u);
    EXPECT_EQ(offsetof(monster_definition, maximum_energy), 532u);
    EXPECT_EQ(offsetof(monster_definition, name_counter), 972u);
    EXPECT_EQ(offsetof(projectile_definition, damage), 104u);
    EXPECT_EQ(offsetof(projectile_definition, local_group), 224u);
}

TEST_F(alliances, DamagedMonsterDefinitionsAreRefused)
{
    struct {
        int16 attacks;
        int16 vision;
    } cases[] = {{5, NONE}, {-1, NONE}, {1, 3}, {1, -2}, {0, 200}};
    for (const auto &c : cases) {
        // Everything else is zero, so the rows differ only in attack count and vision range.
        monster_definition d = {};
        d.attack_count = c.attacks;
        d.vision_range = c.vision;
        EXPECT_FALSE(postprocess_monster_definition(get_monster_definitions(), 0, 0, &d)) << c.attacks << " " << c.vision;
        EXPECT_EQ(pending_error_kind(), error_data_corrupted);
        // Without this, the error left by one row would satisfy the next row's check.
        clear_pending_error();
    }
}
