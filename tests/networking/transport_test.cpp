// The transport without endpoints: a host whose remote players are slots fed by the
// test, and a client whose host is the test. Joining and its refusals, the order of
// player entries and broadcasts, what a remote player may send (a row per rule: the
// host drops a player that breaks one and keeps one that does not), and what a client
// takes from its host.
#include "networking/game_packets.h"
#include "networking/network_game.h"
#include "networking/network_lockstep.h"
#include "networking/transport.h"

#include "cseries/byte_swapping.h"
#include "shell/commands.h"
#include "simulation/commands.h"

#include "host_without_endpoints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace vask;
using namespace network_test;

namespace {

// The payload starts at byte 8, after the packet's header. An entry holds its player's id in bytes
// 8 and 9, its flags in 10 and 11 and its name from 12. Nothing here checks the length, so the
// caller must pass a whole entry.
int16 entry_id(const bytes &packet) { return read_big_endian<int16>(packet.data() + 8); }
uint16 entry_flags(const bytes &packet) { return read_big_endian<uint16>(packet.data() + 10); }

TEST_F(host_transport, JoiningPlayersHearEveryEntryInListOrder)
{
    const int16 first = join_remote("First");
    // sent_to also empties what it returns: the same call further down yields only what was sent
    // since this one.
    std::vector<bytes> to_first = sent_to(first);
    // The host's entry, then its own as its acceptance, then its own again as a change.
    ASSERT_EQ(to_first.size(), 3u);
    EXPECT_EQ(entry_id(to_first[0]), 0);
    EXPECT_EQ(entry_flags(to_first[0]), 0);
    EXPECT_EQ(entry_id(to_first[1]), first);
    // Flag 1 marks the entry that accepts its receiver. The entry that follows carries the same id
    // with flag 0.
    EXPECT_EQ(entry_flags(to_first[1]), 1);
    EXPECT_EQ(entry_id(to_first[2]), first);
    EXPECT_EQ(entry_flags(to_first[2]), 0);

    const int16 second = join_remote("Second");
    const std::vector<bytes> to_second = sent_to(second);
    // One more than the first player got: the host, the first player, its own acceptance, then its
    // own entry again.
    ASSERT_EQ(to_second.size(), 4u);
    EXPECT_EQ(entry_id(to_second[0]), 0);
    EXPECT_EQ(entry_id(to_second[1]), first);
    EXPECT_EQ(entry_id(to_second[2]), second);
    EXPECT_EQ(entry_flags(to_second[2]), 1);
    // The first player hears of the newcomer once.
    to_first = sent_to(first);
    ASSERT_EQ(to_first.size(), 1u);
    EXPECT_EQ(entry_id(to_first[0]), second);
    // The name is compared as a C string, so it must end in a zero within the packet.
    EXPECT_STREQ(reinterpret_cast<const char *>(to_first[0].data() + 12), "Second");
    EXPECT_TRUE(host_player_joined(connection, second));
}

TEST_F(host_transport, PasswordsAndPlayerDataDecideAJoin)
{
    struct row {
        const char *host_password;
        const char *sent;
        int32 data_length;
        const char *refusal;   // null: joined
    };
    // The two lengths around 124 show that the player data must match exactly: 123 and 125 are
    // both refused. A host without a password takes whatever is sent, while one with a password
    // tells an empty answer from a wrong one.
    const row rows[] = {
        {"", "anything", 124, nullptr},
        {"secret", "secret", 124, nullptr},
        {"secret", "", 124, "password needed"},
        {"secret", "guess", 124, "wrong password"},
        {"", "", 123, "wrong player data"},
        {"", "", 125, "wrong player data"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.host_password) + "/" + r.sent + "/" + std::to_string(r.data_length));
        // The password belongs to the host, so each row opens a host with its own.
        open_host(r.host_password);
        const int16 id = connect_remote();
        send_from(id, join_request("Guest", r.sent, network_test::player_data(1, r.data_length)));
        const std::vector<bytes> answers = sent_to(id);
        ASSERT_FALSE(answers.empty());
        // A joined player gets entries rather than a single answer, so the packet count below
        // holds for refusals only.
        if (!r.refusal) {
            EXPECT_TRUE(host_player_joined(connection, id));
            continue;
        }
        // The refusal must be the sole packet: a refused player hears no entries. Its text takes
        // the place of the payload, from byte 8.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(packet_type(answers[0].data()), _join_refused_packet);
        EXPECT_STREQ(reinterpret_cast<const char *>(answers[0].data() + 8), r.refusal);
        // Refused and its refusal sent: it leaves.
        pump();
        EXPECT_FALSE(listed(id));
    }
}

TEST_F(host_transport, BroadcastsReachEveryJoinedPlayerInOneOrder)
{
    const int16 a = join_remote("A"), b = join_remote("B");
    // Connected but never sends a join request, so the broadcasts must pass it by.
    const int16 waiting = connect_remote();
    // Called for their effect: the entries from joining are taken out, so that the counts below
    // are of broadcasts alone.
    sent_to(a), sent_to(b);
    delivered.clear();
    for (uint16 k = 0; k < 5; ++k) {
        uint8 packet[maximum_packet_size];
        // k goes in as both of the last two arguments, and the number read back at byte 10 tells
        // which broadcast a packet is.
        build_configuration_packet(packet, everybody_destination, 0, int16(k), k);
        ASSERT_TRUE(net_send(connection, packet));
    }
    pump(8);
    for (int16 id : {a, b}) {
        const std::vector<bytes> got = sent_to(id);
        // Must stop the test on a wrong count, as the loop below indexes five packets.
        ASSERT_EQ(got.size(), 5u);
        for (uint16 k = 0; k < 5; ++k)
            EXPECT_EQ(read_big_endian<uint16>(got[k].data() + 10), k);
    }
    // The host's own game hears them too, in the same order; one not yet joined hears nothing.
    ASSERT_EQ(delivered.size(), 5u);
    for (uint16 k = 0; k < 5; ++k)
        EXPECT_EQ(read_big_endian<uint16>(delivered[k].data() + 10), k);
    // Empty altogether: neither a broadcast nor an entry about the two players who joined before
    // it connected.
    EXPECT_TRUE(sent_to(waiting).empty());
}

TEST_F(host_transport, AFullQueueDropsOnlyItsPlayer)
{
    const int16 full = join_remote("Full"), fine = join_remote("Fine");
    sent_to(full), sent_to(fine);
    // Leaves at most ten bytes free, and a configuration packet needs at least twelve, since its
    // last number sits at bytes 10 and 11. The filler goes straight into the slot's outgoing
    // queue, so nothing is sent through the connection to fill it.
    const bytes filler(transport_queue_size - 10, 0);
    ASSERT_TRUE(circular_queue_write(filler.data(), int32(filler.size()), &slot_of(full).outgoing));
    uint8 packet[maximum_packet_size];
    build_configuration_packet(packet, everybody_destination, 0, 7, 7);
    // The send succeeds although one receiver has no room: the full queue costs that player its
    // place, not the sender its broadcast.
    ASSERT_TRUE(net_send(connection, packet));
    pump(8);
    EXPECT_FALSE(listed(full));
    EXPECT_TRUE(listed(fine));
    // The one still in the game heard its playmate leave, then the broadcast.
    const std::vector<bytes> got = sent_to(fine);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(packet_type(got[0].data()), _player_left_packet);
    EXPECT_EQ(packet_type(got[1].data()), _configuration_packet);
}


// The packet's length field set; bytes added to reach a longer length.
bytes with_length(bytes packet, uint16 length)
{
    // Only the header's field, bytes 2 and 3, is sure to change. A longer length up to
    // maximum_packet_size also pads the packet with zeros, so that all the bytes it announces are
    // there. A length of 0, or one above the maximum, leaves the bytes as they were and the header
    // disagrees with them.
    write_big_endian<uint16>(packet.data() + 2, length);
    if (length > packet.size() && length <= maximum_packet_size)
        packet.resize(length, 0);
    return packet;
}

// What a joined remote player may send its host: a row per rule. A packet that breaks
// one drops the player; the others keep it.
TEST_F(host_transport, ARemotePlayerThatBreaksARuleIsDropped)
{
    uint8 p[maximum_packet_size];
    // Every row is built in the same buffer p, so the bytes are copied out before the next build
    // writes over them.
    const auto built = [&](auto build) {
        build(p);
        return packet_bytes(p);
    };
    chat_sender sender = {};
    std::snprintf(sender.name, sizeof sender.name, "Not Me");
    struct row {
        const char *name;
        bytes packet;
        bool kept;
    };
    const bytes data = network_test::player_data(3);
    // Several dropped rows differ from a kept one in a single respect, which pins the rule down:
    // game data of 481 bytes against 480, a movement command to everybody or to player 0 against
    // one to the host itself, a chat with its flag 0 against 1. A new rule is best given such a
    // pair.
    std::vector<row> rows = {
        {"a chat request to the host's player", built([&](uint8 *b) { build_chat_packet(b, 0, "hi", &sender, 1, 2, 0); }), true},
        {"a command to the host", command_packet(_movement_command, 8), true},
        {"a team request", built([](uint8 *b) { build_configuration_packet(b, 0, 1, team_request_kind, 0); }), true},
        {"its own game data", built([](uint8 *b) { const uint8 d[480] = {}; build_game_data_packet(b, d, 480); }), true},
        {"a player left to everybody", built([](uint8 *b) { build_player_left_packet(b, everybody_destination, 0); }), false},
        {"a command to everybody", command_packet(_movement_command, 8, everybody_destination), false},
        {"a command to the host's player", command_packet(_movement_command, 8, 0), false},
        {"the clock stopped", built([](uint8 *b) { build_server_command_packet(b, host_destination, 1); }), false},
        {"a sync check", command_packet(_sync_check_command, 12), false},
        {"a time command", command_packet(_time_command, 0), false},
        {"a player-left command", command_packet(_player_left_command, 0), false},
        {"a command past 2048 bytes", command_packet(_drawing_command, 2100), false},
        {"a command whose size is not its packet's", with_length(command_packet(_movement_command, 8), 30), false},
        {"the start posted", built([](uint8 *b) { build_configuration_packet(b, 0, 0, start_game_kind, 0); }), false},
        {"a request other than a team's", built([](uint8 *b) { build_configuration_packet(b, 0, 1, 100, 0); }), false},
        {"a chat that is no request", built([&](uint8 *b) { build_chat_packet(b, 0, "hi", &sender, 0, 2, 0); }), false},
        {"a synchronisation", built([](uint8 *b) { build_sync_packet(b, everybody_destination); }), false},
        {"game information", built([](uint8 *b) { game_entry_data e = {}; build_game_information_packet(b, 0, &e); }), false},
        {"another player's data update", built([&](uint8 *b) { build_player_data_update(b, 0, data.data(), 124); }), false},
        {"game data past 480 bytes", built([](uint8 *b) { const uint8 d[481] = {}; build_game_data_packet(b, d, 481); }), false},
        {"a second join request", join_request("Again", "", data), false},
        {"a packet of type 9", built([](uint8 *b) { start_packet(b, 9, 0); }), false},
        {"a transport packet of type 0x8009", built([](uint8 *b) { start_packet(b, 0x8009, host_destination); }), false},
        {"a length of 0", with_length(command_packet(_movement_command, 8), 0), false},
        {"a length of 5000", with_length(command_packet(_movement_command, 8), 5000), false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Each row needs a fresh player, because most rows end with theirs dropped.
        const int16 id = join_remote("Rule Tester");
        sent_to(id);
        // An answer to the synchronisation about itself is fine; about another is not.
        send_from(id, r.packet);
        EXPECT_EQ(listed(id), r.kept);
        // All rows share one host, so a player that was kept is removed by hand and the next row
        // starts without it.
        if (listed(id))
            drop_player(connection, id);
    }
}

TEST_F(host_transport, APlayerSendsNothingButAJoinRequestBeforeJoining)
{
    const int16 silent = connect_remote();
    // The same command is accepted from a joined player, so what differs here is only that no join
    // came first.
    send_from(silent, command_packet(_movement_command, 8));
    EXPECT_FALSE(listed(silent));

    const int16 nameless = connect_remote();
    // Sixteen bytes by hand: type 0x8000, length 0x0010, the destination at byte 4, then eight
    // characters from byte 8 with no zero to end them. The length agrees with the bytes, so a
    // reader that looked for the terminator without a bound would run past the packet.
    bytes broken = {0x80, 0x00, 0x00, 0x10, host_destination, 0, 0, 0, 'n', 'o', ' ', 'n', 'u', 'l', '!', '!'};
    send_from(nameless, broken);
    EXPECT_FALSE(listed(nameless));
}

TEST_F(host_transport, TheHostFillsInWhoSentAChat)
{
    const int16 id = join_remote("Honest");
    sent_to(id);
    chat_sender forged = {};
    std::snprintf(forged.name, sizeof forged.name, "The Host");
    uint8 packet[maximum_packet_size];
    // The request flag and the destination 0 make this a chat that a player may send, so the
    // forged name is the one thing out of order.
    build_chat_packet(packet, 0, "hello", &forged, request_to_host_flag, _chat_to_everybody, 0);
    // Emptied so that the last packet delivered is the chat and not something from the join.
    delivered.clear();
    send_from(id, packet_bytes(packet));
    ASSERT_FALSE(delivered.empty());
    chat_packet_fields fields;
    ASSERT_TRUE(read_chat_packet(delivered.back().data(), &fields));
    // Checks that the forged name does not survive, not which name replaces it. The text must come
    // through unchanged.
    EXPECT_STRNE(fields.sender.name, "The Host");
    EXPECT_STREQ(fields.text, "hello");
}

// A client whose host is the test: it writes into the client's incoming queue.
struct client_transport : ::testing::Test {
    net_connection *connection = nullptr;

    void SetUp() override
    {
        delivered.clear();
        connection = net_connection_new(_connection_arranged_by_service, transport_queue_size, transport_queue_size,
                                        record_packet, network_player_data_size, no_progress, transport_text,
                                        data_of_124_bytes, check_game_packet_from_player);
        ASSERT_NE(connection, nullptr);
        // No join is exchanged here: the state is set by hand, as is the player id 2, to which the
        // tests address their entries and transport packets.
        connection->state = _connection_joined_or_hosting;
        connection->own_player_id = 2;
    }
    void TearDown() override
    {
        net_connection_dispose(connection);
        delivered.clear();
    }

    void from_host(const uint8 *packet, uint8 source)
    {
        // The source, byte 5, is written into a copy, so the caller's packet stays as built. The
        // assertion below leaves only this helper: a test that calls it runs on after a failure.
        bytes copy = packet_bytes(packet);
        copy[5] = source;
        ASSERT_TRUE(circular_queue_write(copy.data(), int32(copy.size()), &connection->client_incoming));
    }
};

TEST_F(client_transport, AClientTakesOneTransportPacketPerPump)
{
    const bytes data = network_test::player_data(5);
    // Ten different ids, all queued before the first pump, so each entry taken lengthens the
    // player list by one.
    for (int16 id = 10; id < 20; ++id) {
        uint8 packet[maximum_packet_size];
        build_player_entry_packet(packet, 2, id, 0, "Someone", data.data(), 124);
        from_host(packet, transport_source);
    }
    // The count after each pump is the proof: after the third it must be 3, neither 2 nor 10.
    for (int n = 1; n <= 10; ++n) {
        net_idle(connection);
        EXPECT_EQ(connection->player_list_count, n);
    }
    // Each became a status packet for the game.
    net_idle(connection);
    EXPECT_EQ(delivered.size(), 10u);
}

TEST_F(client_transport, AClientTakesPacketsOnlyFromItsHost)
{
    struct row {
        const char *name;
        uint16 type;
        uint8 source;
        bool taken;
    };
    // The first four rows are two pairs, each sending one type from two sources. Source 0 is right
    // for a game packet and wrong for a transport packet.
    const row rows[] = {
        {"a game packet from the host's game", _configuration_packet, 0, true},
        {"a game packet from another player", _configuration_packet, 1, false},
        {"a transport packet from the host's transport", _game_ended_packet, transport_source, true},
        {"a transport packet from the host's game", _game_ended_packet, 0, false},
        {"a join request, which only a host takes", _join_request_packet, transport_source, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // The client has no real endpoint, so a record on the stack stands in its place. A refused
        // packet shows as the broken flag on it.
        endpoint_record record = {};
        record.flags.store(_record_in_use);
        connection->client_record = &record;
        uint8 packet[maximum_packet_size];
        if (r.type == _configuration_packet)
            build_configuration_packet(packet, everybody_destination, 0, 1, 1);
        else
            start_packet(packet, r.type, 2);
        from_host(packet, r.source);
        net_idle(connection);
        EXPECT_EQ((record.flags.load() & _record_broken) == 0, r.taken);
        // The record ends with this pass of the loop, so the connection must let go of it before
        // the next row or TearDown. An assertion that returned from the test above this line would
        // leave the pointer dangling.
        connection->client_record = nullptr;
        // Whatever a refused packet left in the queue must not be read as part of the next row.
        reset_circular_queue(&connection->client_incoming);
    }
}

} // namespace
