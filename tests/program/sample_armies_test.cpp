// The sample level set up by the program's own tables: the world's marker placement
// makes every unit marker's monster through the simulation's unit marker type, on
// the marker's spot and of its palette entry's team, and the armies idle on.
#include "film_fixture.h"

#include "program/level_chooser.h"
#include "program/world_hooks.h"
#include "simulation/commands.h"
#include "simulation/flags.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/simulation_hooks.h"
#include "world/world_hooks.h"

using namespace film_test;

namespace {

struct sample_armies : program_tables_folder {};

} // namespace

TEST_F(sample_armies, EveryUnitMarkerOfTheFordInPlayMakesAMonsterOfItsTeam)
{
    new_game_parameters parameters = two_army_parameters(_game_type_single_player);
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));

    int16 markers = 0, held_back = 0, waiting = 0, sent = 0, per_team[2] = {};
    marker_iterator iterator;
    initialize_marker_iterator(&iterator, _marker_unit, NONE, NONE);
    while (const marker_data *marker = get_next_marker(&iterator)) {
        SCOPED_TRACE(marker->identifier);
        // The enemy's six assassins are made and taken out of play until the script
        // sends them, when the enemy loses patience three minutes in.
        if (marker->flags & _unit_marker_starts_out_of_play) {
            const monster_data *monster = get_monster_data(marker->instance);
            ASSERT_NE(monster, nullptr);
            if (monster->flags & _monster_out_of_play)
                ++waiting;
            else
                ++sent;
            continue;
        }
        // The wildlife belongs to the neutral side, which a game of two armies leaves out.
        if (unit_palette_team(get_marker_palette_entry(_marker_unit, marker->palette_index)) == 2) {
            EXPECT_EQ(get_monster_data(marker->instance), nullptr);
            continue;
        }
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
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(waiting, 6);
    EXPECT_EQ(per_team[0] + per_team[1], markers);
    EXPECT_EQ(get_monster_array()->count, markers + waiting + sent);
    // Each palette entry counted the monsters made from it.
    int16 counted = 0;
    for (int16 n = 0; n < count_marker_palette_entries(_marker_unit); ++n)
        counted = int16(counted + get_marker_palette_entry(_marker_unit, n)->placed_count);
    EXPECT_EQ(counted, markers + waiting + sent);

    // The armies stand on the ground through the world's ticks, the assassins coming in.
    for (int16 update = 0; update < 60; ++update)
        update_world(1);
    EXPECT_EQ(get_monster_array()->count, markers + waiting + sent);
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
    // The third side takes the neutral team, whose only units are the wildlife.
    EXPECT_EQ(get_player_data(2)->team, 2);

    int16 per_team[2] = {}, markers = 0, wild = 0;
    marker_iterator iterator;
    initialize_marker_iterator(&iterator, _marker_unit, NONE, NONE);
    while (const marker_data *marker = get_next_marker(&iterator)) {
        if (marker->flags & (_unit_marker_out_of_play | _unit_marker_starts_out_of_play))
            continue;   // held back for trading, or for the script to send
        const monster_data *monster = get_monster_data(marker->instance);
        ASSERT_NE(monster, nullptr) << marker->identifier;
        if (unit_palette_team(get_marker_palette_entry(_marker_unit, marker->palette_index)) == 2) {
            ++wild;   // the neutral side's wildlife, nobody's to command
            EXPECT_EQ(monster->team, 2);
            continue;
        }
        ++markers;
        ASSERT_LT(monster->team, 2);
        ++per_team[monster->team];
        EXPECT_EQ(monster->player, monster->team == light->team ? 0 : 1);
    }
    // The enemy's twelve on the line, a skirmisher and four casters against the
    // player's twelve, four halberdiers and four casters.
    EXPECT_EQ(per_team[0], 20);
    EXPECT_EQ(per_team[1], 17);
    EXPECT_EQ(per_team[0] + per_team[1], markers);
    EXPECT_EQ(wild, 14);
}

namespace {

// Objects the world's markers make through its hook, counted, then made by the hook
// the program registered.
int32 objects_made = 0;
world_hook_procedures registered_world_hooks;

int16 counting_new_object(const world_object_placement *placement)
{
    ++objects_made;
    return registered_world_hooks.new_object(placement);
}

const flag_data *first_flag()
{
    for (int16 i = 0; i < get_flag_array()->high_water; ++i)
        if (const flag_data *f = get_flag_data(i))
            return f;
    return nullptr;
}

} // namespace

TEST_F(sample_armies, TheFordsFlagIsNeverMadeInOtherKindsAndIsKickedAlongAndWonInTheFlagKind)
{
    // The scenery needs the simulation's objects, as the program's start-up registers
    // them; the table goes back as it was afterwards.
    struct restore_world_hooks {
        world_hook_procedures saved = get_world_hooks();
        ~restore_world_hooks() { get_world_hooks() = saved; }
    } restore;
    register_world_model_hooks();

    // Another kind: the flag's marker makes no object at all (made and deleted, it
    // would draw the generator and shift the level's films).
    new_game_parameters parameters = two_army_parameters(_game_type_single_player);
    *get_new_game_parameters() = parameters;
    registered_world_hooks = get_world_hooks();
    get_world_hooks().new_object = counting_new_object;
    objects_made = 0;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    const int32 objects_of_another_kind = objects_made;
    EXPECT_EQ(count_neutral_flags(), 0);
    int16 flag_markers = 0;
    marker_iterator iterator;
    initialize_marker_iterator(&iterator, _marker_scenery, NONE, NONE);
    while (const marker_data *marker = get_next_marker(&iterator)) {
        const marker_palette_entry *entry = get_marker_palette_entry(_marker_scenery, marker->palette_index);
        if (entry && entry->definition_tag == four_cc("flag")) {
            ++flag_markers;
            EXPECT_EQ(marker->instance, NONE);
        }
    }
    EXPECT_EQ(flag_markers, 1);
    dispose_current_map();

    // The flag kind: one neutral, portable flag stands on the ford with no holder, the
    // one object more.
    parameters.scoring_kind = 7;
    *get_new_game_parameters() = parameters;
    objects_made = 0;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    get_world_hooks().new_object = registered_world_hooks.new_object;
    EXPECT_EQ(objects_made, objects_of_another_kind + 1);
    ASSERT_EQ(count_neutral_flags(), 1);
    const flag_data *flag = first_flag();
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->kind, _flag_portable);
    EXPECT_EQ(flag->holder, NONE);
    const int16 pole = flag->object;
    const object_data *pole_object = get_object_data(pole);
    ASSERT_NE(pole_object, nullptr);
    EXPECT_EQ(pole_object->kind, _object_is_flag);
    const world_point3d start = pole_object->position;

    // A unit of team 0 stands just west of the flag and is sent on east through it: it
    // kicks the flag ahead of it, its team holds the flag and wins the game.
    game_data_record &g = *get_game_data();
    for (int32 update = 0; g.phase == _phase_pregame && update < 3000; ++update)
        update_world(1);
    int16 runner = NONE;
    for (int16 i = 0; runner == NONE && i < get_monster_array()->high_water; ++i)
        if (const monster_data *m = get_monster_data(i); m && m->team == 0)
            runner = i;
    ASSERT_NE(runner, NONE);
    const int16 body = get_monster_data(runner)->body;
    unlink_object_from_cell(body);
    get_object_data(body)->position.x = start.x - 200;
    get_object_data(body)->position.y = start.y;
    link_object_to_cell(body);
    uint8 data[8] = {};
    const world_point2d beyond = {start.x + 3000, start.y};
    ASSERT_TRUE(send_movement_command(NONE, data, 1, &runner, 1, &beyond));
    bool flew = false;
    for (int16 tick = 0; tick < 600 && !(g.flags & _game_over); ++tick) {
        update_world(1);
        const object_data *o = get_object_data(pole);
        flew = flew || (o && o->kind == _object_is_projectile);
    }
    EXPECT_TRUE(flew);
    EXPECT_EQ(flag->holder, 0);
    EXPECT_GT(get_object_data(pole)->position.x, start.x);
    EXPECT_EQ(get_team_data(0)->flags_held, 1);
    EXPECT_EQ(get_team_data(1)->flags_held, 0);
    EXPECT_TRUE(g.flags & _game_over);
    EXPECT_EQ(g.winning_team, 0);
    // The flag comes down in the river and is lost there; the next pass of the flags
    // sends it home, a flag again on its marker.
    for (int16 tick = 0; tick < 300 && get_object_data(pole); ++tick)
        update_world(1);
    EXPECT_EQ(get_object_data(pole), nullptr);
    int16 held[maximum_teams];
    update_flag_holders(0, 15, held);
    const flag_data *home = first_flag();
    ASSERT_NE(home, nullptr);
    const object_data *again = get_object_data(home->object);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->kind, _object_is_flag);
    EXPECT_EQ(again->position.x, start.x);
    EXPECT_EQ(again->position.y, start.y);
    EXPECT_EQ(home->holder, NONE);
}
