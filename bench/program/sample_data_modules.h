// What the benchmarks on the sample data start before a level: the tag database over
// the sample data in a scratch working folder (removed at exit) with the program's
// tables, and the modules every map set-up reaches, started as the program's
// start-up starts them.
#pragma once

#include "cseries/errors.h"
#include "cseries/files.h"
#include "program/program_tables.h"
#include "shell/commands.h"
#include "shell/new_game_parameters.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"
#include "support/level_modules.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace bench_support {

// The tag database and the program's tables; the log goes nowhere.
inline void start_sample_data_database(const char *name)
{
    static std::string scratch_folder;
    char pattern[] = "/tmp/vask_bench_XXXXXX";
    scratch_folder = mkdtemp(pattern);
    if (chdir(scratch_folder.c_str()) != 0)
        std::abort();
    vask::initialize_error_handling(name);
    vask::set_log_stream(std::fopen("/dev/null", "w"));
    vask::set_file_data_root(VASK_TEST_DATA_DIR);
    vask::initialize_tag_files();
    vask::create_tag_folders();
    vask::reload_plugins();
    vask::load_tag_files(nullptr, 0, vask::NONE);
    vask::allocate_game_data();
    vask::allocate_command_queues();
    vask::initialize_recording();
    vask::register_vask_tables();
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(scratch_folder, error);
    });
}

// The database, then the modules a level's set-up reaches and the hooks the program
// registers above them.
inline void start_level_modules(const char *name)
{
    start_sample_data_database(name);
    start_level_modules_once();
    vask::register_upward_hooks();
}

// One timed pass of a film's playback: the film opened and its map set up outside the
// timing, then world updates of `elapsed` ticks each at the speed until the game time
// reaches `end_time`; the pass is marked an error when the film went out of sync. The
// ticks played.
inline vask::int64 play_film_once(benchmark::State &state, vask::tag film, vask::int32 end_time,
                                  vask::int16 speed_index, vask::int16 elapsed)
{
    using namespace vask;
    state.PauseTiming();
    new_game_parameters parameters;
    if (!open_film(film, &parameters, true))
        std::abort();
    dispose_current_map();
    *get_new_game_parameters() = parameters;
    if (!initialize_vask_for_new_map(&parameters))
        std::abort();
    game_data_record &g = *get_game_data();
    state.ResumeTiming();
    while (g.game_time < end_time) {
        g.speed_index = speed_index;
        update_world(elapsed);
    }
    const int64 ticks = g.game_time;
    state.PauseTiming();
    if (g.flags & _game_out_of_sync)
        state.SkipWithError("the film went out of sync");
    dispose_current_map();
    state.ResumeTiming();
    return ticks;
}

} // namespace bench_support
