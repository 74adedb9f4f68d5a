// The map-action driver over 32 ticks (it works on every 32nd) with the first level's
// script, its guards and watches looking at 400 units, against update_monsters over
// the same 32 ticks: the driver's share of the simulation's tick.
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/world_math.h"
#include "map_actions/map_actions.h"
#include "shell/commands.h"
#include "shell/world_clock.h"
#include "simulation/attack_ai.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/spatial_groups.h"
#include "simulation/unit_definitions.h"
#include "tag_files/definitions.h"
#include "tag_files/tag_files.h"
#include "world/mesh.h"

#include "bench_ratios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using namespace vask;

namespace {

std::vector<marker_palette_entry> palette;
std::vector<marker_data> markers;
bool script_loaded = false;

// A 128 x 128 map with two armies of 200 units facing each other across the first
// level's ford, whose script is read from the sample data.
void set_up_battle()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    initialize_error_handling("map actions bench");
    initialize_world_math();
    allocate_game_data();
    allocate_command_queues();
    simulation_world_hooks &w = get_simulation_world_hooks();
    w.map_width = [] { return int16(128); };
    w.map_height = [] { return int16(128); };
    w.unit_palette_count = [] { return int16(palette.size()); };
    w.get_unit_palette_entry = [](int16 i) { return &palette[size_t(i)]; };
    w.unit_marker_count = [] { return int16(markers.size()); };
    w.get_unit_marker = [](int16 i) { return &markers[size_t(i)]; };
    game_data_record &g = *get_game_data();
    g.game_type = _game_type_single_player;
    g.difficulty = 2;
    g.phase = _phase_no_time_limit;
    g.winning_team = NONE;
    g.options |= _game_option_single_player_rules;
    initialize_objects_for_new_map();
    initialize_projectiles_for_new_map();
    initialize_monsters_for_new_map();
    for (int16 t = 0; t < 2; ++t) {
        marker_palette_entry e = {};
        e.type = _marker_unit;
        set_unit_palette_team(&e, t);
        e.scoring_kinds = 0xFFFFFFFFu;
        palette.push_back(e);
    }
    player_entry entries[2] = {};
    for (int16 i = 0; i < 2; ++i) {
        entries[i].desired_team = i;
        entries[i].computer = i;
        entries[i].captain_identifier = NONE;
        entries[i].player_identifier = i + 1;
    }
    build_players_and_teams(2, entries, 0);
    object_definition body = {};
    body.vitality = 100;
    body.scale = 256;
    const int16 object = add_definition(get_object_definitions(), four_cc("obj0"), &body);
    monster_definition monster = {};
    for (int16 &s : monster.sequences)
        s = NONE;
    monster.collection = NONE;
    monster.object_definition = object;
    monster.vision_range = NONE;
    monster.individual_names = monster.type_names = NONE;
    monster.maximum_energy = 100;
    const int16 m = add_definition(get_monster_definitions(), four_cc("mon0"), &monster);
    unit_definition unit = {};
    unit.monster_definition = m;
    unit.collection_reference = NONE;
    palette[0].definition_index = palette[1].definition_index = add_definition(get_unit_definitions(), four_cc("unt0"), &unit);
    // The enemy's first twelve carry the identifiers the script names (1001..1015 the
    // ford's soldiers, 1017..1023 the hill's archers, odd numbers); the rest and the
    // player's army stand in ranks behind them.
    markers.resize(maximum_monsters);
    for (int16 i = 0; i < maximum_monsters; ++i) {
        marker_data &marker = markers[size_t(i)];
        const int16 team = int16(i & 1), rank = int16(i / 2);
        marker.palette_index = team;
        marker.identifier = team == 1 && rank < 12 ? int16(1001 + 2 * rank) : int16(2000 + i);
        marker.position = {team ? (80 + rank / 20 * 2) * 512 : (46 - rank / 20 * 2) * 512, (52 + rank % 20) * 512, 0};
        marker.instance = NONE;
        new_monster(&marker);
    }
    for (int16 i = 0; i < maximum_monsters; ++i)
        if (const monster_data *monster = get_monster_data(i))
            get_object_data(monster->body)->flags &= ~uint32(_object_hidden);

    initialize_map_actions();
    new_map_action_parameter_buffer();
    initialize_tag_files();
    set_file_data_root(VASK_TEST_DATA_DIR);
    mesh_header header;
    if (!load_tag_files(nullptr, 0, -1) || !read_mesh_header(four_cc("01lv"), &header))
        return;
    std::vector<uint8> block(size_t(header.map_actions_size));
    script_loaded = tag_file_read(find_tag(mesh_group_tag, four_cc("01lv")),
                                  header.data_offset + header.map_actions_offset, header.map_actions_size,
                                  block.data()) &&
                    read_map_actions(header.map_action_count, header.map_actions_size, block.data(), true);
}

void update_monsters_32_ticks(benchmark::State &state)
{
    set_up_battle();
    game_data_record &g = *get_game_data();
    for (auto _ : state)
        for (int32 t = 0; t < 32; ++t) {
            update_monsters();
            ++g.game_time;
        }
    state.counters["monsters"] = double(get_monster_array()->count);
}

void map_action_driver_32_ticks(benchmark::State &state)
{
    set_up_battle();
    if (!script_loaded) {
        state.SkipWithError("the first level's script could not be read");
        return;
    }
    game_data_record &g = *get_game_data();
    for (auto _ : state)
        for (int32 t = 0; t < 32; ++t) {
            update_map_actions();
            ++g.game_time;
        }
    state.counters["actions"] = double(get_map_action_array()->count);
}

} // namespace

BENCHMARK(update_monsters_32_ticks);
BENCHMARK(map_action_driver_32_ticks);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.print_ratio("map_action_driver_32_ticks", "update_monsters_32_ticks");
    benchmark::Shutdown();
    return 0;
}
