// How much of a processor the running game takes: the program itself on the first level
// at 640 x 480, on the display this benchmark runs on (scripts/with-xvfb), its
// processor time measured over a stretch of wall time, first while the battle runs,
// then while the in-game menu holds it paused; and the program started without a
// level, left on its main menu. The baseline is a process that spins
// through the same stretch: each figure's ratio to it is the game's share of one core.
// Run by hand: scripts/with-xvfb build/release/bench/program/bench_cpu_share
#include "bench_ratios.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto measured_stretch = std::chrono::seconds(20);

struct game_process {
    pid_t pid = -1;
    std::string home;
    bool ready = false;
};
game_process game;

// The processor time a process has used, user and system, in seconds.
double processor_seconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

bool xdotool(const std::string &arguments)
{
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

void key(const char *name)
{
    xdotool(std::string("search --onlyvisible --name . key --window %1 ") + name);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Starts the program in a scratch home of its own, on the level given (none: its main
// menu), and waits until its window shows. False when it cannot be started.
bool spawn_game(game_process &process, const char *level)
{
    char pattern[] = "/tmp/vask2-cpu-share-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    process.home = pattern;
    process.pid = fork();
    if (process.pid == 0) {
        setenv("HOME", process.home.c_str(), 1);
        setenv("VASK2_DEMO_DATA", VASK_TEST_DATA_DIR, 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const int null_output = open("/dev/null", O_WRONLY);
        dup2(null_output, 1);
        dup2(null_output, 2);
        if (level)
            execl(VASK2_PROGRAM, VASK2_PROGRAM, "--nosound", "--windowed", "--", "-mesh", level, nullptr);
        else
            execl(VASK2_PROGRAM, VASK2_PROGRAM, "--nosound", "--windowed", nullptr);
        _exit(127);
    }
    for (int i = 0; i < 100 && !xdotool("search --onlyvisible --name ."); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return process.pid > 0;
}

// The game on the first level: its narration skipped, its tips closed, the battle on.
bool start_game()
{
    if (game.ready)
        return true;
    if (!std::getenv("DISPLAY") || !spawn_game(game, "01lv"))
        return false;
    // The narration: Return skips it; then the tips, which the level's start opens, are
    // closed by Return too (their default button), and in the running game it selects
    // the army. (Escape would open the in-game menu over the game, pausing it.)
    std::this_thread::sleep_for(std::chrono::seconds(4));
    for (int i = 0; i < 4; ++i) {
        key("Return");
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    game.ready = true;
    return true;
}

void stop(game_process &process)
{
    if (process.pid > 0) {
        kill(process.pid, SIGTERM);
        waitpid(process.pid, nullptr, 0);
        process.pid = -1;
    }
    if (!process.home.empty())
        std::system(("rm -rf '" + process.home + "'").c_str());
    process.home.clear();
    process.ready = false;
}
void stop_game() { stop(game); }

// A process's processor seconds over the measured stretch, as the benchmark's time.
void measure(benchmark::State &state, pid_t pid)
{
    for (auto _ : state) {
        const double before = processor_seconds(pid);
        std::this_thread::sleep_for(measured_stretch);
        state.SetIterationTime(processor_seconds(pid) - before);
    }
}
void measure_game(benchmark::State &state) { measure(state, game.pid); }

void running_battle(benchmark::State &state)
{
    if (!start_game()) {
        state.SkipWithError("no display (run under scripts/with-xvfb)");
        return;
    }
    measure_game(state);
}

void paused_battle(benchmark::State &state)
{
    if (!start_game()) {
        state.SkipWithError("no display (run under scripts/with-xvfb)");
        return;
    }
    // The in-game menu pauses the game.
    key("Escape");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    measure_game(state);
    key("Escape");
}

// The program without a level: its main menu, untouched once it is up.
void idle_menu(benchmark::State &state)
{
    stop_game();
    game_process menu;
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display (run under scripts/with-xvfb)");
        return;
    }
    if (!spawn_game(menu, nullptr)) {
        state.SkipWithError("the program could not be started");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(6));
    measure(state, menu.pid);
    stop(menu);
}

// A process spinning through the stretch: one whole core, as this machine gives it now.
void spinning_baseline(benchmark::State &state)
{
    for (auto _ : state) {
        const pid_t spinner = fork();
        if (spinner == 0) {
            const auto until = std::chrono::steady_clock::now() + measured_stretch + std::chrono::seconds(1);
            volatile unsigned long n = 0;
            while (std::chrono::steady_clock::now() < until)
                n = n + 1;
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double before = processor_seconds(spinner);
        std::this_thread::sleep_for(measured_stretch);
        state.SetIterationTime(processor_seconds(spinner) - before);
        waitpid(spinner, nullptr, 0);
    }
}

} // namespace

BENCHMARK(spinning_baseline)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(running_battle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(paused_battle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(idle_menu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    const int status = run_benchmarks_printing_ratios(
        argc, argv, {{"running_battle/iterations:1/manual_time", "spinning_baseline/iterations:1/manual_time"},
                     {"paused_battle/iterations:1/manual_time", "spinning_baseline/iterations:1/manual_time"},
                     {"idle_menu/iterations:1/manual_time", "spinning_baseline/iterations:1/manual_time"}});
    stop_game();
    return status;
}
