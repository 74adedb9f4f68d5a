// update_monsters over 400 idle units against a memcpy of the monster and object
// arrays, and dispatching 1000 typical commands against a memcpy of their bytes.
#include "tag_files/definitions.h"
#include "cseries/errors.h"
#include "cseries/world_math.h"
#include "shell/commands.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/unit_definitions.h"

#include "bench_ratios.h"
#include "simulation/attack_ai.h"
#include "simulation/game_statistics.h"
#include "simulation/scoring.h"
#include "simulation/spatial_groups.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace vask;

namespace {

std::vector<marker_palette_entry> palette;
std::vector<marker_data> markers;

// A 64 x 64 map with two teams of 200 idle units.
void set_up_battle()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    initialize_error_handling("simulation bench");
    initialize_world_math();
    allocate_game_data();
    allocate_command_queues();
    simulation_world_hooks &w = get_simulation_world_hooks();
    w.map_width = [] { return int16(64); };
    w.map_height = [] { return int16(64); };
    w.unit_palette_count = [] { return int16(palette.size()); };
    w.get_unit_palette_entry = [](int16 i) { return &palette[size_t(i)]; };
    w.unit_marker_count = [] { return int16(markers.size()); };
    w.get_unit_marker = [](int16 i) { return &markers[size_t(i)]; };
    game_data_record &g = *get_game_data();
    g.game_type = _game_type_single_player;
    g.difficulty = 2;
    g.phase = _phase_no_time_limit;
    g.winning_team = NONE;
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
    monster.energy_regeneration = 1;
    const int16 m = add_definition(get_monster_definitions(), four_cc("mon0"), &monster);
    unit_definition unit = {};
    unit.monster_definition = m;
    unit.collection_reference = NONE;
    palette[0].definition_index = palette[1].definition_index = add_definition(get_unit_definitions(), four_cc("unt0"), &unit);
    markers.resize(maximum_monsters);
    for (int16 i = 0; i < maximum_monsters; ++i) {
        marker_data &marker = markers[size_t(i)];
        marker.palette_index = int16(i & 1);
        marker.identifier = int16(i + 1);
        marker.position = {2000 + 120 * (i % 200), 4000 + 20000 * (i & 1), 0};
        marker.instance = NONE;
        new_monster(&marker);
    }
}

void update_400_idle_monsters(benchmark::State &state)
{
    set_up_battle();
    game_data_record &g = *get_game_data();
    for (auto _ : state) {
        update_monsters();
        ++g.game_time;
    }
    state.counters["monsters"] = double(get_monster_array()->count);
}

void memcpy_monster_and_object_arrays(benchmark::State &state)
{
    set_up_battle();
    const size_t monsters = size_t(maximum_monsters) * sizeof(monster_data);
    const size_t objects = size_t(maximum_objects) * sizeof(object_data);
    std::vector<uint8> copy(monsters + objects);
    for (auto _ : state) {
        std::memcpy(copy.data(), get_monster_array()->data, monsters);
        std::memcpy(copy.data() + monsters, get_object_array()->data, objects);
        benchmark::ClobberMemory();
    }
}

// 1000 commands as a battle sends them: movements, attacks and general orders of
// groups of 10 units.
std::vector<std::vector<uint8>> typical_commands()
{
    set_up_battle();
    std::vector<std::vector<uint8>> commands;
    uint8 buffer[command_buffer_size];
    for (int32 i = 0; i < 1000; ++i) {
        int16 group[10];
        for (int16 k = 0; k < 10; ++k)
            group[k] = int16((i * 10 + k * 2) % maximum_monsters);
        uint8 data[16] = {};
        const world_point2d point = {3000 + i, 9000};
        reset_command_queues();
        if (i % 3 == 0)
            send_movement_command(NONE, data, 10, group, 1, &point);
        else if (i % 3 == 1)
            send_attack_command(NONE, data, 10, group, 1, group);
        else
            send_general_order_command(NONE, data, 10, group);
        const void *command = dequeue_outgoing_command();
        const uint8 *p = static_cast<const uint8 *>(command);
        commands.emplace_back(p, p + command_size(command));
    }
    (void)buffer;
    return commands;
}

void dispatch_1000_commands(benchmark::State &state)
{
    const std::vector<std::vector<uint8>> commands = typical_commands();
    for (auto _ : state) {
        for (const std::vector<uint8> &c : commands) {
            decoded_command d;
            if (decode_command(c.data(), &d))
                get_command_handlers()[d.type].handler(NONE, &d);
        }
    }
}

void memcpy_1000_commands(benchmark::State &state)
{
    const std::vector<std::vector<uint8>> commands = typical_commands();
    std::vector<uint8> copy(command_buffer_size);
    for (auto _ : state) {
        for (const std::vector<uint8> &c : commands) {
            std::memcpy(copy.data(), c.data(), c.size());
            benchmark::ClobberMemory();
        }
    }
}

// The battle's units as the game shows them (the bench bodies have no collection),
// and the statistics of a new map.
void set_up_scored_battle()
{
    set_up_battle();
    static bool done = false;
    if (done)
        return;
    done = true;
    for (int16 i = 0; i < maximum_monsters; ++i)
        if (const monster_data *m = get_monster_data(i))
            get_object_data(m->body)->flags &= ~uint32(_object_hidden);
    initialize_game_statistics_for_new_map();
    get_game_data()->options |= _game_option_single_player_rules;
}

void scoring_pass(benchmark::State &state)
{
    set_up_scored_battle();
    for (auto _ : state)
        compute_scores();
}

// The 32nd tick's extra work: the groups rebuilt and both teams through the AI.
void groups_and_attack_ai_pass(benchmark::State &state)
{
    set_up_scored_battle();
    for (auto _ : state) {
        build_spatial_groups();
        reset_attack_ai_groups();
        add_team_to_attack_ai(0);
        add_team_to_attack_ai(1);
        update_attack_ai();
    }
    state.counters["groups"] = double(spatial_group_count());
}

BENCHMARK(update_400_idle_monsters);
BENCHMARK(scoring_pass);
BENCHMARK(groups_and_attack_ai_pass);
BENCHMARK(memcpy_monster_and_object_arrays);
BENCHMARK(dispatch_1000_commands);
BENCHMARK(memcpy_1000_commands);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (time of the first over the baseline):\n");
    reporter.print_ratio("update_400_idle_monsters", "memcpy_monster_and_object_arrays");
    reporter.print_ratio("dispatch_1000_commands", "memcpy_1000_commands");
    reporter.print_ratio("scoring_pass", "update_400_idle_monsters");
    reporter.print_ratio("groups_and_attack_ai_pass", "update_400_idle_monsters");
    benchmark::Shutdown();
    return 0;
}
