// Film playback: a long recorded game (half an hour of game time driven by a script
// of player commands) played back through the world clock with the world the program
// registers (the stand-ins until the simulation exists), at the fastest game speed.
// The figure is ticks per second, and that as a multiple of real time (30 ticks/s).
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/slot_pool.h"
#include "program/sample_data_modules.h"
#include "shell/commands.h"
#include "program/program_tables.h"
#include "program/main_loop.h"
#include "shell/new_game_parameters.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace vask;

namespace {

constexpr int32 recorded_ticks = 30 * 60 * 30;
constexpr int32 real_time_ticks_per_second = 30;

struct recorded_film {
    tag subgroup = tag(NONE);
    int32 end_time = 0;
    int64 commands = 0;
};

void start_database() { bench_support::start_level_modules("film bench"); }

// A player who gives an order every few ticks, sometimes a burst of them.
recorded_film record_long_game()
{
    recorded_film film;
    new_game_parameters parameters;
    set_default_new_game_parameters(&parameters, _game_type_single_player, four_cc("01lv"));
    parameters.time_limit = 0;
    parameters.player_count = 1;
    parameters.local_player_index = 0;
    *get_new_game_parameters() = parameters;
    if (!initialize_vask_for_new_map(&parameters))
        std::abort();
    uint32 script = 12345;
    game_data_record &g = *get_game_data();
    for (int32 update = 0; g.game_time < recorded_ticks; ++update) {
        script = script * 1103515245u + 12345u;
        const int32 count = (script >> 16) % 3 == 0 ? int32(1 + (script >> 20) % 3) : (update % 97 == 50 ? 12 : 0);
        for (int32 i = 0; i < count; ++i) {
            std::vector<uint8> command(size_t(command_header_size + (script >> 8) % 120 + 4 * i));
            command_cursor cursor;
            start_command(&cursor, command.data(), int32(command.size()), int16(2 + (i + update) % 15));
            const std::vector<uint8> payload(command.size() - command_header_size, uint8(update));
            append_command_data(&cursor, int32(payload.size()), payload.data());
            film.commands += enqueue_outgoing_command(command.data());
        }
        update_world(1);
    }
    film.end_time = g.game_time;
    dispose_current_map();
    film.subgroup = get_tag_subgroup(find_working_film());
    return film;
}

const recorded_film &long_film()
{
    static const recorded_film film = [] {
        start_database();
        return record_long_game();
    }();
    return film;
}

void play_back(benchmark::State &state, int16 speed_index, int16 elapsed_per_pass)
{
    const recorded_film &film = long_film();
    int64 ticks = 0;
    for (auto _ : state)
        ticks += bench_support::play_film_once(state, film.subgroup, film.end_time, speed_index, elapsed_per_pass);
    state.counters["ticks_per_second"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
    state.counters["times_real_time"] =
        benchmark::Counter(double(ticks) / real_time_ticks_per_second, benchmark::Counter::kIsRate);
    state.counters["film_ticks"] = double(film.end_time);
    state.counters["film_commands"] = double(film.commands);
}

// As fast as the main loop could go: the fastest speed, 64 ticks per world update.
void playback_fastest_speed(benchmark::State &state) { play_back(state, number_of_speeds - 1, 4); }
// At normal speed one tick per update: the world clock's cost per pass dominates.
void playback_normal_speed(benchmark::State &state) { play_back(state, normal_speed_index, 1); }

} // namespace

BENCHMARK(playback_fastest_speed)->Unit(benchmark::kMillisecond);
BENCHMARK(playback_normal_speed)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
