// Network games formed as players form them: network_player machines in a network
// namespace of the test's own, each with its own HOME, go through the program's set-up
// (game state 7) with its dialogs answered by a script; the players find the host's
// game in the join dialog's LAN list. Eight gather, form two teams (one locked), get
// ready, start, play to the time limit in step, pass the post-game dialog to the next
// map and play its first 300 ticks in step. A table of gatherings that end otherwise:
// a captain of three leaving, a start reaching a player not ready, the host leaving.
// The eight play the whole 10,800 ticks beside two busy processes; sixteen machines
// gathering and playing 600 ticks are run by hand (scripts/soak). A game whose machines have not all ended
// by its deadline fails with where each stood (game state, dialog, gathering, tick);
// what a machine wrote is read to its last whole line.
#include "networking/netmodule/network_namespace.h"
#include "networking/player/network_player_process.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace network_test;
using namespace network_player_process;

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VASK_SETUP_GAMES_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VASK_SETUP_GAMES_UNDER_ASAN 1
#endif

// The time limit of the first game, the whole 10,800 ticks, unless VASK_SETUP_GAME_TICKS
// gives another.
constexpr int check_time_limit = 10800;
// Busy processes beside the machines while they play, unless VASK_SETUP_BUSY gives
// another number: a loaded machine starves some players while the host's clock runs.
constexpr int check_busy_processes = 2;

// Processes that only spin, for as long as the record lives (ended by process id).
struct busy_processes {
    std::vector<pid_t> pids;
    explicit busy_processes(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                std::atomic<unsigned> spin{0};
                for (;;)
                    spin.fetch_add(1, std::memory_order_relaxed);
            }
            if (pid > 0)
                pids.push_back(pid);
        }
    }
    ~busy_processes()
    {
        for (const pid_t pid : pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    busy_processes(const busy_processes &) = delete;
    busy_processes &operator=(const busy_processes &) = delete;
};

int busy_process_count()
{
    const char *given = std::getenv("VASK_SETUP_BUSY");
    return given && *given ? std::max(0, std::atoi(given)) : check_busy_processes;
}
// The host quits the second map at this tick, past the 300 compared.
constexpr int next_map_ticks = 300;
constexpr int next_map_quit = next_map_ticks + 30;

struct machine {
    std::string name;
    std::vector<std::string> arguments;
    pid_t pid = -1;
};

machine host(int players, std::vector<std::string> more = {})
{
    machine m{"host", {"--setup", "--host", std::to_string(players), "--seed", "11", "--name", "Ysolde"}};
    m.arguments.insert(m.arguments.end(), more.begin(), more.end());
    return m;
}

machine player(const std::string &name, int seed, std::vector<std::string> more = {})
{
    machine m{name, {"--setup", "--join", "--seed", std::to_string(seed), "--name", name}};
    m.arguments.insert(m.arguments.end(), more.begin(), more.end());
    return m;
}

// Runs the machines until all have ended and reads what each wrote. Every machine starts
// at once: the players' join dialogs list the host's game once it is created. Machines
// still running at the deadline fail the test with where every machine stood, and are
// killed.
std::vector<output> run_machines(const scratch_folder &folder, std::vector<machine> machines, int seconds)
{
    for (machine &m : machines) {
        std::vector<std::string> arguments = {"--clock-rate", std::to_string(clock_rate), "--no-replay"};
        arguments.insert(arguments.end(), m.arguments.begin(), m.arguments.end());
        m.pid = start(folder.path / m.name, arguments);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<int> statuses(machines.size(), -1);
    std::vector<bool> ended(machines.size(), false);
    for (size_t running = machines.size(); running > 0 && std::chrono::steady_clock::now() < deadline;) {
        for (size_t i = 0; i < machines.size(); ++i)
            if (!ended[i] && waitpid(machines[i].pid, &statuses[i], WNOHANG) == machines[i].pid) {
                ended[i] = true;
                --running;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (std::count(ended.begin(), ended.end(), false) > 0) {
        std::string report;
        for (size_t i = 0; i < machines.size(); ++i) {
            report += "\n  " + machines[i].name + ": ";
            if (!ended[i])
                report += "still running";
            else if (WIFEXITED(statuses[i]))
                report += "exited " + std::to_string(WEXITSTATUS(statuses[i]));
            else
                report += "ended by signal " + std::to_string(WTERMSIG(statuses[i]));
            report += "; " + where_it_stood(folder.path / machines[i].name);
        }
        ADD_FAILURE() << "machines still running after " << seconds << " s; where each stood:" << report;
        for (size_t i = 0; i < machines.size(); ++i)
            if (!ended[i]) {
                kill(machines[i].pid, SIGKILL);
                waitpid(machines[i].pid, &statuses[i], 0);
            }
    }
    std::vector<output> outputs;
    for (const machine &m : machines)
        outputs.push_back(read(folder.path / m.name));
    return outputs;
}

// Every machine wrote the state of every tick up to `ticks` (of the first game, or of
// the next map's), and all agree on each.
void expect_in_step(const std::vector<output> &machines, int ticks, bool next_map = false)
{
    for (size_t i = 0; i < machines.size(); ++i) {
        const auto &states = next_map ? machines[i].next_states : machines[i].states;
        for (int tick = 0; tick < ticks; ++tick)
            if (!states.count(tick)) {
                ADD_FAILURE() << "machine " << i << " wrote no state for tick " << tick << (next_map ? " of the next map" : "");
                break;
            }
        EXPECT_EQ(machines[i].out_of_sync, 0) << "machine " << i;
    }
    for (size_t i = 1; i < machines.size(); ++i)
        EXPECT_EQ(first_differing_tick(machines[0], machines[i], next_map), -1) << "machines 0 and " << i << " part";
}

int first_game_time_limit()
{
    const char *given = std::getenv("VASK_SETUP_GAME_TICKS");
    return given && std::atoi(given) > 0 ? std::atoi(given) : check_time_limit;
}

TEST(setup_games_program, EightPlayersGatherFormTeamsAndPlayTwoMapsInStep)
{
#ifdef VASK_SETUP_GAMES_UNDER_ASAN
    GTEST_SKIP() << "eight machines of the sanitizer build play the shorter games only";
#endif
    const int time_limit = first_game_time_limit();
    // A deadline for the machines that grows with the game (alone, the 10,800 ticks take
    // about twenty seconds), and the namespace's past it: both end before ctest's time-out,
    // so a game that does not end says where each machine stood.
    const int seconds = 90 + time_limit / 40;
    RUN_IN_NETWORK_NAMESPACE(
        [time_limit, seconds] {
            // By hand (scripts/soak), VASK_SETUP_KEEP names a folder that keeps every
            // machine's output, state trace and film for the comparison of a parting.
            const char *keep = std::getenv("VASK_SETUP_KEEP");
            std::unique_ptr<scratch_folder> kept_folder =
                keep && *keep ? std::make_unique<scratch_folder>(keep) : std::make_unique<scratch_folder>();
            const scratch_folder &folder = *kept_folder;
            const busy_processes busy(busy_process_count());
            // Team Rider 1 of three, locked; team Rider 4 of two; the host and two
            // players without a team. Everybody stays in the post-game dialog for the
            // next map.
            std::vector<machine> machines = {
                host(8, {"--time-limit", std::to_string(time_limit), "--quit-at", std::to_string(next_map_quit)}),
                player("Rider 1", 21, {"--lead", "3", "--lock"}), player("Rider 2", 31, {"--follow", "Rider 1"}),
                player("Rider 3", 41, {"--follow", "Rider 1"}), player("Rider 4", 51, {"--lead", "2"}),
                player("Rider 5", 61, {"--follow", "Rider 4"}), player("Rider 6", 71), player("Rider 7", 81)};
            for (machine &m : machines) {
                m.arguments.push_back("--next-game");
                if (folder.kept)
                    m.arguments.insert(m.arguments.end(), {"--trace", (folder.path / m.name / "trace").string(), "--film",
                                                           (folder.path / m.name / "film").string(), "--parted-dump",
                                                           (folder.path / m.name / "parted.dump").string()});
            }
            // By hand (scripts/soak --plant-parting T): one player's world parts after
            // tick T, to show what the soak's report of a parting holds. The host drops
            // it; the others play on, to the next map, without it.
            const char *plant = std::getenv("VASK_SETUP_PLANT_PARTING");
            const int plant_tick = plant ? std::atoi(plant) : 0;
            const size_t planted = 6;
            if (plant_tick > 0)
                machines[planted].arguments.insert(machines[planted].arguments.end(), {"--plant-parting", plant});
            const std::vector<output> out = run_machines(folder, machines, seconds);
            ASSERT_EQ(out.size(), 8u);
            std::vector<output> in_step;
            for (size_t i = 0; i < out.size(); ++i) {
                EXPECT_EQ(out[i].formed, 8) << "machine " << i;
                EXPECT_TRUE(out[i].done) << "machine " << i;
                if (plant_tick > 0 && i == planted) {
                    EXPECT_EQ(out[i].out_of_sync, 1) << "the planted machine";
                    EXPECT_EQ(first_differing_tick(out[0], out[i]), plant_tick + 1) << "the planted machine";
                    continue;
                }
                EXPECT_GE(out[i].end, time_limit) << "machine " << i;
                EXPECT_TRUE(out[i].next_game) << "machine " << i;
                in_step.push_back(out[i]);
            }
            // Teams as formed in the gathering, on every machine's entries.
            EXPECT_EQ(out[0].team_captain, -1);
            for (size_t i : {1, 2, 3})
                EXPECT_EQ(out[i].team_captain, out[1].team_player) << "machine " << i;
            EXPECT_EQ(out[1].team_closed, 1);
            for (size_t i : {4, 5})
                EXPECT_EQ(out[i].team_captain, out[4].team_player) << "machine " << i;
            EXPECT_EQ(out[4].team_closed, 0);
            for (size_t i : {6, 7})
                EXPECT_EQ(out[i].team_captain, -1) << "machine " << i;
            expect_in_step(in_step, time_limit);
            expect_in_step(in_step, next_map_ticks, true);
        },
        seconds + 30);
}

// Play Again from the post-game dialog starts the next game on a clock of its own: a
// game of the shortest time limit, one minute, runs its whole minute again after the
// first, to the same tick on both machines, and is not over early.
constexpr int one_minute = 1800;

TEST(setup_games_program, TheGamePlayedAgainRunsItsWholeTimeLimit)
{
    RUN_IN_NETWORK_NAMESPACE(
        [] {
            scratch_folder folder;
            std::vector<machine> machines = {host(2, {"--time-limit", std::to_string(one_minute)}),
                                             player("Rider 1", 21)};
            for (machine &m : machines)
                m.arguments.push_back("--next-game");
            // The next game runs at the machine's own clock: its minute takes a minute.
            const std::vector<output> out = run_machines(folder, machines, 200);
            ASSERT_EQ(out.size(), 2u);
            for (size_t i = 0; i < out.size(); ++i) {
                EXPECT_TRUE(out[i].next_game) << "machine " << i;
                EXPECT_EQ(out[i].postgame_end_kind, 0) << "machine " << i;
                EXPECT_GE(out[i].postgame_time, one_minute) << "machine " << i << ", the first game";
            }
            // The host's next game ends at its time limit; its player, whose post-game
            // dialog the host may close before it shows, ran every tick of it in step.
            EXPECT_EQ(out[0].next_postgame_end_kind, 0);
            EXPECT_GE(out[0].next_postgame_time, one_minute);
            if (out[1].next_postgame_time >= 0) {
                EXPECT_EQ(out[1].next_postgame_time, out[0].next_postgame_time);
            }
            expect_in_step(out, one_minute);
            expect_in_step(out, one_minute, true);
        },
        240);
}

// A machine killed at a deadline as it wrote leaves its last line cut: that line is not
// read, so a checksum cut short is not taken for a parting.
TEST(machine_output, AMachineKilledAsItWroteIsReadToItsLastWholeLine)
{
    scratch_folder folder;
    for (const char *name : {"whole", "cut"})
        fs::create_directories(folder.path / name);
    std::ofstream(folder.path / "whole" / "out") << "formed 2 local 0\ntick 0 0000000a\ntick 1 0000000b\ntick 2 1234abcd\n";
    std::ofstream(folder.path / "cut" / "out") << "formed 2 local 1\ntick 0 0000000a\ntick 1 0000000b\ntick 2 1234";
    const output whole = read(folder.path / "whole"), cut = read(folder.path / "cut");
    EXPECT_EQ(cut.formed, 2);
    EXPECT_EQ(cut.states.size(), 2u);
    EXPECT_EQ(first_differing_tick(whole, cut), -1);
}

// By hand (scripts/soak): sixteen machines, the most a game holds.
TEST(setup_games_program, DISABLED_SixteenPlayersGatherAndPlay600TicksInStep)
{
    RUN_IN_NETWORK_NAMESPACE(
        [] {
            scratch_folder folder;
            std::vector<machine> machines = {host(16, {"--quit-at", "630"})};
            for (int i = 1; i < 16; ++i)
                machines.push_back(player("Rider " + std::to_string(i), 20 + 10 * i));
            const std::vector<output> out = run_machines(folder, machines, 900);
            ASSERT_EQ(out.size(), 16u);
            for (size_t i = 0; i < out.size(); ++i)
                EXPECT_EQ(out[i].formed, 16) << "machine " << i;
            expect_in_step(out, 600);
        },
        1000);
}

// Gatherings that end for some: who leaves, who plays on.
struct gathering_case {
    const char *name;
    std::vector<machine> (*machines)();
    std::vector<bool> plays;        // by machine: formed a game, or left before it
    std::vector<int> captains;      // by machine: its team's captain in the game (-1 none), -2 unchecked
};

void PrintTo(const gathering_case &c, std::ostream *out) { *out << c.name; }

constexpr int short_game = 150;

std::vector<machine> captain_leaves()
{
    return {host(4, {"--quit-at", std::to_string(short_game + 30)}),
            player("Rider 1", 21, {"--lead", "3", "--leave-gathering"}), player("Rider 2", 31, {"--follow", "Rider 1"}),
            player("Rider 3", 41, {"--follow", "Rider 1"}), player("Rider 4", 51)};
}

std::vector<machine> start_reaches_unready()
{
    return {host(3, {"--quit-at", std::to_string(short_game + 30)}), player("Rider 1", 21),
            player("Rider 2", 31, {"--unready-at-start"})};
}

std::vector<machine> host_leaves()
{
    return {host(3, {"--leave-gathering"}), player("Rider 1", 21), player("Rider 2", 31)};
}

class setup_gathering_program : public testing::TestWithParam<gathering_case> {};

TEST_P(setup_gathering_program, TheOthersPlayOnInStepOrReturnToTheSetUp)
{
    RUN_IN_NETWORK_NAMESPACE(
        [] {
            const gathering_case &c = GetParam();
            scratch_folder folder;
            const std::vector<output> out = run_machines(folder, c.machines(), 180);
            ASSERT_EQ(out.size(), c.plays.size());
            std::vector<output> playing;
            for (size_t i = 0; i < out.size(); ++i) {
                EXPECT_TRUE(out[i].done) << "machine " << i;
                if (c.plays[i]) {
                    EXPECT_GE(out[i].formed, 2) << "machine " << i;
                    playing.push_back(out[i]);
                } else {
                    // Back to the connection set-up, which it leaves.
                    EXPECT_EQ(out[i].formed, 0) << "machine " << i;
                    EXPECT_TRUE(out[i].setup_again) << "machine " << i;
                }
                if (c.captains[i] != -2) {
                    EXPECT_EQ(out[i].team_captain, c.captains[i]) << "machine " << i;
                }
            }
            if (!playing.empty())
                expect_in_step(playing, short_game);
        },
        210);
}

INSTANTIATE_TEST_SUITE_P(
    gatherings, setup_gathering_program,
    testing::Values(
        // The captain's leaving ends its team: its two members play without one.
        gathering_case{"ACaptainOfThreeLeaves", captain_leaves, {true, false, true, true, true}, {-1, -2, -1, -1, -1}},
        // The start finds one machine not ready: its gathering ends; the others play.
        gathering_case{"AStartReachesAPlayerNotReady", start_reaches_unready, {true, true, false}, {-2, -2, -2}},
        // The host leaving ends everybody's gathering.
        gathering_case{"TheHostLeaves", host_leaves, {false, false, false}, {-2, -2, -2}}),
    [](const testing::TestParamInfo<gathering_case> &info) { return std::string(info.param.name); });

} // namespace
