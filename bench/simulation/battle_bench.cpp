// The benchmark level's battle of 400 units (200 a side, swordsmen, bowmen and
// slingers, the local army ordered to attack across the river) run through the world
// clock with the world the program registers, one tick per update on one core.
//
// The fight window: the ticks from the first at which nine in ten of the units have
// an enemy for their target until one in ten of them has fallen, the stretch in which
// the armies fight at full strength. It is timed tick by tick at 400, 200 and 100 units
// (every second or fourth unit of each army kept) in one run, for its mean and worst
// tick and how the cost grows with the units.
//
// The twenty-minute battle: the mean tick over twenty minutes of game time, most of it
// a finished battle's survivors standing still, and its worst single tick (by the
// clock and by the thread's own time), against one tick of the same 400 units idle in
// the same run; the same battle at 200 and 100 units; and the peak resident memory of
// the process holding the battle.
#include "cseries/errors.h"
#include "cseries/files.h"
#include "program/main_loop.h"
#include "program/program_tables.h"
#include "program/sample_data_modules.h"
#include "shell/commands.h"
#include "shell/new_game_parameters.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/monsters.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"

#include "cseries/world_math.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "program/sound_hooks.h"
#include "program/world_hooks.h"
#include "render/observer.h"
#include "render/render.h"
#include "render/shading_tables.h"
#include "sound/sound_definitions.h"
#include "sound/sound_sources.h"
#include "tag_files/string_definitions.h"
#include "world/connectors.h"
#include "world/fire.h"
#include "world/lightning.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/model_animations.h"
#include "world/models.h"
#include "world/scenery.h"
#include "world/wind.h"

#include "bench_ratios.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace vask;

namespace {

void start_database()
{
    static bool started = false;
    if (!started)
        bench_support::start_level_modules("battle bench");
    started = true;
}

// Every unit of each army but one in `keep` removed, before any order.
void thin_the_armies(int16 keep)
{
    for (int16 team = 0; team < 2; ++team) {
        const std::vector<int16> units = bench_support::team_monsters(team);
        for (size_t i = 0; i < units.size(); ++i)
            if (i % size_t(keep))
                delete_monster(units[i], NONE);
    }
}

// The benchmark level with the local player leading team 0 and a computer player team
// 1, one unit in `keep` of each army left; with `attack`, team 0 sent at team 1 in
// groups of 30.
void start_battle(bool attack, int16 keep = 1)
{
    start_database();
    bench_support::set_up_large_level_battle();
    thin_the_armies(keep);
    if (attack)
        bench_support::send_army_at_army(0, 1);
}

double thread_seconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// How many of the units have an enemy for their target.
size_t units_engaged()
{
    size_t engaged = 0;
    const data_array *array = get_monster_array();
    for (int16 i = 0; i < array->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        if (m && (m->flags & _monster_has_target) && !(m->flags & _monster_target_is_location) &&
            get_monster_data(m->target))
            ++engaged;
    }
    return engaged;
}

// One tick at normal speed (an update runs one, or now and then none or two): the
// thread's own seconds and the clock's per tick.
struct tick_cost {
    double own = 0, clock = 0;
};
tick_cost run_one_tick()
{
    game_data_record &g = *get_game_data();
    g.speed_index = normal_speed_index;
    const int32 before = g.game_time;
    const auto start = std::chrono::steady_clock::now();
    const double own_start = thread_seconds();
    for (int32 guard = 0; g.game_time == before && guard < 8; ++guard)
        update_world(1);
    const double own = thread_seconds() - own_start;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int32 ran = std::max(g.game_time - before, int32(1));
    return {own / ran, seconds / ran};
}

// The fight window of the battle with one unit in `keep` of each army: the ticks
// before it are run untimed, then each of its ticks is timed by itself.
void fight_window(benchmark::State &state, int16 keep)
{
    for (auto _ : state) {
        state.PauseTiming();
        start_battle(true, keep);
        const size_t units = size_t(get_monster_array()->count);
        // Nine in ten engaged; a battle that never comes to it (a guard of two minutes)
        // has no window.
        const game_data_record &g = *get_game_data();
        const int32 give_up = g.game_time + 2 * 60 * 30;
        while (units_engaged() * 10 < units * 9 && g.game_time < give_up)
            run_one_tick();
        const int32 opened = g.game_time;
        double own = 0, worst_own = 0, worst_clock = 0;
        int64 ticks = 0;
        state.ResumeTiming();
        while (size_t(get_monster_array()->count) * 10 > units * 9 && g.game_time < give_up) {
            const tick_cost cost = run_one_tick();
            own += cost.own;
            worst_own = std::max(worst_own, cost.own);
            worst_clock = std::max(worst_clock, cost.clock);
            ++ticks;
        }
        state.PauseTiming();
        state.counters["units"] = double(units);
        state.counters["window_opens_at_tick"] = double(opened);
        state.counters["window_ticks"] = double(ticks);
        state.counters["window_mean_tick_cpu_us"] = ticks ? own / double(ticks) * 1e6 : 0;
        state.counters["window_ticks_per_second"] = own > 0 ? double(ticks) / own : 0;
        state.counters["window_worst_tick_cpu_us"] = worst_own * 1e6;
        state.counters["window_worst_tick_us"] = worst_clock * 1e6;
        dispose_current_map();
        state.ResumeTiming();
    }
}

void fight_window_of_400(benchmark::State &state) { fight_window(state, 1); }
void fight_window_of_200(benchmark::State &state) { fight_window(state, 2); }
void fight_window_of_100(benchmark::State &state) { fight_window(state, 4); }

// One world tick per iteration, each timed by itself for the worst: by the clock, and
// by the thread's own time (which leaves out what other processes took of the core on
// a busy machine).
void run_ticks(benchmark::State &state, bool attack, int16 keep = 1)
{
    start_battle(attack, keep);
    game_data_record &g = *get_game_data();
    double worst = 0, worst_own = 0;
    int64 ticks = 0;
    size_t most_projectiles = 0;
    for (auto _ : state) {
        const int32 before = g.game_time;
        const tick_cost cost = run_one_tick();
        worst = std::max(worst, cost.clock);
        worst_own = std::max(worst_own, cost.own);
        most_projectiles = std::max(most_projectiles, size_t(get_projectile_array()->count));
        ticks += std::max(g.game_time - before, int32(1));
    }
    state.counters["ticks_per_second"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
    state.counters["worst_tick_us"] = worst * 1e6;
    state.counters["worst_tick_cpu_us"] = worst_own * 1e6;
    state.counters["units_left"] = double(get_monster_array()->count);
    state.counters["most_projectiles"] = double(most_projectiles);
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_resident_MB"] = double(usage.ru_maxrss) / 1024.0;
    dispose_current_map();
}

// Twenty minutes of game time: the armies close, fight and thin out.
void battle_of_400_ticks(benchmark::State &state) { run_ticks(state, true); }
void battle_of_200_ticks(benchmark::State &state) { run_ticks(state, true, 2); }
void battle_of_100_ticks(benchmark::State &state) { run_ticks(state, true, 4); }
void idle_400_ticks(benchmark::State &state) { run_ticks(state, false); }

} // namespace

BENCHMARK(fight_window_of_400)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(fight_window_of_200)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(fight_window_of_100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(idle_400_ticks)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(battle_of_400_ticks)->Iterations(20 * 60 * 30)->Unit(benchmark::kMicrosecond);
BENCHMARK(battle_of_200_ticks)->Iterations(20 * 60 * 30)->Unit(benchmark::kMicrosecond);
BENCHMARK(battle_of_100_ticks)->Iterations(20 * 60 * 30)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return run_benchmarks_printing_ratios(argc, argv,
                                          {{"battle_of_400_ticks/iterations:36000", "idle_400_ticks/iterations:3000"},
                                           {"battle_of_400_ticks/iterations:36000", "battle_of_100_ticks/iterations:36000"},
                                           {"battle_of_200_ticks/iterations:36000", "battle_of_100_ticks/iterations:36000"}});
}
