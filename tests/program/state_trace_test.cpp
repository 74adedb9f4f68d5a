// The canonical state on the first level mid-battle: a change to any simulation record
// (a path, a flag, the alliances, a map action, the terrain, the game's globals, the
// generator, a unit, an object, a projectile) changes the whole CRC and its own
// part's, and undoing it gives the CRC back; drawing state and the local player's
// own view change nothing. A dump names the element and field that differ, and a
// trace reads back as written, its whole lines only.
#include "film_fixture.h"

#include "map_actions/ambient_wildlife_procs.h"
#include "map_actions/map_actions.h"
#include "program/level_chooser.h"
#include "program/program_tables.h"
#include "program/state_trace.h"
#include "simulation/ambient_life.h"
#include "simulation/flags.h"
#include "simulation/monster_definitions.h"
#include "simulation/objects.h"
#include "simulation/path.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/unit_definitions.h"
#include "world/mesh.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

using namespace film_test;
namespace fs = std::filesystem;

namespace {

struct state_trace_on_level_one : program_tables_folder {
    // Level one with both armies (or as New Game sets it up, its wildlife with it), the
    // player's army sent across the river (so that routes are made) and the battle run
    // for a few seconds.
    void start_battle(bool from_new_game = false)
    {
        new_game_parameters parameters = two_army_parameters(_game_type_single_player, 0x1101);
        if (from_new_game) {
            ASSERT_TRUE(new_game_parameters_for_level(&parameters, sample_level));
            parameters.random_seed = 0x1101;
        }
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

// A process killed as it wrote its trace leaves the last line cut: wherever the cut
// falls (inside the last CRC, between columns, before the line feed), that line is not
// read, so a comparison never takes a cut CRC for a parting.
TEST(state_trace_lines, ALineCutShortIsNotRead)
{
    state_crcs written;
    written.whole = 0x12345678;
    for (int16 i = 0; i < number_of_state_parts; ++i)
        written.parts[i] = 0xabcdef00u + uint32(i);
    char whole[256] = "";
    FILE *line = fmemopen(whole, sizeof whole, "w");
    ASSERT_NE(line, nullptr);
    write_state_trace_line(line, 601, written);
    std::fclose(line);
    const std::string text = whole;
    ASSERT_EQ(text.back(), '\n');
    for (const size_t cut : {size_t(1), size_t(4), size_t(9), text.size() / 2}) {
        SCOPED_TRACE("the last " + std::to_string(cut) + " characters missing");
        FILE *trace = std::tmpfile();
        ASSERT_NE(trace, nullptr);
        write_state_trace_header(trace);
        write_state_trace_line(trace, 600, written);
        std::fputs(text.substr(0, text.size() - cut).c_str(), trace);
        std::rewind(trace);
        int32 tick = 0;
        state_crcs read = {};
        EXPECT_TRUE(read_state_trace_line(trace, &tick, &read));
        EXPECT_EQ(tick, 600);
        EXPECT_EQ(read.parts[number_of_state_parts - 1], written.parts[number_of_state_parts - 1]);
        EXPECT_FALSE(read_state_trace_line(trace, &tick, &read)) << "read tick " << tick;
        std::fclose(trace);
    }
}

namespace {

// A record's bytes, and those of them the state leaves out on purpose.
struct record_under_test {
    const char *what;
    void *record;
    size_t size;
    std::vector<std::pair<size_t, size_t>> left_out;   // offset and size
    bool left_out_byte(size_t offset) const
    {
        for (const auto &[from, size] : left_out)
            if (offset >= from && offset < from + size)
                return true;
        return false;
    }
};

template <typename T> record_under_test record_of(const char *what, T *record, std::vector<std::pair<size_t, size_t>> left_out = {})
{
    return {what, record, sizeof(T), std::move(left_out)};
}

// The first wild unit of each behaviour on the map, with its behaviour's code.
std::vector<std::pair<int16, tag>> wild_unit_of_each_behaviour()
{
    std::vector<std::pair<int16, tag>> found;
    for (int16 i = 0; i < get_monster_array()->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        if (!m || !get_ambient_life_state(i))
            continue;
        const tag behaviour = get_monster_definition(m->definition)->ambient_life_tag;
        if (std::none_of(found.begin(), found.end(), [&](const auto &f) { return f.second == behaviour; }))
            found.push_back({i, behaviour});
    }
    return found;
}

// The byte after a field, and the bytes that follow up to the next field: padding.
#define PADDING_AFTER(record, field, size) {offsetof(record, field) + sizeof(record::field), size}

} // namespace

// Field by field rather than by size: each byte of each kind of simulation record, and
// of a wild unit's block in the ambient-life pool, changes the state when flipped,
// but for the drawing state and the padding named here.
TEST_F(state_trace_on_level_one, EveryByteOfEverySimulationRecordEntersTheState)
{
    start_battle(true);
    const int16 monster = team_units(0).front();
    const int16 object = get_monster_data(monster)->body;
    const int16 path = first_used(get_path_array());
    const int16 flag = new_flag_at_object(object, 0, NONE, 0, false, nullptr);
    ASSERT_NE(path, NONE);
    ASSERT_NE(flag, NONE);
    // A portable flag: its projectile is a definition, which a flipped bit changes.
    get_flag_data(flag)->projectile_definition = 0;

    std::vector<record_under_test> records = {
        record_of("monster", get_monster_data(monster),
                  {{offsetof(monster_data, interface_changes), sizeof(monster_data::interface_changes)},
                   PADDING_AFTER(monster_data, definition, 1), PADDING_AFTER(monster_data, experience, 1)}),
        record_of("object", get_object_data(object),
                  {{offsetof(object_data, render_bytes), sizeof(object_data::render_bytes)},
                   PADDING_AFTER(object_data, hold_flags, 2)}),
        record_of("path", get_path_data(path)),
        record_of("player", get_player_data(0), {PADDING_AFTER(player_data, computer, 2)}),
        record_of("team", get_team_data(0), {PADDING_AFTER(team_data, captain, 2)}),
        record_of("flag", get_flag_data(flag), {PADDING_AFTER(flag_data, marker, 2)}),
    };
    const std::vector<std::pair<int16, tag>> wild_units = wild_unit_of_each_behaviour();
    ASSERT_EQ(wild_units.size(), 4u) << "the level's wildlife is not all there";
    for (const auto &[unit, behaviour] : wild_units) {
        records.push_back({"a wild unit's state block", get_ambient_life_state(unit),
                           size_t(ambient_life_state_size(behaviour)), {}});
        if (behaviour == four_cc("deer"))
            records.back().left_out = {{offsetof(deer_ambient_state, unused18), sizeof(deer_ambient_state::unused18)}};
    }
    const int16 projectile = first_used(get_projectile_array());
    ASSERT_NE(projectile, NONE) << "nothing was shot";
    records.push_back(
        record_of("projectile", get_projectile_data(projectile), {PADDING_AFTER(projectile_data, group_after_delay, 2)}));
    const uint32 before = canonical_state_checksum();
    for (const record_under_test &r : records) {
        SCOPED_TRACE(r.what);
        uint8 *bytes = static_cast<uint8 *>(r.record);
        std::vector<size_t> unseen;
        for (size_t offset = 0; offset < r.size; ++offset) {
            bytes[offset] ^= 1;
            const uint32 changed = canonical_state_checksum();
            bytes[offset] ^= 1;
            if ((changed == before) != r.left_out_byte(offset))
                unseen.push_back(offset);
        }
        EXPECT_TRUE(unseen.empty()) << ::testing::PrintToString(unseen);
        EXPECT_EQ(canonical_state_checksum(), before);
    }
}
