// Network games formed through the set-up's dialogs (the tests' headless network_player
// machines, --setup), played at the machine's pace for 900 ticks (30 seconds):
// - each machine's CPU share while it plays and its resident memory, and the host's
//   alone, at 8 and 16 players, against one machine playing the same level alone;
// - the start synchronisation: from the host's start to the last machine's first tick,
//   at 8 and 16 players, against a game of two;
// - a created game's delay to a browser's list: from the host's gather dialog opening
//   to a player's join dialog listing it (the browser asks every 500 ms).
// Each benchmark runs one game; its time is the figure named. Runs in a network
// namespace of its own where one can be made (the games need port 3453).
#include "bench_ratios.h"
#include "networking/own_network_namespace.h"
#include "networking/player/network_player_process.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace network_player_process;

constexpr int played_ticks = 900;

std::vector<output> play(int players)
{
    const scratch_folder folder;
    std::vector<pid_t> pids;
    for (int i = 0; i < players; ++i) {
        std::vector<std::string> arguments = {"--real-time", "--no-replay", "--seed", std::to_string(11 + 10 * i)};
        if (players == 1) {
            arguments.insert(arguments.end(), {"--single", "--time-limit", std::to_string(played_ticks - 300)});
        } else if (i == 0) {
            arguments.insert(arguments.end(), {"--setup", "--host", std::to_string(players), "--quit-at",
                                               std::to_string(played_ticks)});
        } else {
            arguments.insert(arguments.end(), {"--setup", "--join", "--name", "Rider " + std::to_string(i)});
        }
        pids.push_back(start(folder.path / std::to_string(i), arguments));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    for (pid_t pid : pids)
        ended_within(pid, deadline);
    std::vector<output> outputs;
    for (int i = 0; i < players; ++i)
        outputs.push_back(read(folder.path / std::to_string(i)));
    return outputs;
}

// Per machine: the mean CPU share while playing (the iteration's time, in per mille as
// "milliseconds") and the largest resident memory.
void machine_usage(benchmark::State &state)
{
    for (auto _ : state) {
        const std::vector<output> machines = play(int(state.range(0)));
        double share = 0;
        long resident = 0;
        int counted = 0;
        for (const output &m : machines) {
            if (m.play_wall_ms <= 0)
                continue;
            share += double(m.play_cpu_ms) / double(m.play_wall_ms);
            resident = std::max(resident, m.max_resident_kb);
            ++counted;
        }
        if (counted < int(machines.size())) {
            state.SkipWithError("a machine did not play");
            return;
        }
        state.SetIterationTime(share / counted);
        state.counters["cpu_share_percent"] = 100.0 * share / counted;
        state.counters["resident_MB"] = double(resident) / 1024.0;
        // The host alone (machine 0): it stamps and sends on every player's commands.
        state.counters["host_cpu_share_percent"] = 100.0 * double(machines[0].play_cpu_ms) / double(machines[0].play_wall_ms);
        state.counters["host_resident_MB"] = double(machines[0].max_resident_kb) / 1024.0;
    }
}

// The start synchronisation: from the host's start to the last machine's first tick.
void start_synchronization(benchmark::State &state)
{
    for (auto _ : state) {
        const std::vector<output> machines = play(int(state.range(0)));
        long last = -1;
        for (const output &m : machines)
            last = m.first_tick_ms < 0 ? last : std::max(last, m.first_tick_ms);
        if (machines[0].start_asked_ms < 0 || last < machines[0].start_asked_ms) {
            state.SkipWithError("the game did not start");
            return;
        }
        state.SetIterationTime(double(last - machines[0].start_asked_ms) / 1000.0);
    }
}

// A created game's delay to a browser's list, over the players of a game of eight.
void created_game_to_list(benchmark::State &state)
{
    for (auto _ : state) {
        const std::vector<output> machines = play(8);
        long worst = -1, sum = 0;
        int counted = 0;
        for (size_t i = 1; i < machines.size(); ++i)
            if (machines[i].listed_ms >= 0 && machines[0].gathered_ms >= 0) {
                const long delay = std::max(0L, machines[i].listed_ms - machines[0].gathered_ms);
                worst = std::max(worst, delay);
                sum += delay;
                ++counted;
            }
        if (counted == 0) {
            state.SkipWithError("no player listed the game");
            return;
        }
        state.SetIterationTime(double(sum) / counted / 1000.0);
        state.counters["worst_ms"] = double(worst);
    }
}

} // namespace

BENCHMARK(machine_usage)->Arg(1)->Arg(8)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(start_synchronization)->Arg(2)->Arg(8)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(created_game_to_list)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    enter_own_network_namespace_if_possible();
    // The players' join dialogs find the host by broadcasting to 255.255.255.255.
    network_test::add_default_route("lo");
    return run_benchmarks_printing_ratios(
        argc, argv,
        {{"machine_usage/8/iterations:1/manual_time", "machine_usage/1/iterations:1/manual_time"},
         {"machine_usage/16/iterations:1/manual_time", "machine_usage/1/iterations:1/manual_time"},
         {"start_synchronization/8/iterations:1/manual_time", "start_synchronization/2/iterations:1/manual_time"},
         {"start_synchronization/16/iterations:1/manual_time", "start_synchronization/2/iterations:1/manual_time"}});
}
