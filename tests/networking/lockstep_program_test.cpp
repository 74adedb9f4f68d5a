// Several machines play one battle: network_player processes in a network namespace
// of their own form a game on the network level and play it to its end, each writing
// its state checksum after every tick. Their checksums agree at every tick, and each
// machine's film replays to its own. A client killed in play or in the start
// synchronisation leaves at one tick on every other machine, which play on alike; a
// killed host leaves its players disconnected within two seconds, their worlds agreeing
// over every tick they reached.
#include "networking/netmodule/network_namespace.h"

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <signal.h>

#include <chrono>
#include <map>
#include <thread>

using namespace network_test;

namespace fs = std::filesystem;

namespace {

// The host's clock runs ten times as fast as the machine's: the lockstep does not
// wait on real time any longer than the machines take to simulate.
constexpr int clock_rate = 40;
// A time limit of 2700 ticks and the 300 ticks of the postgame: 3000 ticks in all.
constexpr int time_limit = 2700;
constexpr int game_ticks = time_limit + 300;

struct machine {
    std::string name;
    std::vector<std::string> arguments;
    pid_t pid = -1;
};

struct machine_output {
    std::map<int, unsigned> states;   // tick: checksum
    int formed = 0;
    int end = -1;
    int out_of_sync = -1;
    int replay_end = -1;
    int replay_difference = -2;
    std::vector<int> player_left_ticks;
    int disconnected_tick = -1;
    long disconnected_ms = -1;
    long dying_ms = -1;
    bool done = false;
};

machine_output parse_output(const std::string &text)
{
    machine_output o;
    std::istringstream lines(text);
    std::string word;
    while (lines >> word) {
        if (word == "tick") {
            int tick = 0;
            std::string crc;
            lines >> tick >> crc;
            o.states[tick] = unsigned(std::stoul(crc, nullptr, 16));
        } else if (word == "formed") {
            lines >> o.formed;
        } else if (word == "end") {
            std::string ignored;
            lines >> o.end >> ignored >> o.out_of_sync;
        } else if (word == "replay") {
            std::string first;
            lines >> first;
            if (first == "none" || first == "unreadable" || first == "unplayable")
                continue;
            o.replay_end = std::stoi(first);
            lines >> o.replay_difference;
        } else if (word == "player_left") {
            int tick = 0;
            lines >> tick;
            o.player_left_ticks.push_back(tick);
        } else if (word == "disconnected") {
            lines >> o.disconnected_tick >> o.disconnected_ms;
        } else if (word == "dying") {
            lines >> o.dying_ms;
        } else if (word == "done") {
            o.done = true;
        }
        std::string rest;
        std::getline(lines, rest);
    }
    return o;
}

pid_t start_machine(const fs::path &folder, const machine &m)
{
    const fs::path home = folder / m.name;
    fs::create_directories(home);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int log = open((home / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, 1);
    dup2(log, 2);
    std::vector<std::string> environment = {"HOME=" + home.string(), std::string("VASK2_DEMO_DATA=") + VASK_TEST_DATA_DIR,
                                            "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "PATH=/usr/bin:/bin"};
    if (const char *options = std::getenv("ASAN_OPTIONS"))
        environment.push_back(std::string("ASAN_OPTIONS=") + options);
    if (const char *options = std::getenv("LSAN_OPTIONS"))
        environment.push_back(std::string("LSAN_OPTIONS=") + options);
    std::vector<char *> envp;
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {VASK_NETWORK_PLAYER, "--out", (home / "out").string(), "--clock-rate",
                                      std::to_string(clock_rate), "--time-limit", std::to_string(time_limit)};
    words.insert(words.end(), m.arguments.begin(), m.arguments.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    execve(VASK_NETWORK_PLAYER, argv.data(), envp.data());
    _exit(127);
}

std::string read_file(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A scratch folder for one game's machines: their homes and what they write.
struct scratch_folder {
    fs::path path;
    scratch_folder()
    {
        char pattern[] = "/tmp/vask2-network-XXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~scratch_folder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Runs the machines until all have ended (each at most the limit; one still running
// then is killed) and reads what each wrote. The host starts first; the clients keep
// trying to join until it listens. Runs inside the test's network namespace.
std::vector<machine_output> run_game(const scratch_folder &folder, std::vector<machine> machines)
{
    for (machine &m : machines)
        m.pid = start_machine(folder.path, m);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    for (machine &m : machines) {
        int status = 0;
        while (waitpid(m.pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(m.pid, &status, WNOHANG) == 0 && kill(m.pid, 0) == 0) {
            ADD_FAILURE() << m.name << " did not end by itself";
            kill(m.pid, SIGKILL);
            waitpid(m.pid, &status, 0);
        }
    }
    std::vector<machine_output> outputs;
    for (const machine &m : machines)
        outputs.push_back(parse_output(read_file(folder.path / m.name / "out")));
    return outputs;
}

// The first tick at which two machines' states differ, over the ticks both reached; -1 when none.
int first_differing_tick(const machine_output &a, const machine_output &b)
{
    for (const auto &[tick, crc] : a.states) {
        const auto other = b.states.find(tick);
        if (other != b.states.end() && other->second != crc)
            return tick;
    }
    return -1;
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

// A client that dies in play or in the start synchronisation, however it dies.
TEST(lockstep_program, AClientThatDiesLeavesAtOneTickAndTheOthersPlayOn)
{
    struct row {
        const char *name;
        std::vector<std::string> death;
    };
    const row rows[] = {
        {"killed at tick 1000", {"--die-at", "1000", "--die-by", std::to_string(SIGKILL)}},
        {"terminated at tick 1000", {"--die-at", "1000", "--die-by", std::to_string(SIGTERM)}},
        {"killed in the start synchronisation", {"--die-in-start", "--die-by", std::to_string(SIGKILL)}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        RUN_IN_NETWORK_NAMESPACE(
            [&] {
                scratch_folder folder;
                const std::vector<machine_output> out =
                    run_game(folder, {host(3), client("first", 21), client("leaving", 41, r.death)});
                ASSERT_EQ(out.size(), 3u);
                expect_whole_game_in_step({&out[0], &out[1]}, game_ticks);
                // Both survivors ran the player-left command at the same tick.
                ASSERT_EQ(out[0].player_left_ticks.size(), 1u);
                EXPECT_EQ(out[0].player_left_ticks, out[1].player_left_ticks);
                EXPECT_NE(out[2].dying_ms, -1);
            },
            280);
    }
}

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
