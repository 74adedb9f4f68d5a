// The network game's fuzz targets share this: the small two-team world of the
// simulation's targets, the network game's state, and connections without endpoints
// (a host joined by itself with two joined remote players, or a client of a host that
// is the fuzzer), made afresh for every input.
#pragma once

#include "../simulation/simulation_fuzzing.h"

#include "cseries/byte_swapping.h"
#include "networking/game_packets.h"
#include "networking/network_game.h"
#include "networking/network_lockstep.h"
#include "networking/transport.h"
#include "tag_files/string_definitions.h"

#include <cstdio>
#include <cstdlib>

namespace network_fuzz {

using namespace vask;

inline const char *texts(int16) { return "%d"; }
inline int32 no_progress(int16, const char *, int32) { return 0; }

inline void start()
{
    simulation_fuzz::start();
    initialize_string_definitions();
    set_log_stream(std::fopen("/dev/null", "w"));
    initialize_network_game();
}

// A network game under way on the small world: commands are taken and run.
inline void new_network_map()
{
    simulation_fuzz::new_map_with_units();
    game_data_record &g = *get_game_data();
    g.game_type = _game_type_network;
    g.flags = 0;
    g.game_time = 0;
    g.ticks_available = 0;
}

inline net_connection *new_connection()
{
    return net_connection_new(_connection_arranged_by_service, transport_queue_size, transport_queue_size,
                              process_game_packet, network_player_data_size, no_progress, texts, network_join_check,
                              check_game_packet_from_player);
}

// The player data a machine of ours joins with: its entry, stored, and its version.
inline void joining_data(uint8 *data)
{
    player_entry entry = {};
    entry.desired_team = NONE;
    entry.captain_identifier = NONE;
    build_join_player_data(&entry, data);
}

// A host joined by itself, and remote players 1 and 2 joined through their slots.
inline net_connection *new_host(int16 net_state)
{
    net_connection *connection = new_connection();
    if (!connection)
        abort();
    get_net_game_state()->connection = connection;
    get_net_game_state()->net_state = _net_gathering;
    char error[join_text_size];
    uint8 data[join_player_data_size];
    joining_data(data);
    if (!net_host_game(connection, nullptr, "", 1, error) ||
        !net_join_game(connection, nullptr, "Host", "", data, sizeof data, error, true))
        abort();
    for (int16 id = 1; id <= 2; ++id) {
        if (!add_host_player(connection, "", nullptr, next_free_player_id(connection)))
            abort();
        uint8 packet[maximum_packet_size];
        build_join_request(packet, "Remote", "", data, sizeof data);
        const int16 slot = find_player_slot(connection, id);
        circular_queue_write(packet, packet_length(packet), &connection->host->slots[slot].incoming);
        for (int i = 0; i < 4; ++i)
            net_idle(connection);
    }
    get_net_game_state()->net_state = net_state;
    return connection;
}

// A client, player 2, of a host that the fuzzer speaks for.
inline net_connection *new_client(int16 net_state, endpoint_record *record)
{
    net_connection *connection = new_connection();
    if (!connection)
        abort();
    connection->state = _connection_joined_or_hosting;
    connection->own_player_id = 2;
    record->flags.store(_record_in_use);
    connection->client_record = record;
    get_net_game_state()->connection = connection;
    get_net_game_state()->net_state = net_state;
    return connection;
}

inline void dispose(net_connection *connection)
{
    connection->client_record = nullptr;
    initialize_network_game();
    net_connection_dispose(connection);
    clear_pending_error();
}

} // namespace network_fuzz
