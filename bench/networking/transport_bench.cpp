// The transport's cost over plain sockets on the loopback: a 24-byte command packet
// (the header and a 16-byte command) from a client to the host's game, which sends
// it on to everybody, until every player has it: one client, and seven; against the
// same 24 bytes echoed over a plain TCP stream and plain UDP datagrams. All the
// connections live in this process and are pumped by its one thread. Runs in a
// network namespace of its own where one can be made.
#include "networking/transport.h"

#include "bench_ratios.h"
#include "cseries/byte_swapping.h"
#include "networking/loopback_echoes.h"
#include "networking/netmodule/net_modules.h"
#include "networking/own_network_namespace.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace vask;
using namespace loopback_echoes;

namespace {

constexpr int32 command_packet_size = 24;
constexpr uint16 command_packet_type = 1;

// Packets each connection's game was handed.
struct heard_count {
    net_connection *connection;
    int64 packets;
};
std::vector<heard_count> heard;

void count_packet(net_connection *connection, void *packet)
{
    if (packet_type(packet) != command_packet_type)
        return;
    // The host's game sends a player's command on to everybody.
    if (connection->host && packet_destination(packet) != everybody_destination) {
        set_packet_destination(packet, everybody_destination);
        net_send(connection, packet);
        return;
    }
    for (heard_count &h : heard)
        if (h.connection == connection)
            ++h.packets;
}

const char *no_text(int16) { return ""; }
int32 no_progress(int16, const char *, int32) { return 0; }
bool any_data(const void *, int32, char *) { return true; }
bool any_packet(net_connection *, int16, void *) { return true; }

net_connection *new_connection()
{
    net_connection *c = net_connection_new(_connection_over_endpoints, transport_queue_size, transport_queue_size,
                                           count_packet, network_player_data_size, no_progress, no_text, any_data,
                                           any_packet);
    heard.push_back({c, 0});
    return c;
}

struct star {
    std::vector<net_connection *> connections;   // the host first
    bool ready = false;

    explicit star(int clients)
    {
        start_network_modules();
        ProtocolInitModule(kTCPModuleType);
        heard.clear();
        const std::vector<uint8> data(network_player_data_size, 0);
        char error[join_text_size] = "";
        net_connection *host = new_connection();
        protocol_config *config = create_tcpip_config(kTCPModuleType, "bench", 0, default_host_port);
        ready = config && net_host_game(host, config, "", 1, error) &&
                net_join_game(host, config, "Host", "", data.data(), int32(data.size()), error, true);
        ProtocolDisposeConfig(config);
        set_max_connections(host, maximum_net_players);
        connections.push_back(host);
        for (int i = 0; ready && i < clients; ++i) {
            net_connection *client = new_connection();
            protocol_config *join = create_tcpip_config(kTCPModuleType, "bench", 0x7F000001, default_host_port);
            // The host's pumps answer the join: a thread pumps it meanwhile.
            std::atomic<bool> joining{true};
            std::thread host_pump([&] {
                while (joining.load())
                    net_idle(host);
            });
            ready = join && net_join_game(client, join, "Client", "", data.data(), int32(data.size()), error, false);
            joining = false;
            host_pump.join();
            ProtocolDisposeConfig(join);
            connections.push_back(client);
        }
    }
    ~star()
    {
        for (auto c = connections.rbegin(); c != connections.rend(); ++c)
            net_connection_dispose(*c);
        ProtocolShutdownModule(kTCPModuleType);
        shutdown_network_modules();
    }
};

void transport_command_to_everybody(benchmark::State &state)
{
    star game(int(state.range(0)));
    if (!game.ready) {
        state.SkipWithError("the game could not be formed");
        return;
    }
    uint8 packet[maximum_packet_size];
    start_packet(packet, command_packet_type, 0);
    const uint8 command[command_packet_size - packet_header_size] = {0, 16, 3, 0xFF};
    append_packet_data(packet, command, sizeof command);
    int64 expected = 0;
    for (auto _ : state) {
        net_send(game.connections[1], packet);
        ++expected;
        bool everybody = false;
        while (!everybody) {
            everybody = true;
            for (net_connection *c : game.connections)
                net_idle(c);
            for (const heard_count &h : heard)
                everybody = everybody && h.packets >= expected;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(transport_command_to_everybody)->Arg(1)->Arg(7);
BENCHMARK(raw_stream_echo)->Arg(command_packet_size);
BENCHMARK(raw_datagram_echo)->Arg(command_packet_size);

int main(int argc, char **argv)
{
    enter_own_network_namespace_if_possible();
    return run_benchmarks_printing_ratios(argc, argv,
                                          {{"transport_command_to_everybody/1", "raw_stream_echo/24"},
                                           {"transport_command_to_everybody/7", "raw_stream_echo/24"},
                                           {"transport_command_to_everybody/1", "raw_datagram_echo/24"},
                                           {"transport_command_to_everybody/7", "raw_datagram_echo/24"}});
}
