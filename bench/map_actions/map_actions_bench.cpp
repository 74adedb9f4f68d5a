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
#include "support/two_team_world.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using namespace vask;

namespace {

using two_team_world::markers;
bool script_loaded = false;

// A 128 x 128 map with two armies of 200 units facing each other across the first
// level's ford, whose script is read from the sample data.
void set_up_battle()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    two_team_world::start("map actions bench", 128);
    two_team_world::new_map_with_two_teams(true);
    get_game_data()->options |= _game_option_single_player_rules;
    two_team_world::add_unit_for_both_teams(two_team_world::plain_monster());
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
    return run_benchmarks_printing_ratios(argc, argv,
                                          {{"map_action_driver_32_ticks", "update_monsters_32_ticks"}});
}
