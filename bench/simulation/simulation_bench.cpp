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
#include "support/two_team_world.h"
#include "simulation/attack_ai.h"
#include "simulation/game_statistics.h"
#include "simulation/scoring.h"
#include "simulation/spatial_groups.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace vask;

namespace {

using two_team_world::markers;

// A 64 x 64 map with two teams of 200 idle units.
void set_up_battle()
{
    // The library may call a benchmark function several times while it settles the iteration
    // count, and several benchmarks share this battle. The flag keeps the world and its units from
    // being made twice; the state one run leaves behind is what the next one starts from.
    static bool done = false;
    if (done)
        return;
    done = true;
    two_team_world::start("simulation bench", 64);
    two_team_world::new_map_with_two_teams();
    monster_definition monster = two_team_world::plain_monster();
    monster.energy_regeneration = 1;
    two_team_world::add_unit_for_both_teams(monster);
    markers.resize(maximum_monsters);
    for (int16 i = 0; i < maximum_monsters; ++i) {
        marker_data &marker = markers[size_t(i)];
        // Even markers take palette entry 0 and odd ones entry 1, which splits the units evenly
        // between the two teams.
        marker.palette_index = int16(i & 1);
        marker.identifier = int16(i + 1);
        // The teams stand in two lines, at y 4000 and y 24000. Unit 0 is at x 2000 and unit 2, the
        // next of its team, at x 2240.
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
        // Nothing else in this loop moves the clock, so it is advanced by hand; otherwise every
        // update would run at the same game time.
        ++g.game_time;
    }
    state.counters["monsters"] = double(get_monster_array()->count);
}

void memcpy_monster_and_object_arrays(benchmark::State &state)
{
    set_up_battle();
    // Both arrays are copied at full capacity, whatever number of slots is in use, so the
    // baseline's size is fixed.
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
    // The battle has to exist first, because the groups below name its units by index.
    set_up_battle();
    std::vector<std::vector<uint8>> commands;
    uint8 buffer[command_buffer_size];
    for (int32 i = 0; i < 1000; ++i) {
        int16 group[10];
        for (int16 k = 0; k < 10; ++k)
            group[k] = int16((i * 10 + k * 2) % maximum_monsters);
        uint8 data[16] = {};
        const world_point2d point = {3000 + i, 9000};
        // With the queues emptied before each send, the command taken off below is the one just
        // sent.
        reset_command_queues();
        // The three kinds take turns, giving 334 movements, 333 attacks and 333 general orders.
        if (i % 3 == 0)
            send_movement_command(NONE, data, 10, group, 1, &point);
        else if (i % 3 == 1)
            send_attack_command(NONE, data, 10, group, 1, group);
        else
            send_general_order_command(NONE, data, 10, group);
        const void *command = dequeue_outgoing_command();
        const uint8 *p = static_cast<const uint8 *>(command);
        // The bytes are copied out because the next turn resets the queues that hold them.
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
            // Decoding is part of the measured time. The decoded type picks the handler from the
            // table, and a command that fails to decode is passed over.
            decoded_command d;
            if (decode_command(c.data(), &d))
                get_command_handlers()[d.type].handler(NONE, &d);
        }
    }
}

void memcpy_1000_commands(benchmark::State &state)
{
    const std::vector<std::vector<uint8>> commands = typical_commands();
    // One buffer serves every copy, so it has the size of the largest command buffer.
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
    // This goes before the flag test and has its own flag, so the battle is there whichever
    // benchmark runs first.
    set_up_battle();
    static bool done = false;
    if (done)
        return;
    done = true;
    // A slot without a monster gives null and is skipped. Clearing the hidden flag changes the
    // shared battle for every benchmark that runs afterwards.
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
        // The order counts: the spatial groups are fresh before the AI runs, and the AI's groups
        // are reset before both teams are added, so that one update covers this pass's teams
        // alone.
        build_spatial_groups();
        reset_attack_ai_groups();
        add_team_to_attack_ai(0);
        add_team_to_attack_ai(1);
        update_attack_ai();
    }
    state.counters["groups"] = double(spatial_group_count());
}

// Benchmarks run in the order registered here. The idle update comes first, before units are
// unhidden for scoring and before dispatched commands give them orders.
BENCHMARK(update_400_idle_monsters);
BENCHMARK(scoring_pass);
BENCHMARK(groups_and_attack_ai_pass);
BENCHMARK(memcpy_monster_and_object_arrays);
BENCHMARK(dispatch_1000_commands);
BENCHMARK(memcpy_1000_commands);

} // namespace

int main(int argc, char **argv)
{
    // The names must match the registered functions. The last two pairs use the idle update as
    // their baseline, so they read as multiples of a plain monster update.
    return run_benchmarks_printing_ratios(argc, argv,
                                          {{"update_400_idle_monsters", "memcpy_monster_and_object_arrays"},
                                           {"dispatch_1000_commands", "memcpy_1000_commands"},
                                           {"scoring_pass", "update_400_idle_monsters"},
                                           {"groups_and_attack_ai_pass", "update_400_idle_monsters"}});
}
