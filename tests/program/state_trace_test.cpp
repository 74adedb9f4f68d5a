// The canonical state on the first level mid-battle: a change to any simulation record
// (a path, a flag, the alliances, a map action, the terrain, the game's globals, the
// generator, a unit, an object, a projectile) changes the whole CRC and its own
// part's, and undoing it gives the CRC back; drawing state and the local player's
// own view change nothing. A dump names the element and field that differ, and a
// trace reads back as written.
#include "film_fixture.h"

#include "map_actions/map_actions.h"
#include "program/program_tables.h"
#include "program/state_trace.h"
#include "simulation/flags.h"
#include "simulation/objects.h"
#include "simulation/path.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/unit_definitions.h"
#include "world/mesh.h"

#include <fstream>
#include <functional>
#include <sstream>

using namespace film_test;
namespace fs = std::filesystem;

namespace {

struct state_trace_on_level_one : program_tables_folder {
    // Level one with both armies, the player's army sent across the river (so that
    // routes are made) and the battle run for a few seconds.
    void start_battle()
    {
        new_game_parameters parameters = two_army_parameters(_game_type_single_player, 0x1101);
        *get_new_game_parameters() = parameters;
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        game_data_record &g = *get_game_data();
        bool ordered = false;
        for (int32 update = 0; g.game_time < 240 && update < 1000; ++update) {
            if (!ordered && g.phase != _phase_pregame) {
                const std::vector<int16> army = team_units(0);
                const world_point2d far_bank = {72 * 512, 52 * 512};
                const uint8 data[8] = {};
                ASSERT_TRUE(send_movement_command(NONE, data, int16(army.size()), army.data(), 1, &far_bank));
                ordered = true;
            }
            g.speed_index = number_of_speeds - 1;
            update_world(1);
        }
    }
};

// A change and its undoing, and the part it must show in.
struct state_change {
    const char *what;
    int16 part;
    std::function<void()> change, undo;
};

template <typename T> state_change flip(const char *what, int16 part, T *value)
{
    return {what, part, [value] { *value = T(*value ^ 1); }, [value] { *value = T(*value ^ 1); }};
}

int16 first_used(data_array *array)
{
    for (int16 i = 0; i < array->high_water; ++i)
        if (get_used_datum(array, i))
            return i;
    return NONE;
}

} // namespace

TEST_F(state_trace_on_level_one, EverySimulationRecordEntersItsPartAndDrawingStateDoesNot)
{
    start_battle();
    const int16 path = first_used(get_path_array());
    ASSERT_NE(path, NONE) << "no route was made";
    const int16 monster = team_units(0).front();
    const int16 object = get_monster_data(monster)->body;
    const int16 action = first_used(get_map_action_array());
    ASSERT_NE(action, NONE);

    const int16 flag = new_flag_at_object(object, 0, NONE, 0, false, nullptr);
    ASSERT_NE(flag, NONE);
    uint32 seed = 0;
    std::vector<state_change> changes = {
        flip("a route's waypoint", _state_paths, &get_path_data(path)->waypoint.x),
        flip("a route's flags", _state_paths, &get_path_data(path)->flags),
        {"an alliance", _state_players_and_teams, [] { set_team_alliance(0, 1, true); },
         [] { set_team_alliance(0, 1, false); }},
        flip("a flag's holder", _state_players_and_teams, &get_flag_data(flag)->holder),
        flip("a flag's time held", _state_players_and_teams, &get_flag_data(flag)->ticks_held),
        flip("the flags' goal line", _state_players_and_teams, &get_flag_globals()->goals[3].x1),
        flip("a team's score", _state_players_and_teams, &get_team_data(0)->score),
        flip("a unit's energy", _state_monsters, &get_monster_data(monster)->energy),
        flip("a unit's name", _state_monsters, &get_monster_data(monster)->name[2]),
        flip("an object's frame", _state_objects, &get_object_data(object)->frame),
        flip("a map action's next time", _state_map_actions, &get_map_action(action)->next_time),
        {"a cell burned", _state_world_effects, [] { get_mesh_cell(20, 20)->flags ^= _cell_burned; },
         [] { get_mesh_cell(20, 20)->flags ^= _cell_burned; }},
        flip("the phase countdown", _state_globals_and_generator, &get_game_data()->phase_countdown),
        {"a draw from the generator", _state_globals_and_generator,
         [&] {
             seed = game_random_seed();
             game_random();
         },
         [&] { seed_game_random(seed); }},
    };
    const state_crcs before = take_state_crcs();
    for (const state_change &c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        const state_crcs changed = take_state_crcs();
        EXPECT_NE(changed.whole, before.whole);
        EXPECT_NE(changed.parts[c.part], before.parts[c.part]) << state_part_names[c.part];
        c.undo();
        EXPECT_EQ(take_state_crcs().whole, before.whole) << "undone";
    }

    // What is only drawn, and whose machine this is, are no part of the state.
    const std::vector<state_change> unseen = {
        flip("the status panel's change bits", 0, &get_monster_data(monster)->interface_changes),
        flip("the renderer's bytes", 0, &get_object_data(object)->render_bytes[0]),
        flip("the local player", 0, &local_player_index),
        flip("the local team", 0, &local_team_index),
    };
    for (const state_change &c : unseen) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(take_state_crcs().whole, before.whole);
        c.undo();
    }
}

TEST_F(state_trace_on_level_one, DumpsNameTheFieldThatDiffersAndTracesReadBack)
{
    start_battle();
    const fs::path folder = root;
    ASSERT_TRUE(write_state_dump((folder / "before.dump").c_str(), get_game_data()->game_time));
    set_team_alliance(1, 0, true);
    ASSERT_TRUE(write_state_dump((folder / "after.dump").c_str(), get_game_data()->game_time));
    set_team_alliance(1, 0, false);

    std::ifstream before(folder / "before.dump"), after(folder / "after.dump");
    std::string a, b;
    while (std::getline(before, a) && std::getline(after, b) && a == b) {
    }
    EXPECT_EQ(a, "alliances[1].allied[0] = 0");
    EXPECT_EQ(b, "alliances[1].allied[0] = 1");

    FILE *trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    write_state_trace_header(trace);
    const state_crcs written = take_state_crcs();
    write_state_trace_line(trace, 1234, written);
    std::rewind(trace);
    int32 tick = 0;
    state_crcs read = {};
    ASSERT_TRUE(read_state_trace_line(trace, &tick, &read));
    std::fclose(trace);
    EXPECT_EQ(tick, 1234);
    EXPECT_EQ(read.whole, written.whole);
    for (int16 i = 0; i < number_of_state_parts; ++i)
        EXPECT_EQ(read.parts[i], written.parts[i]) << state_part_names[i];
}
