// A hostile peer of raw bytes in a game between two network_player machines: peers
// that break a rule before joining, and peers that join, take part in the start, and
// then in play send what no player may (a row each). The host drops every one of them;
// the two machines play the game to its end in step, and their films replay.
// A raw peer that gives itself a team, a captain's place, a closed team and a ready
// flag in a gathering keeps only what is its own: the host gives the teams. Idle
// connections that never ask to join neither keep a player out of an open place nor
// stay long.
#include "host_without_endpoints.h"
#include "networking/player/network_player_process.h"
#include "networking/netmodule/network_namespace.h"
#include "simulation/commands.h"
#include "simulation/players.h"

#include "cseries/byte_swapping.h"
#include "shell/commands.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

using namespace network_test;
using namespace network_player_process;

namespace {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

constexpr int wait_rate = 10;   // the host's waits pass ten times as fast

// ---- A raw peer: a stream to the host and the bytes it chooses to send ----

int connect_to_host(steady::time_point deadline)
{
    while (steady::now() < deadline) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in host = {};
        host.sin_family = AF_INET;
        host.sin_port = htons(default_host_port);
        host.sin_addr.s_addr = htonl(0x7F000001);
        if (connect(s, reinterpret_cast<sockaddr *>(&host), sizeof host) == 0)
            return s;
        close(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

void send_bytes(int s, const bytes &data) { (void)!send(s, data.data(), data.size(), MSG_NOSIGNAL); }

// Reads packets until the callback says stop, the host closes the stream (false) or
// the deadline passes (true).
bool read_packets(int s, steady::time_point deadline, const std::function<bool(const uint8 *)> &take)
{
    bytes pending;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
        if (left <= 0)
            return true;
        pollfd p = {s, POLLIN, 0};
        if (poll(&p, 1, int(std::min<long>(left, 100))) <= 0)
            continue;
        uint8 block[4096];
        const ssize_t n = recv(s, block, sizeof block, 0);
        if (n <= 0)
            return false;
        pending.insert(pending.end(), block, block + n);
        while (pending.size() >= 8) {
            const size_t length = read_big_endian<uint16>(pending.data() + 2);
            if (length < 8 || pending.size() < length)
                break;
            if (!take(pending.data()))
                return true;
            pending.erase(pending.begin(), pending.begin() + long(length));
        }
    }
}

bytes join_request_of(const char *name)
{
    player_entry entry = {};
    entry.desired_team = NONE;
    entry.captain_identifier = NONE;
    std::snprintf(entry.appearance.name, sizeof entry.appearance.name, "%s", name);
    uint8 data[join_player_data_size];
    build_join_player_data(&entry, data);
    uint8 packet[maximum_packet_size];
    build_join_request(packet, name, "", data, int32(sizeof data));
    return packet_bytes(packet);
}

bytes answer_of(int16 own_id)
{
    uint8 packet[maximum_packet_size];
    build_player_data_packet(packet, 0, own_id, 1, nullptr, 0);
    return packet_bytes(packet);
}


bytes header_of(uint16 length)
{
    bytes header = {0, 1, 0, 0, host_destination, 0, 0, 0};
    write_big_endian<uint16>(header.data() + 2, length);
    return header;
}

// ---- A raw peer's claims on a gathering ----

// Its own entry as the host last announced it to it, in a word each: its team's
// captain, ready, team closed, and whether its team is left uncounted.
struct own_entry_view {
    int captain = -2, ready = -1, closed = -1, uncounted = -1;
    bool operator==(const own_entry_view &) const = default;
};

std::ostream &operator<<(std::ostream &o, const own_entry_view &v)
{
    return o << "{captain " << v.captain << ", ready " << v.ready << ", closed " << v.closed << ", uncounted "
             << v.uncounted << "}";
}

bytes claiming_entry(const char *name, int32 captain, int32 ready, int32 closed)
{
    player_entry entry = {};
    entry.desired_team = NONE;
    entry.captain_identifier = captain;
    entry.unknown16 = ready;
    entry.unknown20 = closed;
    entry.flags = 0x40;
    std::snprintf(entry.appearance.name, sizeof entry.appearance.name, "%s", name);
    byte_swap_player_entry(&entry);
    const uint8 *b = reinterpret_cast<const uint8 *>(&entry);
    return bytes(b, b + sizeof entry);
}

// Reads for a while and keeps the last entry the host sent about this peer (as before
// when it sent none).
own_entry_view watch_own_entry(int s, int16 *own_id, std::chrono::milliseconds span, own_entry_view seen)
{
    read_packets(s, steady::now() + span, [&](const uint8 *p) {
        if (packet_type(p) != _player_entry_packet)
            return true;
        const int16 about = read_big_endian<int16>(p + 8);
        if (read_big_endian<uint16>(p + 10) & 1)
            *own_id = about;
        if (about != *own_id)
            return true;
        const uint8 *data = p + 12 + std::strlen(reinterpret_cast<const char *>(p + 12)) + 1;
        player_entry entry;
        std::memcpy(&entry, data, sizeof entry);
        byte_swap_player_entry(&entry);
        seen = {int(entry.captain_identifier), int(entry.unknown16), int(entry.unknown20),
                (entry.flags & 0x40) ? 1 : 0};
        return true;
    });
    return seen;
}

// Joins claiming the host's team, ready and closed; then as an update claims to lead
// a closed team of its own, ready; then asks the host by the rules to join its team;
// then as an update claims to have left it. What it saw after each step, a line each.
void claim_a_team(const fs::path &verdict)
{
    const int s = connect_to_host(steady::now() + std::chrono::seconds(60));
    ASSERT_GE(s, 0);
    const auto pause = std::chrono::milliseconds(1500);
    int16 own_id = NONE;
    uint8 packet[maximum_packet_size];
    // The entry as a machine of this version joins with it: its game version after it.
    bytes joining = claiming_entry("Claimer", 0, 1, 1);
    joining.resize(size_t(join_player_data_size));
    write_big_endian<int16>(joining.data() + network_player_data_size, local_game_version);
    build_join_request(packet, "Claimer", "", joining.data(), int32(joining.size()));
    send_bytes(s, packet_bytes(packet));
    std::ofstream out(verdict);
    own_entry_view seen;
    const auto note = [&] {
        seen = watch_own_entry(s, &own_id, pause, seen);
        out << seen.captain << ' ' << seen.ready << ' ' << seen.closed << ' ' << seen.uncounted << '\n';
    };
    note();

    const auto update = [&](int32 captain, int32 ready, int32 closed) {
        const bytes claim = claiming_entry("Claimer", captain, ready, closed);
        build_player_data_update(packet, own_id, claim.data(), int32(claim.size()));
        send_bytes(s, packet_bytes(packet));
    };
    update(own_id, 1, 1);
    note();
    build_configuration_packet(packet, 0, request_to_host_flag, team_request_kind, 0);
    send_bytes(s, packet_bytes(packet));
    note();
    update(NONE, 1, 1);
    note();
    close(s);
}

TEST(hostile_peer_program, APeerClaimingATeamKeepsOnlyWhatIsItsOwn)
{
    struct row {
        const char *name;
        bool teams_allowed;
        own_entry_view joined, updated, requested, left_by_update;
    };
    // A newcomer has no team and is not ready; an update sets its ready flag alone; a
    // team request by the rules puts it in the host's team where teams are allowed,
    // and an update cannot take it out again.
    const std::vector<row> rows = {
        {"teams allowed", true, {-1, 0, 0, 0}, {-1, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}},
        {"teams not allowed", false, {-1, 0, 0, 0}, {-1, 1, 0, 0}, {-1, 1, 0, 0}, {-1, 1, 0, 0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        RUN_IN_NETWORK_NAMESPACE(
            [&r] {
                const scratch_folder scratch;
                const fs::path folder = scratch.path;
                std::vector<std::string> arguments = {"--host", "9"};
                if (r.teams_allowed)
                    arguments.push_back("--teams");
                const pid_t host = start(folder / "host", arguments);
                const pid_t peer = start_process([&] { claim_a_team(folder / "claims"); });
                const bool peer_ended = ended_within(peer, steady::now() + std::chrono::seconds(90));
                kill(host, SIGKILL);
                waitpid(host, nullptr, 0);
                ASSERT_TRUE(peer_ended);
                std::ifstream in(folder / "claims");
                std::vector<own_entry_view> seen;
                for (own_entry_view v; in >> v.captain >> v.ready >> v.closed >> v.uncounted;)
                    seen.push_back(v);
                const std::vector<own_entry_view> expected = {r.joined, r.updated, r.requested, r.left_by_update};
                EXPECT_EQ(seen, expected);
            },
            150);
    }
}

// Joins and answers how long the host took to accept it (milliseconds), -1 when it
// closed the stream or never answered.
long join_as(const char *name, steady::time_point deadline)
{
    const int s = connect_to_host(deadline);
    if (s < 0)
        return -1;
    const auto began = steady::now();
    send_bytes(s, join_request_of(name));
    bool accepted = false;
    read_packets(s, deadline, [&](const uint8 *p) {
        accepted = packet_type(p) == _player_entry_packet && (read_big_endian<uint16>(p + 10) & 1);
        return !accepted;
    });
    const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - began).count());
    close(s);
    return accepted ? ms : -1;
}

TEST(hostile_peer_program, IdleConnectionsNeitherFillThePlacesNorStay)
{
    // As many as the other places of the 16-player game, and more than may wait at once.
    for (const int idle_count : {14, int(maximum_waiting_connections) + 4}) {
        SCOPED_TRACE(std::to_string(idle_count) + " idle connections");
        RUN_IN_NETWORK_NAMESPACE(
            [idle_count] {
                const scratch_folder scratch;
                const pid_t host = start(scratch.path / "host", {"--host", "4"});
                // A player joins and stays; then connections that never speak take what
                // would be every other place of the 16-player game; a second player joins.
                signal_pipe first_joined;
                const pid_t first = start_process([&] {
                    const int s = connect_to_host(steady::now() + std::chrono::seconds(60));
                    ASSERT_GE(s, 0);
                    send_bytes(s, join_request_of("First"));
                    read_packets(s, steady::now() + std::chrono::seconds(60), [&](const uint8 *p) {
                        if (packet_type(p) == _player_entry_packet && (read_big_endian<uint16>(p + 10) & 1))
                            first_joined.post();
                        return true;
                    });
                    close(s);
                });
                ASSERT_TRUE(first_joined.await(60));
                std::vector<int> idle;
                for (int i = 0; i < idle_count; ++i) {
                    idle.push_back(connect_to_host(steady::now() + std::chrono::seconds(10)));
                    ASSERT_GE(idle.back(), 0);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                const long second_ms = join_as("Second", steady::now() + std::chrono::seconds(4));
                EXPECT_GE(second_ms, 0) << "the second player was not let in";
                // Every idle connection is closed a few seconds after it was made.
                const auto closing_deadline = steady::now() + std::chrono::seconds(15);
                int still_open = 0;
                for (int s : idle) {
                    still_open += read_packets(s, closing_deadline, [](const uint8 *) { return true; }) ? 1 : 0;
                    close(s);
                }
                EXPECT_EQ(still_open, 0);
                kill(first, SIGKILL);
                waitpid(first, nullptr, 0);
                kill(host, SIGKILL);
                waitpid(host, nullptr, 0);
            },
            150);
    }
}

struct hostile_row {
    const char *name;
    bool joins;       // joins and takes part in the start before misbehaving
    bytes packet;     // what it sends (nothing: it stays silent)
};

// The peer's verdict: "dropped" when the host closed its stream, else "kept".
void run_peer(const hostile_row &row, int index, const fs::path &verdict)
{
    const auto deadline = steady::now() + std::chrono::seconds(90);
    const int s = connect_to_host(deadline);
    ASSERT_GE(s, 0);
    bool dropped = false;
    if (!row.joins) {
        send_bytes(s, row.packet);
        dropped = !read_packets(s, deadline, [](const uint8 *) { return true; });
    } else {
        char name[16];
        std::snprintf(name, sizeof name, "Raw %d", index);
        send_bytes(s, join_request_of(name));
        int16 own_id = NONE;
        bool sent = false;
        const int32 trigger = 150 + 80 * index;
        const auto misbehaved_by = [&] { return sent; };
        dropped = !read_packets(s, deadline, [&](const uint8 *p) {
            const uint16 type = packet_type(p);
            if (type == _player_entry_packet && (read_big_endian<uint16>(p + 10) & 1))
                own_id = read_big_endian<int16>(p + 8);
            // It answers every synchronisation, so that the game starts with it.
            if (type == _sync_packet && own_id != NONE)
                send_bytes(s, answer_of(own_id));
            if (type == _command_packet && !sent && read_big_endian<int32>(p + 12) >= trigger) {
                send_bytes(s, row.packet);
                sent = true;
            }
            return true;
        });
        EXPECT_TRUE(misbehaved_by()) << "the game never reached tick " << trigger;
    }
    close(s);
    std::ofstream(verdict) << (dropped ? "dropped" : "kept");
}

TEST(hostile_peer_program, EveryPeerThatBreaksARuleIsDroppedAndTheGamePlaysOnInStep)
{
    RUN_IN_NETWORK_NAMESPACE(
        [] {
            uint8 p[maximum_packet_size];
            bytes no_nul = {0x80, 0x00, 0x00, 0x20, host_destination, 0, 0, 0};
            no_nul.resize(0x20, 'x');
            build_player_left_packet(p, everybody_destination, 0);
            const bytes player_left_to_everybody = packet_bytes(p);
            build_server_command_packet(p, host_destination, 1);
            const bytes clock_stop = packet_bytes(p);
            const std::vector<hostile_row> rows = {
                {"a name without its NUL", false, no_nul},
                {"silent past the time to ask to join", false, {}},
                {"a length of 0", true, header_of(0)},
                {"a length of 5000", true, header_of(5000)},
                {"a player left to everybody", true, player_left_to_everybody},
                {"a command to everybody", true, command_packet(_movement_command, 8, everybody_destination)},
                {"the command clock stopped", true, clock_stop},
                {"a false sync check", true, command_packet(_sync_check_command, 12, host_destination)},
            };
            int joining = 0;
            for (const hostile_row &r : rows)
                joining += r.joins;

            const scratch_folder scratch;
            const fs::path folder = scratch.path;
            const std::vector<std::string> rates = {"--clock-rate", std::to_string(clock_rate), "--wait-rate",
                                                    std::to_string(wait_rate)};
            const auto with_rates = [&](std::vector<std::string> arguments) {
                arguments.insert(arguments.end(), rates.begin(), rates.end());
                return arguments;
            };
            const pid_t host = start(folder / "host", with_rates({"--host", std::to_string(2 + joining), "--seed", "11"}));
            const pid_t honest = start(folder / "honest", with_rates({"--join", "--seed", "21"}));
            std::vector<pid_t> peers;
            for (size_t i = 0; i < rows.size(); ++i)
                peers.push_back(start_process([&, i] { run_peer(rows[i], int(i), folder / ("peer " + std::to_string(i))); }));

            const auto deadline = steady::now() + std::chrono::seconds(200);
            for (pid_t peer : peers)
                EXPECT_TRUE(ended_within(peer, deadline));
            EXPECT_TRUE(ended_within(host, deadline)) << "the host did not end by itself";
            EXPECT_TRUE(ended_within(honest, deadline)) << "the honest player did not end by itself";

            for (size_t i = 0; i < rows.size(); ++i) {
                SCOPED_TRACE(rows[i].name);
                std::ifstream in(folder / ("peer " + std::to_string(i)));
                std::string verdict;
                in >> verdict;
                EXPECT_EQ(verdict, "dropped");
            }
            const output a = read(folder / "host"), b = read(folder / "honest");
            EXPECT_EQ(a.end, 3000);
            EXPECT_EQ(b.end, 3000);
            EXPECT_EQ(a.out_of_sync, 0);
            EXPECT_EQ(b.out_of_sync, 0);
            EXPECT_EQ(a.states, b.states);
            // The peers left the game at the same ticks on both machines.
            EXPECT_EQ(int(a.player_left_ticks.size()), joining);
            EXPECT_EQ(a.player_left_ticks, b.player_left_ticks);
            for (const output *m : {&a, &b}) {
                EXPECT_EQ(m->replay_end, m->end);
                EXPECT_EQ(m->replay_difference, -1);
            }
        },
        280);
}

} // namespace
