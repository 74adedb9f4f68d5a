// A host without endpoints (a connection of the kind no endpoint carries), joined by
// itself; its remote players are slots the test writes into and reads from; and the
// packets the tests build. The transport's, the game packets' and the lockstep's tests
// share it, and the hostile peer builds its packets with it.
#pragma once

#include "networking/game_packets.h"
#include "networking/network_game.h"
#include "networking/transport.h"

#include "cseries/byte_swapping.h"
#include "shell/commands.h"
#include "simulation/commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace network_test {

using namespace vask;
using bytes = std::vector<uint8>;

inline const char *transport_text(int16 index)
{
    static const char *const texts[] = {"joining", "cancelled", "no answer", "open failed %d", "listen failed %d",
                                        "no queues", "no host block", "no close", "no shut-down", "password needed",
                                        "wrong password"};
    return index >= 0 && index < 11 ? texts[index] : "";
}

inline int32 no_progress(int16, const char *, int32) { return 0; }

inline bool data_of_124_bytes(const void *, int32 length, char *text)
{
    if (length == network_player_data_size)
        return true;
    std::snprintf(text, join_text_size, "wrong player data");
    return false;
}

inline std::vector<bytes> delivered;

inline void record_packet(net_connection *, void *packet)
{
    const uint8 *p = static_cast<const uint8 *>(packet);
    delivered.emplace_back(p, p + packet_length(packet));
}

inline bytes packet_bytes(const uint8 *packet) { return bytes(packet, packet + packet_length(packet)); }

inline bytes player_data(uint8 fill, int32 length = network_player_data_size) { return bytes(size_t(length), fill); }

// A command packet of a command of the type with a payload of zeros.
inline bytes command_packet(int16 type, int32 payload, uint8 destination = host_destination, int16 player = NONE)
{
    uint8 command[command_buffer_size];
    command_cursor cursor;
    start_command(&cursor, command, sizeof command, type);
    set_command_player(command, player);
    const bytes fill(size_t(payload), 0);
    append_command_data(&cursor, payload, fill.data());
    uint8 packet[maximum_packet_size];
    build_command_packet(packet, destination, command);
    return packet_bytes(packet);
}

// A host without endpoints (a connection of the kind no endpoint carries), joined by
// itself; remote players are slots the test writes into and reads from.
struct host_transport : ::testing::Test {
    // The game packets a host hands its game: the test records them, or the network
    // game takes them (process_game_packet).
    packet_handler handler = record_packet;

    net_connection *connection = nullptr;
    char error[join_text_size] = "";

    void SetUp() override { open_host(""); }
    void TearDown() override
    {
        net_connection_dispose(connection);
        delivered.clear();
    }

    void open_host(const char *password)
    {
        if (connection)
            net_connection_dispose(connection);
        delivered.clear();
        connection = net_connection_new(_connection_arranged_by_service, transport_queue_size, transport_queue_size,
                                        handler, network_player_data_size, no_progress, transport_text,
                                        data_of_124_bytes, check_game_packet_from_player);
        ASSERT_NE(connection, nullptr);
        ASSERT_TRUE(net_host_game(connection, nullptr, password, 1, error));
        const bytes data = player_data(0x10);
        ASSERT_TRUE(net_join_game(connection, nullptr, "Host", password, data.data(), int32(data.size()), error, true));
        EXPECT_EQ(own_player_id(connection), 0);
    }

    player_slot &slot_of(int16 id) { return connection->host->slots[find_player_slot(connection, id)]; }

    void pump(int times = 4)
    {
        for (int i = 0; i < times; ++i)
            net_idle(connection);
    }

    // A remote player's connection: listed, with nothing sent yet.
    int16 connect_remote()
    {
        const int16 id = next_free_player_id(connection);
        EXPECT_TRUE(add_host_player(connection, "", nullptr, id));
        return id;
    }

    void send_from(int16 id, const bytes &packet)
    {
        ASSERT_NE(find_player_slot(connection, id), NONE);
        ASSERT_TRUE(circular_queue_write(packet.data(), int32(packet.size()), &slot_of(id).incoming));
        pump();
    }

    bytes join_request(const char *name, const char *password, const bytes &data)
    {
        uint8 packet[maximum_packet_size];
        build_join_request(packet, name, password, data.data(), int32(data.size()));
        return packet_bytes(packet);
    }

    int16 join_remote(const char *name, const char *password = "")
    {
        const int16 id = connect_remote();
        send_from(id, join_request(name, password, player_data(uint8(0x20 + id))));
        return id;
    }

    // What the host has queued for a remote player, taken out.
    std::vector<bytes> sent_to(int16 id)
    {
        std::vector<bytes> packets;
        if (find_player_slot(connection, id) == NONE)
            return packets;
        uint8 packet[maximum_packet_size];
        while (circular_queue_read_packet(&slot_of(id).outgoing, packet, sizeof packet) == _packet_taken)
            packets.push_back(packet_bytes(packet));
        return packets;
    }

    bool listed(int16 id) { return find_host_player(connection, id) != NONE; }
};

} // namespace network_test
