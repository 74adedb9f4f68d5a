// The sample level set up by the program's own tables: the world's marker placement
// makes every unit marker's monster through the simulation's unit marker type, on
// the marker's spot and of its palette entry's team, and the armies idle on.
#include "film_fixture.h"

#include "program/level_chooser.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/simulation_hooks.h"

using namespace film_test;

namespace {

struct sample_armies : film_folder {
    void SetUp() override
    {
        film_folder::SetUp();
        register_vask_tables();
        start_modules_of_program_tables(nullptr);
        get_recording_hooks() = recording_hooks{};
        register_upward_hooks();
    }

    void TearDown() override
    {
        dispose_current_map();
        film_folder::TearDown();
    }
};

} // namespace

TEST_F(sample_armies, EveryUnitMarkerOfTheFordInPlayMakesAMonsterOfItsTeam)
{
    new_game_parameters parameters = two_army_parameters(_game_type_single_player);
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));

    int16 markers = 0, held_back = 0, per_team[2] = {};
    marker_iterator iterator;
    initialize_marker_iterator(&iterator, _marker_unit, NONE, NONE);
    while (const marker_data *marker = get_next_marker(&iterator)) {
        SCOPED_TRACE(marker->identifier);
        // Each side's spare archers wait for a trade before the battle.
        if (marker->flags & _unit_marker_out_of_play) {
            EXPECT_EQ(get_monster_data(marker->instance), nullptr);
            ++held_back;
            continue;
        }
        ++markers;
        const monster_data *monster = get_monster_data(marker->instance);
        ASSERT_NE(monster, nullptr);
        // The monster answers to the marker's identifier, so that map actions find it.
        EXPECT_EQ(monster->identifier, uint16(marker->identifier));
        EXPECT_EQ(marker->instance_salt, marker->identifier);
        const marker_palette_entry *entry = get_marker_palette_entry(_marker_unit, marker->palette_index);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(monster->team, unit_palette_team(entry));
        EXPECT_EQ(monster->player, get_team_data(monster->team)->captain);
        EXPECT_EQ(monster->action, _action_idle);
        const object_data *body = get_object_data(monster->body);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->position.x, marker->position.x);
        EXPECT_EQ(body->position.y, marker->position.y);
        EXPECT_EQ(body->facing, unit_marker_facing(marker));
        ++per_team[monster->team];
    }
    EXPECT_GT(per_team[0], 0);
    EXPECT_GT(per_team[1], 0);
    EXPECT_EQ(held_back, 4);
    EXPECT_EQ(per_team[0] + per_team[1], markers);
    EXPECT_EQ(get_monster_array()->count, markers);
    // Each palette entry counted the monsters made from it.
    int16 counted = 0;
    for (int16 n = 0; n < count_marker_palette_entries(_marker_unit); ++n)
        counted = int16(counted + get_marker_palette_entry(_marker_unit, n)->placed_count);
    EXPECT_EQ(counted, markers);

    // The armies stand on the ground and idle on through the world's ticks.
    for (int16 update = 0; update < 60; ++update)
        update_world(1);
    EXPECT_EQ(get_monster_array()->count, markers);
}

TEST_F(sample_armies, ALoneLocalPlayerGetsItsOwnArmyOnly)
{
    new_game_parameters parameters = level_parameters(_game_type_single_player, sample_level);
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    const int16 own_team = get_player_data(0)->team;
    ASSERT_NE(own_team, NONE);
    int16 made = 0, open = 0;
    marker_iterator iterator;
    initialize_marker_iterator(&iterator, _marker_unit, NONE, NONE);
    while (const marker_data *marker = get_next_marker(&iterator)) {
        const marker_palette_entry *entry = get_marker_palette_entry(_marker_unit, marker->palette_index);
        const monster_data *monster = get_monster_data(marker->instance);
        if (unit_palette_team(entry) == own_team && !(marker->flags & _unit_marker_out_of_play)) {
            ASSERT_NE(monster, nullptr);
            ++made;
        } else {
            // A team without a player has no unit definitions of its own to make them from.
            EXPECT_EQ(marker->instance, NONE);
            ++open;
        }
    }
    EXPECT_GT(made, 0);
    EXPECT_GT(open, 0);
}

// New Game's parameters for the first level: the player leads the first army and a
// computer player the second, so both armies stand on the field, each player in its
// own colours and under its own name.
TEST_F(sample_armies, NewGameOnTheFordPlacesTheEnemyArmyUnderTheComputer)
{
    new_game_parameters parameters;
    ASSERT_TRUE(new_game_parameters_for_level(&parameters, sample_level));
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));

    ASSERT_EQ(local_player_index, 0);
    const player_data *light = get_player_data(0);
    const player_data *dark = get_player_data(1);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(dark, nullptr);
    EXPECT_STREQ(light->appearance.name, "Light");
    EXPECT_STREQ(dark->appearance.name, "Dark");
    EXPECT_EQ(light->computer, 0);
    EXPECT_EQ(dark->computer, 1);
    ASSERT_EQ(local_team_index, light->team);
    ASSERT_NE(dark->team, NONE);
    EXPECT_NE(dark->team, light->team);
    EXPECT_TRUE(team_captain_is_computer(dark->team));
    EXPECT_FALSE(team_captain_is_computer(light->team));
    // The third side has no team on a two-army level.
    EXPECT_EQ(get_player_data(2)->team, NONE);

    int16 per_team[2] = {}, markers = 0;
    marker_iterator iterator;
    initialize_marker_iterator(&iterator, _marker_unit, NONE, NONE);
    while (const marker_data *marker = get_next_marker(&iterator)) {
        if (marker->flags & _unit_marker_out_of_play)
            continue;   // held back for trading
        ++markers;
        const monster_data *monster = get_monster_data(marker->instance);
        ASSERT_NE(monster, nullptr) << marker->identifier;
        ASSERT_LT(monster->team, 2);
        ++per_team[monster->team];
        EXPECT_EQ(monster->player, monster->team == light->team ? 0 : 1);
    }
    EXPECT_EQ(per_team[0], per_team[1]);
    EXPECT_EQ(per_team[0] + per_team[1], markers);
    EXPECT_GT(per_team[0], 0);
}
