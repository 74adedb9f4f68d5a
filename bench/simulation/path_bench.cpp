// Path search: a full 1024-node search through a maze with the search's own heap
// against the same search over std::priority_queue (same route); and 400 units ordered
// across a 160 x 160 map at once, tick by tick, with the per-tick search budget and
// without, against the tick of the same units standing idle.
#include "tag_files/definitions.h"
#include "cseries/errors.h"
#include "cseries/world_math.h"
#include "shell/commands.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/movement_orders.h"
#include "simulation/objects.h"
#include "simulation/path.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/unit_definitions.h"

#include "bench_ratios.h"
#include "support/two_team_world.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vask;

namespace {

constexpr int16 map_size = 160;
constexpr uint16 wall = 0xFF;

std::vector<uint16> cells(size_t(map_size) * map_size, uint16(0x66));
using two_team_world::markers;

uint16 &cell(int32 x, int32 y) { return cells[size_t(y) * map_size + size_t(x)]; }

// Walls across the map every 6 columns with gaps at alternate ends: a search from the
// west to the east runs out of its 1024 nodes in the maze.
void build_maze()
{
    for (int32 x = 20; x < 140; x += 6)
        for (int32 y = 0; y < map_size; ++y)
            if ((((x - 20) / 6) % 2 == 0) ? y < map_size - 4 : y > 3)
                cell(x, y) = wall;
}

void set_up_world()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    two_team_world::start("path bench", map_size);
    build_maze();
    get_simulation_world_hooks().cell_flags = [](int32 x, int32 y) {
        return x < 0 || y < 0 || x >= map_size || y >= map_size ? uint16(0) : cell(x, y);
    };
    two_team_world::new_map_with_two_teams();
    monster_definition monster = two_team_world::plain_monster();
    monster.maximum_energy = 0;
    monster.flags = 0x1;   // glides: moves every tick
    monster.speed = 48;
    monster.turning_rate = 4096;
    monster.impassable_terrain = 1u << 15;
    for (uint8 &f : monster.terrain_speed_factors)
        f = 255;
    two_team_world::add_unit_for_both_teams(monster);
}

// 400 units at the west edge, 200 a team, standing idle.
void place_army()
{
    set_up_world();
    initialize_objects_for_new_map();
    initialize_monsters_for_new_map();
    markers.assign(size_t(maximum_monsters), marker_data{});
    for (int16 i = 0; i < maximum_monsters; ++i) {
        marker_data &marker = markers[size_t(i)];
        marker.palette_index = int16(i & 1);
        marker.identifier = int16(i + 1);
        marker.position = {4 * 512 + 600 * (i % 20), 8 * 512 + 700 * (i / 20), 0};
        marker.instance = NONE;
        new_monster(&marker);
        if (monster_data *m = get_monster_data(marker.instance)) {
            m->speed = 48;
            get_object_data(m->body)->flags &= ~uint32(_object_hidden);
        }
    }
    get_game_data()->game_time = 0;
}

// Every unit ordered to the east side of the maze, in orders of 30 as players send them.
void order_army_across()
{
    int16 group[maximum_command_monsters];
    for (int16 first = 0; first < maximum_monsters; first += maximum_command_monsters) {
        int16 n = 0;
        for (int16 i = first; i < maximum_monsters && n < maximum_command_monsters; ++i)
            if (get_monster_data(i))
                group[n++] = i;
        const world_point2d goal = {150 * 512, 40 * 512 + 20 * first};
        uint8 data[8] = {};
        send_movement_command(-2, data, n, group, 1, &goal);
    }
}

int16 search_once(bool standard)
{
    path_request r = {};
    r.impassable_terrain = 1u << 15;
    r.start = {5 * 512 + 256, 80 * 512 + 256};
    r.goal = {150 * 512 + 256, 80 * 512 + 256};
    r.start_cell[0] = 5, r.start_cell[1] = 80, r.goal_cell[0] = 150, r.goal_cell[1] = 80;
    return standard ? find_path_with_standard_queue(NONE, &r) : find_path(NONE, &r);
}

void full_search_own_heap(benchmark::State &state)
{
    set_up_world();
    for (auto _ : state)
        benchmark::DoNotOptimize(search_once(false));
}

void full_search_priority_queue(benchmark::State &state)
{
    set_up_world();
    for (auto _ : state)
        benchmark::DoNotOptimize(search_once(true));
}

// Ticks after the order, each timed alone; the worst goes into a counter.
void march(benchmark::State &state, bool ordered, int32 budget)
{
    set_path_search_budget(budget);
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        place_army();
        if (ordered)
            order_army_across();
        state.ResumeTiming();
        for (int32 t = 0; t < 64; ++t) {
            const auto start = std::chrono::steady_clock::now();
            update_monsters();
            ++get_game_data()->game_time;
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            worst = std::max(worst, took.count());
        }
    }
    state.counters["worst_tick_ms"] = worst;
    state.counters["ticks_per_second"] = benchmark::Counter(64, benchmark::Counter::kIsIterationInvariantRate);
    set_path_search_budget(path_nodes_per_tick);
}

void march_400_with_budget(benchmark::State &state) { march(state, true, path_nodes_per_tick); }
void march_400_without_budget(benchmark::State &state) { march(state, true, 0x7FFFFFFF); }
void idle_400_for_64_ticks(benchmark::State &state) { march(state, false, path_nodes_per_tick); }

BENCHMARK(full_search_own_heap);
BENCHMARK(full_search_priority_queue);
BENCHMARK(march_400_with_budget)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(march_400_without_budget)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(idle_400_for_64_ticks)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    set_up_world();
    // Both open lists must find the same route for the comparison to mean anything.
    int8 a[maximum_path_nodes], b[maximum_path_nodes];
    const int16 na = get_path_route(search_once(false), a, maximum_path_nodes);
    const int16 nb = get_path_route(search_once(true), b, maximum_path_nodes);
    if (na != nb || std::memcmp(a, b, size_t(na)) != 0) {
        std::fprintf(stderr, "the two open lists found different routes\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (time of the first over the baseline):\n");
    reporter.print_ratio("full_search_own_heap", "full_search_priority_queue");
    reporter.print_ratio("march_400_with_budget/iterations:5", "idle_400_for_64_ticks/iterations:5");
    reporter.print_ratio("march_400_without_budget/iterations:5", "idle_400_for_64_ticks/iterations:5");
    benchmark::Shutdown();
    return 0;
}
