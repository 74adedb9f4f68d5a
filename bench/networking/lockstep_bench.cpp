// The lockstep's added latency: how long an order takes from being given to being
// executed (mean, 99th percentile, worst), in a network game of three network_player
// machines on the loopback against a single-player game of the same level, both paced
// by the machine's clock as the main loop paces them; and the world clock's lag
// allowance at the end of a 3000-tick game. Each benchmark runs one whole game; its
// time is the mean latency. Runs in a network namespace of its own where one can be
// made (the network game needs port 3453).
#include "bench_ratios.h"
#include "networking/own_network_namespace.h"
#include "networking/player/network_player_process.h"

#include <sys/wait.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

// 2700 ticks and the postgame's 300: 3000 ticks, 100 seconds of play.
constexpr const char *time_limit = "2700";

struct game_figures {
    std::vector<long> latencies;   // milliseconds, every machine's orders
    std::vector<int> lag_allowances;
};

game_figures play(const std::vector<std::vector<std::string>> &machines)
{
    const network_player_process::scratch_folder folder;
    std::vector<pid_t> pids;
    for (size_t i = 0; i < machines.size(); ++i) {
        std::vector<std::string> arguments = {"--time-limit", time_limit, "--real-time", "--latency", "--no-replay"};
        arguments.insert(arguments.end(), machines[i].begin(), machines[i].end());
        pids.push_back(network_player_process::start(folder.path / std::to_string(i), arguments));
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    game_figures figures;
    for (size_t i = 0; i < machines.size(); ++i) {
        const network_player_process::output out = network_player_process::read(folder.path / std::to_string(i));
        figures.latencies.insert(figures.latencies.end(), out.latencies.begin(), out.latencies.end());
        if (out.lag_allowance >= 0)
            figures.lag_allowances.push_back(out.lag_allowance);
    }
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
    enter_own_network_namespace_if_possible();
    return run_benchmarks_printing_ratios(argc, argv, {{"network_order_latency/iterations:1/manual_time",
                                                        "single_player_order_latency/iterations:1/manual_time"}});
}
