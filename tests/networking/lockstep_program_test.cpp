// Several machines play one battle: network_player processes in a network namespace
// of their own form a game on the network level and play it to its end, each writing
// its state checksum after every tick. Their checksums agree at every tick, and each
// machine's film replays to its own. The host's End for All ends the game at one tick
// everywhere; a player's Leave Game leaves it as a quitting player. A client killed in
// play or in the start synchronisation leaves at one tick on every other machine, which
// play on alike; a killed host leaves its players disconnected within two seconds, their
// worlds agreeing over every tick they reached.
#include "networking/netmodule/network_namespace.h"
#include "networking/player/network_player_process.h"

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

using namespace network_test;
using namespace network_player_process;

namespace {

// A time limit of 2700 ticks and the 300 ticks of the postgame: 3000 ticks in all.
constexpr int time_limit = 2700;
constexpr int game_ticks = time_limit + 300;

using machine_output = network_player_process::output;

struct machine {
    std::string name;
    std::vector<std::string> arguments;
    pid_t pid = -1;
};

// Runs the machines until all have ended (each at most the limit; one still running
// then is killed) and reads what each wrote. The host starts first; the clients keep
// trying to join until it listens. Runs inside the test's network namespace.
std::vector<machine_output> run_game(const scratch_folder &folder, std::vector<machine> machines)
{
    for (machine &m : machines) {
        std::vector<std::string> arguments = {"--clock-rate", std::to_string(clock_rate), "--time-limit",
                                              std::to_string(time_limit)};
        arguments.insert(arguments.end(), m.arguments.begin(), m.arguments.end());
        m.pid = start(folder.path / m.name, arguments);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    for (machine &m : machines)
        EXPECT_TRUE(ended_within(m.pid, deadline)) << m.name << " did not end by itself";
    std::vector<machine_output> outputs;
    for (const machine &m : machines)
        outputs.push_back(read(folder.path / m.name));
    return outputs;
}

void expect_whole_game_in_step(const std::vector<const machine_output *> &machines, int ticks)
{
    for (const machine_output *m : machines) {
        EXPECT_TRUE(m->done);
        EXPECT_GE(m->end, ticks);
        EXPECT_EQ(m->out_of_sync, 0);
        // Its film replays to its own states, to its last tick.
        EXPECT_EQ(m->replay_end, m->end);
        EXPECT_EQ(m->replay_difference, -1);
        for (int tick = 0; tick < ticks; ++tick)
            if (!m->states.count(tick)) {
                ADD_FAILURE() << "no state written for tick " << tick;
                break;
            }
    }
    for (size_t i = 1; i < machines.size(); ++i)
        EXPECT_EQ(first_differing_tick(*machines[0], *machines[i]), -1) << "machines 0 and " << i << " part";
}

machine host(int players, std::vector<std::string> more = {})
{
    machine m{"host", {"--host", std::to_string(players), "--seed", "11"}};
    m.arguments.insert(m.arguments.end(), more.begin(), more.end());
    return m;
}

machine client(const char *name, int seed, std::vector<std::string> more = {})
{
    machine m{name, {"--join", "--seed", std::to_string(seed)}};
    m.arguments.insert(m.arguments.end(), more.begin(), more.end());
    return m;
}

TEST(lockstep_program, ThreeMachinesPlayTheWholeBattleInStep)
{
    RUN_IN_NETWORK_NAMESPACE(
        [] {
            scratch_folder folder;
            const std::vector<machine_output> out =
                run_game(folder, {host(3), client("first", 21), client("second", 31)});
            ASSERT_EQ(out.size(), 3u);
            for (const machine_output &m : out)
                EXPECT_EQ(m.formed, 3);
            expect_whole_game_in_step({&out[0], &out[1], &out[2]}, game_ticks);
        },
        280);
}

// A client that stands still for seconds (as one starved of the processor) while the
// host's clock runs on to the game's end: the commands of five players stamped meanwhile
// are more than its queues hold; they wait on the wire until its world has caught up,
// none is lost, and every machine plays the whole battle in step.
TEST(lockstep_program, AClientStandingStillBehindTheHostsClockCatchesUpInStep)
{
    RUN_IN_NETWORK_NAMESPACE(
        [] {
            scratch_folder folder;
            const std::vector<machine_output> out =
                run_game(folder, {host(6), client("first", 21), client("second", 41), client("third", 51),
                                  client("fourth", 61), client("stalled", 31, {"--stall-at", "300", "--stall-ms", "20000"})});
            ASSERT_EQ(out.size(), 6u);
            expect_whole_game_in_step({&out[0], &out[1], &out[2], &out[3], &out[4], &out[5]}, game_ticks);
        },
        280);
}

// A client whose world parts from the others' (a planted fault: one more draw from
// the synchronised random generator) finds out by the host's sync check, says so on its
// screen and tells the host, which tells everybody and drops it: every machine's message
// log tells of it, the parted machine ends its game, and the others play on in step.
TEST(lockstep_program, APartedClientIsToldOnEveryScreenAndLeavesTheGame)
{
    RUN_IN_NETWORK_NAMESPACE(
        [] {
            scratch_folder folder;
            const std::vector<machine_output> out =
                run_game(folder, {host(3), client("first", 21), client("parted", 31, {"--plant-parting", "600"})});
            ASSERT_EQ(out.size(), 3u);
            expect_whole_game_in_step({&out[0], &out[1]}, game_ticks);
            EXPECT_EQ(out[2].out_of_sync, 1);
            EXPECT_TRUE(out[2].done);
            EXPECT_LT(out[2].end, game_ticks);
            const std::vector<std::string> own = {"This machine fell out of step with the host's game and leaves it."};
            const std::vector<std::string> others = {"Player 31 fell out of step with the host's game and leaves it."};
            EXPECT_EQ(out[2].told, own);
            EXPECT_EQ(out[2].notice, 0);
            for (size_t i : {0, 1}) {
                EXPECT_EQ(out[i].told, others) << "machine " << i;
                EXPECT_EQ(out[i].player_left_ticks.size(), 1u) << "machine " << i;
            }
            EXPECT_EQ(out[0].player_left_ticks, out[1].player_left_ticks);
        },
        280);
}

// The host clicks End for All in its in-game menu: the game ends at one tick on every
// machine, well before its time limit, and each plays the postgame in step and reaches
// the post-game dialog with the results of a game that ended normally at that tick.
TEST(lockstep_program, TheHostEndsTheGameForAllAndEveryMachineReachesItsResults)
{
    RUN_IN_NETWORK_NAMESPACE(
        [] {
            scratch_folder folder;
            const std::vector<machine_output> out =
                run_game(folder, {host(3, {"--menu-at", "900", "--menu-item", "6"}), client("first", 21),
                                  client("second", 31)});
            ASSERT_EQ(out.size(), 3u);
            EXPECT_EQ(out[0].menu_shown, 1);
            const int ended_at = out[0].postgame_time;
            EXPECT_GE(ended_at, 900);
            EXPECT_LT(ended_at, time_limit);
            for (size_t i = 0; i < out.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(out[i].postgame_end_kind, 0);
                EXPECT_EQ(out[i].postgame_time, ended_at);
                EXPECT_LT(out[i].end, game_ticks);
            }
            // The postgame's 300 ticks follow the end.
            expect_whole_game_in_step({&out[0], &out[1], &out[2]}, ended_at + 300);
        },
        280);
}

// A player clicks Leave Game in its in-game menu: it leaves the game for the state after
// a network game (and no post-game dialog), the others run its leaving at one tick and
// play the whole battle on in step.
TEST(lockstep_program, APlayerLeavesFromTheMenuAndTheOtherTwoFinishInStep)
{
    RUN_IN_NETWORK_NAMESPACE(
        [] {
            scratch_folder folder;
            const std::vector<machine_output> out =
                run_game(folder, {host(3, {"--await-leaving", "1100"}), client("first", 21),
                                  client("leaving", 41, {"--menu-at", "1000", "--menu-item", "8"})});
            ASSERT_EQ(out.size(), 3u);
            expect_whole_game_in_step({&out[0], &out[1]}, game_ticks);
            ASSERT_EQ(out[0].player_left_ticks.size(), 1u);
            EXPECT_EQ(out[0].player_left_ticks, out[1].player_left_ticks);
            const machine_output &leaver = out[2];
            EXPECT_EQ(leaver.menu_shown, 1);
            EXPECT_GE(leaver.after_game_tick, 1000);
            EXPECT_LT(leaver.after_game_tick, time_limit);
            EXPECT_EQ(leaver.postgame_end_kind, -1);
            EXPECT_TRUE(leaver.done);
            EXPECT_EQ(leaver.out_of_sync, 0);
            EXPECT_EQ(leaver.replay_end, leaver.end);
            EXPECT_EQ(leaver.replay_difference, -1);
            EXPECT_EQ(first_differing_tick(out[0], leaver), -1);
        },
        280);
}

// A client that dies in play or in the start synchronisation, however it dies: a row
// each, each a test of its own (a game takes a while on a loaded machine).
struct client_death {
    const char *name;
    std::vector<std::string> arguments;
};

void PrintTo(const client_death &death, std::ostream *out) { *out << death.name; }

class lockstep_death_program : public testing::TestWithParam<client_death> {};

TEST_P(lockstep_death_program, AClientThatDiesLeavesAtOneTickAndTheOthersPlayOn)
{
    RUN_IN_NETWORK_NAMESPACE(
        [] {
            scratch_folder folder;
            // The host's fast clock waits a little past the death for the leaving: a
            // process that ends through its exit takes a while to close its connection.
            const std::vector<machine_output> out =
                run_game(folder, {host(3, {"--await-leaving", "1100"}), client("first", 21),
                                  client("leaving", 41, GetParam().arguments)});
            ASSERT_EQ(out.size(), 3u);
            expect_whole_game_in_step({&out[0], &out[1]}, game_ticks);
            // Both survivors ran the player-left command at the same tick.
            ASSERT_EQ(out[0].player_left_ticks.size(), 1u);
            EXPECT_EQ(out[0].player_left_ticks, out[1].player_left_ticks);
            EXPECT_NE(out[2].dying_ms, -1);
        },
        280);
}

INSTANTIATE_TEST_SUITE_P(
    Deaths, lockstep_death_program,
    testing::Values(client_death{"KilledAtTick1000", {"--die-at", "1000", "--die-by", std::to_string(SIGKILL)}},
                    client_death{"TerminatedAtTick1000", {"--die-at", "1000", "--die-by", std::to_string(SIGTERM)}},
                    client_death{"KilledInTheStartSynchronisation",
                                 {"--die-in-start", "--die-by", std::to_string(SIGKILL)}}),
    [](const testing::TestParamInfo<client_death> &info) { return std::string(info.param.name); });

TEST(lockstep_program, AKilledHostLeavesItsPlayersDisconnectedAndInStep)
{
    RUN_IN_NETWORK_NAMESPACE(
        [] {
            scratch_folder folder;
            const std::vector<machine_output> out =
                run_game(folder, {host(3, {"--die-at", "1000"}), client("first", 21), client("second", 31)});
            ASSERT_EQ(out.size(), 3u);
            ASSERT_NE(out[0].dying_ms, -1);
            for (int i = 1; i <= 2; ++i) {
                SCOPED_TRACE(i);
                const machine_output &m = out[size_t(i)];
                EXPECT_TRUE(m.done);
                ASSERT_NE(m.disconnected_ms, -1) << "the client never heard its host was gone";
                EXPECT_LT(m.disconnected_ms - out[0].dying_ms, 2000);
                // The world stopped at the last stamped tick, and the film replays to it.
                EXPECT_GE(m.end, 900);
                EXPECT_EQ(m.replay_end, m.end);
                EXPECT_EQ(m.replay_difference, -1);
                EXPECT_EQ(m.out_of_sync, 0);
            }
            EXPECT_EQ(first_differing_tick(out[0], out[1]), -1);
            EXPECT_EQ(first_differing_tick(out[1], out[2]), -1);
        },
        280);
}

} // namespace
