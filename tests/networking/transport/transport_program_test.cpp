// The transport between processes over real endpoints, in a network namespace of the
// test's own: a host and its clients, each a process with its select thread. Joining
// players hear every entry in list order; every broadcast reaches every player once,
// in one order (up to sixteen players); a player whose queue fills is dropped alone;
// passwords and player data decide a join at once; a host shutting down closes its
// players last-joined first.
#include "networking/netmodule/net_modules.h"
#include "networking/transport.h"

#include "cseries/byte_swapping.h"

#include "networking/netmodule/network_namespace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace vask;
using namespace network_test;

namespace {

constexpr uint16 relay_packet = 2;      // a game packet of the test's own: {u16 flags, i16 kind, u32 value}
constexpr uint16 relay_request = 1;     // flags bit 0: for the host to send to everybody

// What a peer's game was handed, in order.
std::vector<std::string> heard;

void hear(net_connection *connection, void *packet)
{
    const uint8 *p = static_cast<const uint8 *>(packet);
    const uint16 type = packet_type(packet);
    char line[64];
    if (type == _player_joined_status) {
        std::snprintf(line, sizeof line, "joined %d", int(read_big_endian<int16>(p + 8 + net_name_size)));
    } else if (type == _player_left_status) {
        std::snprintf(line, sizeof line, "left %d", int(read_big_endian<int16>(p + 8)));
    } else if (type == _disconnected_status) {
        std::snprintf(line, sizeof line, "disconnected");
    } else if (type == _player_changed_status) {
        return;
    } else if (type == relay_packet && packet_length(packet) >= 16) {
        const uint16 flags = read_big_endian<uint16>(p + 8);
        // The host sends a request on to everybody, as the network game does its chats.
        if ((flags & relay_request) && connection->host) {
            uint8 copy[maximum_packet_size];
            std::memcpy(copy, p, size_t(packet_length(packet)));
            write_big_endian<uint16>(copy + 8, 0);
            set_packet_destination(copy, everybody_destination);
            net_send(connection, copy);
            return;
        }
        std::snprintf(line, sizeof line, "relay %d %u", int(read_big_endian<int16>(p + 10)),
                      unsigned(read_big_endian<uint32>(p + 12)));
    } else {
        std::snprintf(line, sizeof line, "type %u", unsigned(type));
    }
    heard.push_back(line);
}

const char *texts(int16 index)
{
    static const char *const messages[] = {"joining", "cancelled", "no answer", "open failed %d", "listen failed %d",
                                           "no queues", "no host block", "no close", "no shut-down",
                                           "password needed", "wrong password"};
    return index >= 0 && index < 11 ? messages[index] : "";
}

int32 no_progress(int16, const char *, int32) { return 0; }

bool data_of_124_bytes(const void *, int32 length, char *text)
{
    if (length == network_player_data_size)
        return true;
    std::snprintf(text, join_text_size, "wrong player data");
    return false;
}

bool any_game_packet(net_connection *, int16, void *) { return true; }

// Each process of a test starts its own net modules and select thread.
net_connection *new_connection()
{
    start_network_modules();
    EXPECT_EQ(ProtocolInitModule(kTCPModuleType), 0);
    heard.clear();
    return net_connection_new(_connection_over_endpoints, transport_queue_size, transport_queue_size, hear,
                              network_player_data_size, no_progress, texts, data_of_124_bytes, any_game_packet);
}

net_connection *host_game(const char *password = "")
{
    net_connection *connection = new_connection();
    protocol_config *config = create_tcpip_config(kTCPModuleType, "test", 0, default_host_port);
    char error[join_text_size] = "";
    const std::vector<uint8> data(network_player_data_size, 0);
    EXPECT_TRUE(net_host_game(connection, config, password, 1, error)) << error;
    EXPECT_TRUE(net_join_game(connection, config, "Host", password, data.data(), int32(data.size()), error, true))
        << error;
    set_max_connections(connection, maximum_net_players);
    ProtocolDisposeConfig(config);
    return connection;
}

// Joins the host at the loopback address; the host may not listen yet at first (a
// loaded machine may take a while to start it).
net_connection *join_game(const char *password, int32 data_length, char *error)
{
    net_connection *connection = new_connection();
    const std::vector<uint8> data(size_t(data_length), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        protocol_config *config = create_tcpip_config(kTCPModuleType, "test", 0x7F000001, default_host_port);
        const bool joined = net_join_game(connection, config, "Guest", password, data.data(), data_length, error, false);
        ProtocolDisposeConfig(config);
        if (joined || std::strncmp(error, "open failed", 11) != 0)
            return joined ? connection : (net_connection_dispose(connection), nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    net_connection_dispose(connection);
    return nullptr;
}

void send_relay(net_connection *connection, uint8 destination, uint16 flags, int16 kind, uint32 value)
{
    uint8 packet[maximum_packet_size];
    start_packet(packet, relay_packet, destination);
    append_packet_u16(packet, flags);
    append_packet_u16(packet, uint16(kind));
    append_packet_u32(packet, value);
    net_send(connection, packet);
}

// Pumps until the condition holds, at most the bound; a reader that must keep up
// with a flood pumps without a rest.
template <typename condition>
bool pump_until(net_connection *connection, condition done, int seconds = 20, bool rest = true)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        net_idle(connection);
        if (rest)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        else
            std::this_thread::yield();
    }
    return true;
}

int count_of(const std::string &prefix)
{
    int n = 0;
    for (const std::string &line : heard)
        n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

std::vector<std::string> lines_of(const std::string &prefix)
{
    std::vector<std::string> lines;
    for (const std::string &line : heard)
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    return lines;
}

void write_lines(const std::string &path, const std::vector<std::string> &lines)
{
    std::ofstream out(path);
    for (const std::string &line : lines)
        out << line << "\n";
}

std::vector<std::string> read_lines(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string scratch_path(const char *name)
{
    return std::string("/tmp/vask2-transport-") + std::to_string(getpid()) + "-" + name;
}

// A host and `clients` clients; each client sends `each` relay requests and the host
// broadcasts as many of its own. Every player writes what it heard. With `in_turn`
// the clients join one after another, each once the one before has joined.
void run_star(int clients, int each, bool in_turn)
{
    const int players = clients + 1;
    const int broadcasts = players * each;
    const std::string folder = scratch_path("star");
    signal_pipe joined[maximum_net_players], finish;
    std::vector<pid_t> pids;
    pids.push_back(start_process([&] {
        net_connection *connection = host_game();
        ASSERT_TRUE(pump_until(connection, [&] { return count_of("joined") == players; }, 60));
        for (int k = 0; k < each; ++k)
            send_relay(connection, everybody_destination, 0, 0, uint32(k));
        EXPECT_TRUE(pump_until(connection, [&] { return count_of("relay") == broadcasts; }, 60));
        write_lines(folder + "-0", heard);
        for (int i = 0; i < clients; ++i)
            finish.await(60);
        net_connection_dispose(connection);
        ProtocolShutdownModule(kTCPModuleType);
    }));
    for (int c = 1; c <= clients; ++c) {
        pids.push_back(start_process([&, c] {
            if (in_turn && c > 1) {
                ASSERT_TRUE(joined[c - 1].await(60));
            }
            char error[join_text_size] = "";
            net_connection *connection = join_game("", network_player_data_size, error);
            ASSERT_NE(connection, nullptr) << error;
            joined[c].post();
            EXPECT_TRUE(pump_until(connection, [&] { return count_of("joined") == players; }, 60));
            for (int k = 0; k < each; ++k)
                send_relay(connection, 0, relay_request, int16(c), uint32(k));
            EXPECT_TRUE(pump_until(connection, [&] { return count_of("relay") == broadcasts; }, 60));
            write_lines(folder + "-" + std::to_string(c), heard);
            finish.post();
            pump_until(connection, [&] { return count_of("disconnected") > 0; }, 30);
            net_connection_dispose(connection);
            ProtocolShutdownModule(kTCPModuleType);
        }));
    }
    for (pid_t pid : pids)
        EXPECT_EQ(finish_process(pid, 120), 0);

    const std::vector<std::string> host_heard = read_lines(folder + "-0");
    const std::vector<std::string> order = [&] {
        std::vector<std::string> relays;
        for (const std::string &line : host_heard)
            if (line.rfind("relay", 0) == 0)
                relays.push_back(line);
        return relays;
    }();
    EXPECT_EQ(int(order.size()), broadcasts);
    for (int c = 0; c <= clients; ++c) {
        SCOPED_TRACE("player " + std::to_string(c));
        const std::vector<std::string> lines = read_lines(folder + "-" + std::to_string(c));
        std::vector<std::string> relays, joins;
        for (const std::string &line : lines) {
            if (line.rfind("relay", 0) == 0)
                relays.push_back(line);
            if (line.rfind("joined", 0) == 0)
                joins.push_back(line);
        }
        // Every broadcast once, in the host's order.
        EXPECT_EQ(relays, order);
        // Every player heard of every player once; in turn, in the order they joined.
        EXPECT_EQ(int(joins.size()), players);
        for (int i = 0; in_turn && i < int(joins.size()); ++i)
            EXPECT_EQ(joins[size_t(i)], "joined " + std::to_string(i));
        std::remove((folder + "-" + std::to_string(c)).c_str());
    }
}

TEST(transport_program, PlayersHearEntriesInListOrderAndEveryBroadcastOnceInOneOrder)
{
    RUN_IN_NETWORK_NAMESPACE([] { run_star(3, 10, true); }, 150);
}

TEST(transport_program, SixteenPlayersHearEveryBroadcastOnceInOneOrder)
{
    RUN_IN_NETWORK_NAMESPACE([] { run_star(15, 4, false); }, 150);
}

// The host broadcasts while one player reads nothing: that player's queue fills and it
// alone is dropped; the other hears every broadcast and the stalled one's leaving.
TEST(transport_program, AFullQueueDropsOnlyItsPlayer)
{
    RUN_IN_NETWORK_NAMESPACE(
        [] {
            const std::string folder = scratch_path("full");
            signal_pipe joined, stalled_may_go, done, read_so_far;
            constexpr int32 acknowledgement_step = 2;
            const pid_t host = start_process([&] {
                net_connection *connection = host_game();
                ASSERT_TRUE(pump_until(connection, [&] { return count_of("joined") == 3; }, 60));
                int32 sent = 0, acknowledged = 0;
                // The reading player tells how far it has read, and is never sent more
                // than its queue holds; the stalled one fills its connection's buffers
                // and then its queue.
                while (count_of("left") == 0 && sent < 60000) {
                    while (read_so_far.await(0))
                        acknowledged += acknowledgement_step;
                    if (sent - acknowledged < 3) {
                        uint8 packet[maximum_packet_size];
                        start_packet(packet, relay_packet, everybody_destination);
                        append_packet_u16(packet, 0);
                        append_packet_u16(packet, 0);
                        append_packet_u32(packet, uint32(sent));
                        const std::vector<uint8> filler(3000, 0x5A);
                        append_packet_data(packet, filler.data(), int32(filler.size()));
                        net_send(connection, packet);
                        ++sent;
                    }
                    net_idle(connection);
                }
                EXPECT_EQ(lines_of("left"), std::vector<std::string>{"left 2"});
                write_lines(folder + "-sent", {std::to_string(sent)});
                stalled_may_go.post();
                stalled_may_go.post();
                // Pumped until the reader has heard everything: the last broadcasts may
                // still wait in the reader's outgoing queue.
                EXPECT_TRUE(pump_until(connection, [&] { return done.await(0); }, 60));
                net_connection_dispose(connection);
                ProtocolShutdownModule(kTCPModuleType);
            });
            const pid_t reader = start_process([&] {
                char error[join_text_size] = "";
                net_connection *connection = join_game("", network_player_data_size, error);
                ASSERT_NE(connection, nullptr) << error;
                joined.post();
                int32 told = 0;
                ASSERT_TRUE(pump_until(
                    connection,
                    [&] {
                        for (; (told + 1) * acknowledgement_step <= count_of("relay"); ++told)
                            read_so_far.post();
                        return count_of("left") > 0;
                    },
                    90, false));
                ASSERT_TRUE(stalled_may_go.await(60));
                const int32 sent = std::stoi(read_lines(folder + "-sent").at(0));
                EXPECT_TRUE(pump_until(connection, [&] { return count_of("relay") == sent; }, 60));
                EXPECT_EQ(count_of("disconnected"), 0);
                done.post();
                net_connection_dispose(connection);
                ProtocolShutdownModule(kTCPModuleType);
            });
            const pid_t stalled = start_process([&] {
                ASSERT_TRUE(joined.await(60));
                char error[join_text_size] = "";
                net_connection *connection = join_game("", network_player_data_size, error);
                ASSERT_NE(connection, nullptr) << error;
                // It reads nothing until the host has dropped it; then it hears so.
                ASSERT_TRUE(stalled_may_go.await(90));
                EXPECT_TRUE(pump_until(connection, [&] { return count_of("disconnected") > 0; }, 60));
                net_connection_dispose(connection);
                ProtocolShutdownModule(kTCPModuleType);
            });
            EXPECT_EQ(finish_process(host, 150), 0);
            EXPECT_EQ(finish_process(reader, 150), 0);
            EXPECT_EQ(finish_process(stalled, 150), 0);
            std::remove((folder + "-sent").c_str());
        },
        200);
}

// A host with a password, and a joining machine per row: a refusal comes at once with
// the host's reason, never after the join's 30 seconds.
TEST(transport_program, PasswordsAndPlayerDataDecideAJoinAtOnce)
{
    RUN_IN_NETWORK_NAMESPACE(
        [] {
            struct row {
                const char *password;
                int32 data_length;
                const char *refusal;   // null: joined
            };
            const row rows[] = {
                {"", 124, "password needed"},    {"guess", 124, "wrong password"},
                {"secret", 123, "wrong player data"}, {"secret", 125, "wrong player data"},
                {"secret", 124, nullptr},
            };
            signal_pipe done;
            const pid_t host = start_process([&] {
                net_connection *connection = host_game("secret");
                pump_until(connection, [&] { return done.await(0); }, 120);
                net_connection_dispose(connection);
                ProtocolShutdownModule(kTCPModuleType);
            });
            for (const row &r : rows) {
                SCOPED_TRACE(std::string(r.password) + " " + std::to_string(r.data_length));
                const pid_t guest = start_process([&] {
                    char error[join_text_size] = "";
                    const auto start = std::chrono::steady_clock::now();
                    net_connection *connection = join_game(r.password, r.data_length, error);
                    const auto taken = std::chrono::steady_clock::now() - start;
                    if (r.refusal) {
                        EXPECT_EQ(connection, nullptr);
                        EXPECT_STREQ(error, r.refusal);
                        EXPECT_LT(taken, std::chrono::seconds(10));
                    } else {
                        EXPECT_NE(connection, nullptr) << error;
                    }
                    if (connection)
                        net_connection_dispose(connection);
                    ProtocolShutdownModule(kTCPModuleType);
                });
                EXPECT_EQ(finish_process(guest, 60), 0);
            }
            done.post();
            EXPECT_EQ(finish_process(host, 60), 0);
        },
        200);
}

// A host shutting down closes its players one by one, the last joined first: each
// player still in the game hears of the ones closed before it.
TEST(transport_program, AHostShutsDownLastJoinedFirst)
{
    RUN_IN_NETWORK_NAMESPACE(
        [] {
            const std::string folder = scratch_path("shut");
            signal_pipe joined[4], ready;
            const pid_t host = start_process([&] {
                net_connection *connection = host_game();
                ASSERT_TRUE(pump_until(connection, [&] { return count_of("joined") == 4; }, 60));
                for (int i = 0; i < 3; ++i)
                    ready.await(60);
                net_connection_dispose(connection);
                ProtocolShutdownModule(kTCPModuleType);
            });
            std::vector<pid_t> guests;
            for (int c = 1; c <= 3; ++c) {
                guests.push_back(start_process([&, c] {
                    if (c > 1) {
                        ASSERT_TRUE(joined[c - 1].await(60));
                    }
                    char error[join_text_size] = "";
                    net_connection *connection = join_game("", network_player_data_size, error);
                    ASSERT_NE(connection, nullptr) << error;
                    joined[c].post();
                    EXPECT_TRUE(pump_until(connection, [&] { return count_of("joined") == 4; }, 60));
                    ready.post();
                    EXPECT_TRUE(pump_until(connection, [&] { return count_of("disconnected") > 0; }, 60));
                    std::vector<std::string> ends = lines_of("left");
                    ends.push_back("disconnected");
                    write_lines(folder + "-" + std::to_string(c), ends);
                    net_connection_dispose(connection);
                    ProtocolShutdownModule(kTCPModuleType);
                }));
            }
            EXPECT_EQ(finish_process(host, 120), 0);
            for (pid_t pid : guests)
                EXPECT_EQ(finish_process(pid, 120), 0);
            using lines = std::vector<std::string>;
            EXPECT_EQ(read_lines(folder + "-1"), (lines{"left 3", "left 2", "disconnected"}));
            EXPECT_EQ(read_lines(folder + "-2"), (lines{"left 3", "disconnected"}));
            EXPECT_EQ(read_lines(folder + "-3"), (lines{"disconnected"}));
            for (int c = 1; c <= 3; ++c)
                std::remove((folder + "-" + std::to_string(c)).c_str());
        },
        200);
}

} // namespace
