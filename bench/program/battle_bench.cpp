// A battle on the sample data's levels with the world the program registers: the
// first level's film replayed at the fastest speed (as a multiple of real time), a
// level's load (tags and set-up) against a plain read of the tag files' bytes and
// against a plain read of the bytes of the tags the level loads, both the repeated
// load and the first load of a fresh process (this program run again for it), and
// the peak resident size with the modules set up for the main menu (no map) and for
// a battle on the large level, each measured in a process of its own.
#include "bench_ratios.h"
#include "program/sample_data_modules.h"

#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/world_math.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "program/main_loop.h"
#include "program/program_tables.h"
#include "program/sound_hooks.h"
#include "program/world_hooks.h"
#include "render/observer.h"
#include "render/render.h"
#include "render/shading_tables.h"
#include "shell/commands.h"
#include "shell/new_game_parameters.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/monsters.h"
#include "sound/sound_definitions.h"
#include "sound/sound_sources.h"
#include "tag_files/definitions.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"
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

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vask;

namespace {

constexpr int32 battle_ticks = 30 * 60 * 3;   // three minutes of game time
constexpr double real_time_ticks_per_second = 30;
constexpr tag level_one = four_cc("01lv");
constexpr tag large_level = four_cc("bm4h");

// Started once for the whole process.
void start_modules()
{
    static bool started = false;
    if (!started)
        bench_support::start_level_modules("battle bench");
    started = true;
}

// A single-player game on the level: the local player leads team 0, a computer
// player team 1.
new_game_parameters battle_parameters(tag level) { return two_army_game(_game_type_single_player, level, 0x5EED); }

std::vector<int16> army(int16 team)
{
    std::vector<int16> units;
    for (int16 i = 0; i < get_monster_array()->high_water; ++i)
        if (const monster_data *monster = get_monster_data(i); monster && monster->team == team)
            units.push_back(i);
    return units;
}

// Every unit of team 0 attacks team 1's first thirty.
void order_the_attack()
{
    const std::vector<int16> ours = army(0), theirs = army(1);
    const int16 targets = int16(std::min<size_t>(theirs.size(), maximum_command_monsters));
    const uint8 flags[2] = {};
    for (size_t i = 0; i < ours.size() && targets > 0; i += maximum_command_monsters)
        send_attack_command(NONE, flags, int16(std::min<size_t>(ours.size() - i, maximum_command_monsters)), &ours[i],
                            targets, theirs.data());
}

struct recorded_battle {
    tag film = tag(NONE);
    int32 end_time = 0;
};

const recorded_battle &level_one_battle()
{
    static const recorded_battle battle = [] {
        start_modules();
        recorded_battle b;
        new_game_parameters parameters = battle_parameters(level_one);
        *get_new_game_parameters() = parameters;
        if (!initialize_vask_for_new_map(&parameters))
            std::abort();
        order_the_attack();
        game_data_record &g = *get_game_data();
        while (g.game_time < battle_ticks && !(g.flags & _game_over)) {
            g.speed_index = number_of_speeds - 1;
            update_world(1);
        }
        b.end_time = g.game_time;
        dispose_current_map();
        b.film = get_tag_subgroup(find_working_film());
        return b;
    }();
    return battle;
}

void replay_level_one_battle_fastest(benchmark::State &state)
{
    const recorded_battle &battle = level_one_battle();
    int64 ticks = 0;
    for (auto _ : state)
        ticks += bench_support::play_film_once(state, battle.film, battle.end_time, number_of_speeds - 1, 4);
    state.counters["times_real_time"] =
        benchmark::Counter(double(ticks) / real_time_ticks_per_second, benchmark::Counter::kIsRate);
    state.counters["film_ticks"] = double(battle.end_time);
}

// The level's tags read and its modules set up, then disposed.
void load_level(benchmark::State &state, tag level)
{
    start_modules();
    for (auto _ : state) {
        new_game_parameters parameters = battle_parameters(level);
        *get_new_game_parameters() = parameters;
        if (!initialize_vask_for_new_map(&parameters))
            std::abort();
        state.PauseTiming();
        dispose_current_map();
        state.ResumeTiming();
    }
}
void load_level_one(benchmark::State &state) { load_level(state, level_one); }
void load_large_level(benchmark::State &state) { load_level(state, large_level); }

// The processor time of this thread, user and system (the first touch of fresh memory
// is system time), in nanoseconds.
int64 thread_nanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

constexpr const char *first_load_argument = "--first-load-of";

// In the process run for it: the modules started, then the level's first load timed.
// Prints the nanoseconds it took.
int first_load_in_this_process(const char *level_name)
{
    start_modules();
    const tag level = level_name[0] == '1' ? level_one : large_level;
    new_game_parameters parameters = battle_parameters(level);
    *get_new_game_parameters() = parameters;
    rusage before, after;
    getrusage(RUSAGE_THREAD, &before);
    const int64 start = thread_nanoseconds();
    if (!initialize_vask_for_new_map(&parameters))
        return 1;
    const int64 took = thread_nanoseconds() - start;
    getrusage(RUSAGE_THREAD, &after);
    std::printf("%lld\n", static_cast<long long>(took));
    // The load's page faults, for a reader who asks where a first load's time goes.
    std::fprintf(stderr, "first load: %ld page faults\n", after.ru_minflt - before.ru_minflt);
    return 0;
}

// A level's first load in a fresh process: this program run again with the level's
// name, its processor time for the load as the iteration's time.
void first_load(benchmark::State &state, const char *level_name)
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        state.SkipWithError("cannot find this program");
        return;
    }
    self[length] = 0;
    const std::string command = std::string("'") + self + "' " + first_load_argument + " " + level_name;
    for (auto _ : state) {
        FILE *child = popen(command.c_str(), "r");
        long long nanoseconds = -1;
        if (!child || std::fscanf(child, "%lld", &nanoseconds) != 1 || pclose(child) != 0 || nanoseconds < 0) {
            state.SkipWithError("the fresh process did not load the level");
            return;
        }
        state.SetIterationTime(double(nanoseconds) / 1e9);
    }
}
void first_load_level_one(benchmark::State &state) { first_load(state, "1"); }
void first_load_large_level(benchmark::State &state) { first_load(state, "large"); }

// The bytes a level needs: each tag its load leaves in a definition group, read whole
// from its file (a read of the file at the tag's place).
struct needed_bytes {
    std::vector<std::string> files;
    std::vector<std::vector<std::pair<int64, int64>>> ranges;   // offset, size, per file
    int64 total = 0;
};

needed_bytes bytes_the_level_needs(tag level)
{
    start_modules();
    new_game_parameters parameters = battle_parameters(level);
    *get_new_game_parameters() = parameters;
    if (!initialize_vask_for_new_map(&parameters))
        std::abort();
    needed_bytes needed;
    for (int16 g = 0; g < count_definition_groups(); ++g) {
        const definition_group *group = get_definition_group(g);
        for (int16 i = 0; i < group->count; ++i) {
            const tag_header *header = get_tag_header_in_effect(get_definition_tag(group, i));
            tag_file_record *file = header ? get_tag_file_record(header->owner_file) : nullptr;
            if (!file || header->data_size <= 0)
                continue;
            char path[maximum_path_length + 1];
            file_spec_get_path(&file->spec, file_part_whole, path);
            size_t f = 0;
            while (f < needed.files.size() && needed.files[f] != path)
                ++f;
            if (f == needed.files.size()) {
                needed.files.push_back(path);
                needed.ranges.emplace_back();
            }
            needed.ranges[f].push_back({header->data_offset, header->data_size});
            needed.total += header->data_size;
        }
    }
    dispose_current_map();
    return needed;
}

void read_needed_bytes(benchmark::State &state, tag level)
{
    const needed_bytes needed = bytes_the_level_needs(level);
    std::vector<char> buffer;
    for (auto _ : state) {
        for (size_t f = 0; f < needed.files.size(); ++f) {
            const int descriptor = open(needed.files[f].c_str(), O_RDONLY);
            for (const auto &[offset, size] : needed.ranges[f]) {
                buffer.resize(size_t(size));
                if (pread(descriptor, buffer.data(), size_t(size), offset) != size)
                    std::abort();
            }
            close(descriptor);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * needed.total);
    state.SetLabel(std::to_string(needed.total) + " bytes");
}
void read_level_one_bytes(benchmark::State &state) { read_needed_bytes(state, level_one); }
void read_large_level_bytes(benchmark::State &state) { read_needed_bytes(state, large_level); }

// The baseline: every byte of the sample data's tag files read into memory.
void read_tag_file_bytes(benchmark::State &state)
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(std::string(VASK_TEST_DATA_DIR) + "/tags"))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    std::vector<char> buffer;
    int64 bytes = 0;
    for (auto _ : state) {
        for (const std::string &file : files) {
            std::ifstream in(file, std::ios::binary);
            in.seekg(0, std::ios::end);
            buffer.resize(size_t(in.tellg()));
            in.seekg(0);
            in.read(buffer.data(), std::streamsize(buffer.size()));
            bytes += int64(buffer.size());
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(bytes);
}

// The peak resident size (kB) of a process of its own that sets up the modules and
// then runs the step.
long peak_resident_kb_after(void (*step)())
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        start_modules();
        step();
        long peak = -1;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                peak = std::strtol(line.c_str() + 6, nullptr, 10);
        if (write(pipe_ends[1], &peak, sizeof peak) != sizeof peak)
            _exit(1);
        _exit(0);
    }
    close(pipe_ends[1]);
    long peak = -1;
    if (read(pipe_ends[0], &peak, sizeof peak) != sizeof peak)
        peak = -1;
    close(pipe_ends[0]);
    waitpid(child, nullptr, 0);
    return peak;
}

void main_menu_modules()
{
    if (!initialize_vask_for_new_map(nullptr))
        std::abort();
}

void large_battle()
{
    new_game_parameters parameters = battle_parameters(large_level);
    *get_new_game_parameters() = parameters;
    if (!initialize_vask_for_new_map(&parameters))
        std::abort();
    order_the_attack();
    game_data_record &g = *get_game_data();
    while (g.game_time < 30 * 60) {
        g.speed_index = number_of_speeds - 1;
        update_world(1);
    }
}

void peak_resident_memory(benchmark::State &state)
{
    long menu = 0, battle = 0;
    for (auto _ : state) {
        menu = peak_resident_kb_after(main_menu_modules);
        battle = peak_resident_kb_after(large_battle);
    }
    state.counters["main_menu_MB"] = double(menu) / 1024;
    state.counters["large_battle_MB"] = double(battle) / 1024;
}

} // namespace

BENCHMARK(replay_level_one_battle_fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(load_level_one)->Unit(benchmark::kMillisecond);
BENCHMARK(load_large_level)->Unit(benchmark::kMillisecond);
BENCHMARK(first_load_level_one)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(first_load_large_level)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(read_tag_file_bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(read_level_one_bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(read_large_level_bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(peak_resident_memory)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], first_load_argument) == 0)
        return first_load_in_this_process(argv[2]);
    return run_benchmarks_printing_ratios(
        argc, argv,
        {{"load_level_one", "read_tag_file_bytes"},
         {"load_large_level", "read_tag_file_bytes"},
         {"load_level_one", "read_level_one_bytes"},
         {"load_large_level", "read_large_level_bytes"},
         {"first_load_level_one/iterations:5/manual_time", "read_level_one_bytes"},
         {"first_load_large_level/iterations:5/manual_time", "read_large_level_bytes"}});
}
