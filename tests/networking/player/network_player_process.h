// Starting network_player machines from a test or a benchmark, and reading what they
// wrote: each runs with a HOME of its own (the folder given), SDL's dummy drivers and
// the sample data, its output in <folder>/out and its log in <folder>/log.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace network_player_process {

namespace fs = std::filesystem;

// The host's clock runs forty times as fast as the machine's, but never far past the
// host's own world (network_player.cpp): the lockstep does not wait on real time any
// longer than the machines take to simulate, and a loaded machine does not outrun itself.
constexpr int clock_rate = 40;

inline pid_t start(const fs::path &home, const std::vector<std::string> &arguments)
{
    fs::create_directories(home);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // A test ended from outside (its own alarm, ctest's time-out) takes its machines along.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int log = open((home / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, 1);
    dup2(log, 2);
    std::vector<std::string> environment = {"HOME=" + home.string(), std::string("VASK2_DEMO_DATA=") + VASK_TEST_DATA_DIR,
                                            "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "PATH=/usr/bin:/bin"};
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char *value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    std::vector<char *> envp;
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {VASK_NETWORK_PLAYER, "--out", (home / "out").string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    execve(VASK_NETWORK_PLAYER, argv.data(), envp.data());
    _exit(127);
}

// What one machine wrote. A machine killed in the middle of a line leaves it cut short:
// the reader takes what is there and throws nothing.
struct output {
    std::map<int, unsigned> states;   // tick: the state checksum after it
    std::map<int, unsigned> next_states;   // the same of the next map (--next-game)
    int formed = 0;
    int end = -1;                      // ticks run
    int out_of_sync = -1;
    int replay_end = -1;
    int replay_difference = -2;        // the first tick the replay parts from the game, -1 none
    std::vector<int> player_left_ticks;
    std::vector<std::string> told;     // message log lines telling of a machine out of step
    int notice = -2;                   // the notice over the game view at the end, -1 none
    std::vector<long> latencies;
    int lag_allowance = -1;
    int disconnected_tick = -1;
    long disconnected_ms = -1;
    long dying_ms = -1;
    // The in-game menu used (--menu-at): at which tick, and whether its item was shown;
    // the post-game dialog reached with the results' end kind and the game's last
    // tick (of the first game; the next map's after it); the tick at which the state
    // after a network game was entered.
    int menu_tick = -1, menu_shown = -1;
    int postgame_end_kind = -1, postgame_time = -1;
    int next_postgame_end_kind = -1, next_postgame_time = -1;
    int after_game_tick = -1;
    bool done = false;
    // Formed through the set-up (--setup): its player id, its team's captain (-1 none)
    // and whether its team is closed; the next map begun; back to the connection set-up.
    int team_player = -2, team_captain = -2, team_closed = -1;
    bool next_game = false;
    bool setup_again = false;
    // Moments of the set-up (monotonic milliseconds, -1 when not reached): the host's
    // game created (its gather dialog open), its start asked; a player's first sight of
    // a game in its list; the first tick of the game.
    long gathered_ms = -1, start_asked_ms = -1, listed_ms = -1, first_tick_ms = -1;
    // From the game's beginning to its end: CPU and wall milliseconds; the most memory
    // resident (kB).
    long play_cpu_ms = -1, play_wall_ms = -1, max_resident_kb = -1;
};

// Its whole lines only: a machine killed at a deadline leaves its last line cut (a
// tick's checksum cut short would read as a parting).
inline output read(const fs::path &home)
{
    output o;
    std::ifstream file(home / "out");
    std::string written{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const size_t last_line_feed = written.find_last_of('\n');
    written.erase(last_line_feed == std::string::npos ? 0 : last_line_feed + 1);
    std::istringstream in(written);
    for (std::string word; in >> word;) {
        if (word == "tick") {
            int tick = 0;
            std::string crc;
            in >> tick >> crc;
            o.states[tick] = unsigned(std::strtoul(crc.c_str(), nullptr, 16));
        } else if (word == "tick2") {
            int tick = 0;
            std::string crc;
            in >> tick >> crc;
            o.next_states[tick] = unsigned(std::strtoul(crc.c_str(), nullptr, 16));
        } else if (word == "team") {
            in >> o.team_player >> o.team_captain >> o.team_closed;
        } else if (word == "next_game") {
            o.next_game = true;
        } else if (word == "setup_again") {
            o.setup_again = true;
        } else if (word == "gathered") {
            in >> o.gathered_ms;
        } else if (word == "start_asked") {
            in >> o.start_asked_ms;
        } else if (word == "listed") {
            in >> o.listed_ms;
        } else if (word == "first_tick") {
            in >> o.first_tick_ms;
        } else if (word == "play_usage") {
            in >> o.play_cpu_ms >> o.play_wall_ms >> o.max_resident_kb;
        } else if (word == "formed") {
            in >> o.formed;
        } else if (word == "end") {
            std::string label;
            in >> o.end >> label >> o.out_of_sync;
        } else if (word == "replay") {
            std::string first;
            in >> first;
            if (first != "none" && first != "unreadable" && first != "unplayable") {
                o.replay_end = std::atoi(first.c_str());
                in >> o.replay_difference;
            }
        } else if (word == "player_left") {
            int tick = 0;
            in >> tick;
            o.player_left_ticks.push_back(tick);
        } else if (word == "latency") {
            long ms = 0;
            in >> ms;
            o.latencies.push_back(ms);
        } else if (word == "lag") {
            in >> o.lag_allowance;
        } else if (word == "disconnected") {
            in >> o.disconnected_tick >> o.disconnected_ms;
        } else if (word == "dying") {
            in >> o.dying_ms;
        } else if (word == "menu") {
            in >> o.menu_tick >> o.menu_shown;
        } else if (word == "postgame") {
            if (o.postgame_time < 0)
                in >> o.postgame_end_kind >> o.postgame_time;
            else
                in >> o.next_postgame_end_kind >> o.next_postgame_time;
        } else if (word == "after_game") {
            in >> o.after_game_tick;
        } else if (word == "told") {
            std::string text;
            std::getline(in, text);
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
                text.pop_back();
            const size_t begins = text.find_first_not_of(' ');
            o.told.push_back(begins == std::string::npos ? std::string() : text.substr(begins));
            continue;
        } else if (word == "notice") {
            in >> o.notice;
        } else if (word == "done") {
            o.done = true;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return o;
}

// The first tick at which two machines' states differ, over the ticks both reached (of
// the first game, or of the next map); -1 when none.
inline int first_differing_tick(const output &a, const output &b, bool next_map = false)
{
    const std::map<int, unsigned> &theirs = next_map ? b.next_states : b.states;
    for (const auto &[tick, crc] : next_map ? a.next_states : a.states) {
        const auto other = theirs.find(tick);
        if (other != theirs.end() && other->second != crc)
            return tick;
    }
    return -1;
}

// A scratch folder for one game's machines: their homes and what they write.
struct scratch_folder {
    fs::path path;
    bool kept = false;
    scratch_folder()
    {
        char pattern[] = "/tmp/vask2-network-XXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    // A folder given by hand, kept afterwards with all the machines wrote (emptied first).
    explicit scratch_folder(const fs::path &given) : path(given), kept(true)
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
        fs::create_directories(path, ignored);
    }
    ~scratch_folder()
    {
        std::error_code ignored;
        if (!kept)
            fs::remove_all(path, ignored);
    }
    scratch_folder(const scratch_folder &) = delete;
    scratch_folder &operator=(const scratch_folder &) = delete;
};

// Where a machine stood when last it looked (<out>.where: game state, dialog in front,
// gathering, game and tick; "at" its monotonic milliseconds), with how long ago, and
// the last line of its log.
inline std::string where_it_stood(const fs::path &home)
{
    std::string where, line, last_log;
    std::getline(std::ifstream(home / "out.where"), where);
    std::ifstream log(home / "log");
    while (std::getline(log, line))
        if (!line.empty())
            last_log = line;
    std::string text = where.empty() ? "no where-line" : where;
    if (const auto at = where.rfind(" at "); at != std::string::npos) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long ms = long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
        text += " (" + std::to_string(ms - std::atol(where.c_str() + at + 4)) + " ms ago)";
    }
    return text + "; log: " + (last_log.empty() ? "empty" : last_log);
}

// Whether the process ended by itself (by exit or by a signal) before the deadline;
// one still running then is killed.
inline bool ended_within(pid_t pid, std::chrono::steady_clock::time_point deadline)
{
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

} // namespace network_player_process
