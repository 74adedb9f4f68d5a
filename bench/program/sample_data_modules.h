// What the benchmarks on the sample data start before a level: the tag database over
// the sample data in a scratch working folder (removed at exit) with the program's
// tables, and the modules every map set-up reaches, started as the program's
// start-up starts them.
#pragma once

#include "cseries/errors.h"
#include "cseries/files.h"
#include "program/main_loop.h"
#include "program/program_tables.h"
#include "shell/commands.h"
#include "shell/new_game_parameters.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/monsters.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"
#include "support/level_modules.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

// A team's monsters, in index order.
inline std::vector<vask::int16> team_monsters(vask::int16 team)
{
    std::vector<vask::int16> monsters;
    for (vask::int16 i = 0; i < vask::get_monster_array()->high_water; ++i)
        if (const vask::monster_data *m = vask::get_monster_data(i); m && m->team == team)
            monsters.push_back(i);
    return monsters;
}

// Every unit of one army sent at the other's, in groups of 30, each group at 30 of them.
inline void send_army_at_army(vask::int16 attackers, vask::int16 defenders)
{
    using namespace vask;
    const std::vector<int16> ours = team_monsters(attackers), theirs = team_monsters(defenders);
    const uint8 flags[2] = {};
    for (size_t first = 0; first < ours.size() && !theirs.empty(); first += maximum_command_monsters) {
        const int16 count = int16(std::min(ours.size() - first, size_t(maximum_command_monsters)));
        int16 targets[maximum_command_monsters];
        for (int16 k = 0; k < maximum_command_monsters; ++k)
            targets[k] = theirs[(first + size_t(k)) % theirs.size()];
        send_attack_command(NONE, flags, count, &ours[first], maximum_command_monsters, targets);
    }
}

// The benchmark level set up from New Game's parameters (the local player leading
// team 0, a computer player team 1, 400 units), run on past its pregame, when orders
// are taken.
inline void set_up_large_level_battle()
{
    using namespace vask;
    dispose_current_map();
    new_game_parameters parameters = two_army_game(_game_type_single_player, four_cc("bm4h"), 0x4004);
    *get_new_game_parameters() = parameters;
    if (!initialize_vask_for_new_map(&parameters) || get_monster_array()->count != 400)
        std::abort();
    game_data_record &g = *get_game_data();
    for (int32 update = 0; g.phase == _phase_pregame && update < 100000; ++update) {
        g.speed_index = number_of_speeds - 1;
        update_world(1);
    }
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
