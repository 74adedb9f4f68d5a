// The lockstep's added latency: how long an order takes from being given to being
// executed (mean, 99th percentile, worst), in a network game of three network_player
// machines on the loopback against a single-player game of the same level, both paced
// by the machine's clock as the main loop paces them; and the world clock's lag
// allowance at the end of a 3000-tick game. Each benchmark runs one whole game; its
// time is the mean latency. Runs in a network namespace of its own where one can be
// made (the network game needs port 3453).
#include "bench_ratios.h"
#include "networking/netmodule/network_namespace.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 2700 ticks and the postgame's 300: 3000 ticks, 100 seconds of play.
constexpr const char *time_limit = "2700";

pid_t start_player(const fs::path &home, std::vector<std::string> arguments)
{
    fs::create_directories(home);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int log = open((home / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, 1);
    dup2(log, 2);
    std::vector<std::string> environment = {"HOME=" + home.string(), std::string("VASK2_DEMO_DATA=") + VASK_TEST_DATA_DIR,
                                            "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "PATH=/usr/bin:/bin"};
    std::vector<char *> envp;
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {VASK_NETWORK_PLAYER, "--out", (home / "out").string(), "--time-limit", time_limit,
                                      "--real-time", "--latency", "--no-replay"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    execve(VASK_NETWORK_PLAYER, argv.data(), envp.data());
    _exit(127);
}

struct game_figures {
    std::vector<long> latencies;   // milliseconds, every machine's orders
    std::vector<int> lag_allowances;
};

game_figures play(const std::vector<std::vector<std::string>> &machines)
{
    char pattern[] = "/tmp/vask2-lockstep-bench-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    std::vector<pid_t> pids;
    for (size_t i = 0; i < machines.size(); ++i)
        pids.push_back(start_player(folder / std::to_string(i), machines[i]));
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    game_figures figures;
    for (size_t i = 0; i < machines.size(); ++i) {
        std::ifstream in(folder / std::to_string(i) / "out");
        for (std::string word; in >> word;) {
            if (word == "latency") {
                long ms = 0;
                in >> ms;
                figures.latencies.push_back(ms);
            } else if (word == "lag") {
                int lag = 0;
                in >> lag;
                figures.lag_allowances.push_back(lag);
            }
            std::string rest;
            std::getline(in, rest);
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return figures;
}

void report(benchmark::State &state, game_figures figures)
{
    if (figures.latencies.empty()) {
        state.SkipWithError("no order was executed");
        return;
    }
    std::sort(figures.latencies.begin(), figures.latencies.end());
    const double mean = std::accumulate(figures.latencies.begin(), figures.latencies.end(), 0.0) /
                        double(figures.latencies.size());
    state.SetIterationTime(mean / 1000.0);
    state.counters["orders"] = double(figures.latencies.size());
    state.counters["p99_ms"] = double(figures.latencies[figures.latencies.size() * 99 / 100]);
    state.counters["worst_ms"] = double(figures.latencies.back());
    if (!figures.lag_allowances.empty())
        state.counters["lag_allowance"] =
            double(*std::max_element(figures.lag_allowances.begin(), figures.lag_allowances.end()));
}

void network_order_latency(benchmark::State &state)
{
    for (auto _ : state)
        report(state, play({{"--host", "3", "--seed", "11"}, {"--join", "--seed", "21"}, {"--join", "--seed", "31"}}));
}

void single_player_order_latency(benchmark::State &state)
{
    for (auto _ : state)
        report(state, play({{"--single", "--seed", "11"}}));
}

} // namespace

BENCHMARK(network_order_latency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(single_player_order_latency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (network_test::enter_new_network_namespace().empty() && network_test::bring_interface_up("lo"))
        std::printf("(in a network namespace of its own)\n");
    else
        std::printf("(on the machine's loopback: no network namespace could be made)\n");
    return run_benchmarks_printing_ratios(argc, argv, {{"network_order_latency/iterations:1/manual_time",
                                                        "single_player_order_latency/iterations:1/manual_time"}});
}
