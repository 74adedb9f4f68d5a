// The host's side of the lockstep and the network game's packets, on a host without
// endpoints whose remote players are slots of the test: the command clock's stamps,
// time commands, whose player a command names, the command budgets, the chat relay,
// and the readers of game packets with what they refuse.
#include "host_without_endpoints.h"

#include "networking/network_hooks.h"
#include "networking/network_lockstep.h"
#include "shell/commands.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace network_test;

namespace {

uint32 fake_now = 0;
uint32 fake_clock() { return fake_now; }

// The network game's own host: its packets go to process_game_packet.
struct network_host : host_transport {
    network_host() { handler = process_game_packet; }

    void SetUp() override
    {
        allocate_game_data();
        initialize_network_game();
        host_transport::SetUp();
        get_net_game_state()->connection = connection;
        get_net_game_state()->net_state = _net_in_game;
        get_network_hooks().command_clock_milliseconds = fake_clock;
        fake_now = 1000000;
        start_clock();
    }
    void TearDown() override
    {
        get_network_hooks() = network_hooks{};
        initialize_network_game();
        host_transport::TearDown();
    }

    void start_clock()
    {
        uint8 packet[maximum_packet_size];
        build_server_command_packet(packet, host_destination, _start_command_clock);
        net_send(connection, packet);
        pump();
        ASSERT_TRUE(get_command_clock()->running);
    }

    // The commands the host stamped and sent to everybody, as a joined player got them.
    std::vector<bytes> stamped_for(int16 id)
    {
        std::vector<bytes> commands;
        for (const bytes &p : sent_to(id))
            if (packet_type(p.data()) == _command_packet)
                commands.push_back(bytes(p.begin() + 8, p.end()));
        return commands;
    }
};


TEST_F(network_host, TheHostStampsCommandsWithTheTickOfItsClock)
{
    const int16 id = join_remote("Player");
    sent_to(id);
    struct row {
        uint32 after;
        int32 tick;
    };
    // Integer arithmetic: 1000 ms and 1033 ms are both tick 30; past 40 hours the
    // milliseconds times 30 no longer fit 32 bits, and the tick still counts on.
    for (const row r : {row{1000, 30}, row{1033, 30}, row{1034, 31}, row{150000000, 4500000}}) {
        SCOPED_TRACE(r.after);
        fake_now = get_command_clock()->start_time + r.after;
        send_from(id, command_packet(_movement_command, 8));
        const std::vector<bytes> commands = stamped_for(id);
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(command_time(commands.back().data()), r.tick);
        EXPECT_EQ(command_player(commands.back().data()), id);
    }
}

// In a game under way the host's clock runs at most thirty seconds (900 ticks) past the
// tick its own world has reached: a host starved of the processor holds the game back
// rather than stamping more than its own queues hold; it runs on from where it waited.
TEST_F(network_host, TheHostsClockWaitsForItsOwnWorld)
{
    const int16 id = join_remote("Player");
    sent_to(id);
    game_data_record &g = *get_game_data();
    const uint16 was_type = g.game_type, was_state = g.game_state;
    const int32 was_time = g.game_time;
    g.game_type = _game_type_network;
    g.game_state = _state_game_in_progress;
    g.flags &= ~uint32(_game_no_map);
    struct row {
        uint32 later;      // milliseconds after the last row
        int32 game_time;   // the host's world
        int32 tick;        // the stamp
    };
    for (const row r : {row{1000, 100, 30}, row{60000, 100, 1000}, row{1000, 100, 1000}, row{1000, 400, 1030}}) {
        fake_now += r.later;
        g.game_time = r.game_time;
        send_from(id, command_packet(_movement_command, 8));
        const std::vector<bytes> commands = stamped_for(id);
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(command_time(commands.back().data()), r.tick) << r.later << " ms later, the world at " << r.game_time;
    }
    g.game_type = was_type;
    g.game_state = was_state;
    g.game_time = was_time;
}

TEST_F(network_host, TimeCommandsGoOutWhenMoreThanThreeTicksPassed)
{
    const int16 id = join_remote("Player");
    send_time_command_if_due();
    pump();
    sent_to(id);
    const uint32 start = get_command_clock()->start_time;
    fake_now = start + 3 * 1000 / 30 + 1;   // tick 3: not yet
    send_time_command_if_due();
    pump();
    EXPECT_TRUE(stamped_for(id).empty());
    fake_now = start + 4 * 1000 / 30 + 1;   // tick 4: an empty command
    send_time_command_if_due();
    pump();
    const std::vector<bytes> commands = stamped_for(id);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(command_type(commands[0].data()), _time_command);
    EXPECT_EQ(command_size(commands[0].data()), 8);
    EXPECT_EQ(command_time(commands[0].data()), 4);
    EXPECT_EQ(command_player(commands[0].data()), NONE);
}

TEST_F(network_host, TheHostsOwnCommandsNameItsPlayerButAPlayerLeftNamesWhoLeft)
{
    const int16 id = join_remote("Player");
    sent_to(id);
    send_command_packet(command_packet(_movement_command, 8).data() + 8, host_destination);
    send_player_left_command(id);
    pump();
    const std::vector<bytes> commands = stamped_for(id);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(command_player(commands[0].data()), 0);
    EXPECT_EQ(command_type(commands[1].data()), _player_left_command);
    EXPECT_EQ(command_player(commands[1].data()), id);
}

// The time, sync-check, player-left and end-of-game commands are the host's own: a
// player who sends one is dropped, and nobody is sent it.
TEST_F(network_host, APlayerSendingOneOfTheHostsOwnCommandsIsDropped)
{
    const int16 witness = join_remote("Witness");
    const struct {
        int16 type;
        int32 payload;
    } rows[] = {{_time_command, 0}, {_sync_check_command, 12}, {_player_left_command, 0}, {_end_game_command, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.type);
        const int16 id = join_remote("Player");
        sent_to(witness);
        send_from(id, command_packet(row.type, row.payload));
        EXPECT_FALSE(listed(id));
        // Only the host's own word that the player left may go out.
        for (const bytes &c : stamped_for(witness))
            EXPECT_TRUE(command_type(c.data()) == _player_left_command && command_player(c.data()) == id)
                << "stamped a command of type " << command_type(c.data());
    }
}

TEST_F(network_host, AStoppedClockStampsNothing)
{
    const int16 id = join_remote("Player");
    sent_to(id);
    uint8 packet[maximum_packet_size];
    build_server_command_packet(packet, host_destination, _stop_command_clock);
    net_send(connection, packet);
    pump();
    send_from(id, command_packet(_movement_command, 8));
    EXPECT_TRUE(stamped_for(id).empty());
}

TEST_F(network_host, APlayerThatFloodsIsDroppedAndTheirSumIsBounded)
{
    // One player past 2048 bytes within a second is flooding.
    const int16 flooder = join_remote("Flooder");
    sent_to(flooder);
    for (int i = 0; i < 4 && listed(flooder); ++i)
        send_from(flooder, command_packet(_drawing_command, 600));
    EXPECT_FALSE(listed(flooder));

    // Five players within their own budgets: past 8192 bytes a second among them, a
    // command is stamped for nobody, and its sender stays.
    std::vector<int16> players;
    for (int i = 0; i < 5; ++i)
        players.push_back(join_remote("Busy"));
    fake_now += 2000;
    int32 sent = 0;
    for (int round = 0; round < 3; ++round)
        for (int16 id : players) {
            send_from(id, command_packet(_drawing_command, 600));
            sent += 1;
        }
    for (int16 id : players)
        EXPECT_TRUE(listed(id));
    const std::vector<bytes> commands = stamped_for(players[0]);
    int32 stamped_bytes = 0;
    for (const bytes &c : commands)
        stamped_bytes += int32(c.size());
    EXPECT_LT(int32(commands.size()), sent);
    EXPECT_LE(stamped_bytes, all_players_command_budget);
}

TEST_F(network_host, AChatReachesItsRecipientsOnceWithNoExtraCopy)
{
    get_net_game_state()->net_state = _net_gathering;
    const int16 a = join_remote("A"), b = join_remote("B"), c = join_remote("C");
    sent_to(a), sent_to(b), sent_to(c);
    net_game_state &n = *get_net_game_state();
    // A leads a team with B; C stands alone.
    for (int16 i = 0; i < n.player_count; ++i) {
        const int32 id = n.players[i].player_identifier;
        n.players[i].captain_identifier = (id == a || id == b) ? a : id;
    }
    const auto chats_to = [&](int16 id) {
        int count = 0;
        for (const bytes &p : sent_to(id))
            count += packet_type(p.data()) == _chat_packet;
        return count;
    };
    chat_sender sender = {};
    uint8 packet[maximum_packet_size];
    // To its own team: each member once, the sender included, and no extra copy.
    build_chat_packet(packet, 0, "team", &sender, request_to_host_flag, _chat_to_team, a);
    send_from(a, packet_bytes(packet));
    EXPECT_EQ(chats_to(a), 1);
    EXPECT_EQ(chats_to(b), 1);
    EXPECT_EQ(chats_to(c), 0);
    // To itself: once.
    build_chat_packet(packet, 0, "me", &sender, request_to_host_flag, _chat_to_player, c);
    send_from(c, packet_bytes(packet));
    EXPECT_EQ(chats_to(c), 1);
    EXPECT_EQ(chats_to(a), 0);
    // To another: the recipient, and a copy back to the sender.
    build_chat_packet(packet, 0, "you", &sender, request_to_host_flag, _chat_to_player, b);
    send_from(c, packet_bytes(packet));
    EXPECT_EQ(chats_to(b), 1);
    EXPECT_EQ(chats_to(c), 1);
}

uint32 fake_link_now = 0;
uint32 fake_link_clock() { return fake_link_now; }

// In a game under way the host names a player it has not heard for four seconds to
// everybody as not answering, and as heard again once it speaks; one silent for thirty
// seconds is dropped as a player who left, at one tick for everybody. A host that did
// not pump for a while (stopped, or starved) heard nobody through no fault of theirs.
TEST_F(network_host, ASilentPlayerIsNamedThenDroppedAsAPlayerWhoLeft)
{
    get_network_hooks().link_milliseconds = fake_link_clock;
    fake_link_now = 5000000;
    get_net_game_state()->net_state = _net_gathering;
    const int16 witness = join_remote("Witness"), quiet = join_remote("Quiet");
    get_net_game_state()->net_state = _net_in_game;
    game_data_record &g = *get_game_data();
    const uint16 was_type = g.game_type, was_state = g.game_state;
    const uint32 was_flags = g.flags;
    g.game_type = _game_type_network;
    g.game_state = _state_game_in_progress;
    g.flags &= ~uint32(_game_no_map | _game_over);
    uint8 still_here[maximum_packet_size];
    start_packet(still_here, _still_here_packet, host_destination);
    const bytes word = packet_bytes(still_here);
    sent_to(witness);

    // The milliseconds pass; the witness says it is there every half second. With
    // `pumping` the host pumps all along; without, it stands still, then pumps.
    const auto pass = [&](uint32 milliseconds, bool pumping, bool quiet_speaks) {
        for (uint32 passed = 0; passed < milliseconds;) {
            const uint32 step = pumping ? min_of<uint32>(500, milliseconds - passed) : milliseconds;
            fake_link_now += step;
            fake_now += step;
            passed += step;
            send_from(witness, word);
            if (quiet_speaks && listed(quiet))
                send_from(quiet, word);
            // The pump of a game under way (without its command queues).
            net_idle(connection);
            watch_silences();
        }
    };
    struct said {
        int silent = 0, heard_again = 0, quiet_left = 0, left_commands = 0;
    };
    const auto what_the_witness_heard = [&] {
        pump(8);   // the host's own game hears a player left, and its command goes out
        said s;
        for (const bytes &p : sent_to(witness)) {
            int16 id = 0;
            bool silent = false;
            if (read_player_silence_packet(p.data(), &id, &silent) && id == quiet)
                ++(silent ? s.silent : s.heard_again);
            if (packet_type(p.data()) == _player_left_packet &&
                read_big_endian<int16>(p.data() + packet_header_size) == quiet)
                ++s.quiet_left;
            if (packet_type(p.data()) == _command_packet) {
                const void *command = read_command_packet(p.data());
                s.left_commands += command && command_type(command) == _player_left_command;
            }
        }
        return s;
    };
    const struct {
        const char *what;
        uint32 milliseconds;
        bool pumping, quiet_speaks;
        said expected;
        bool listed;
    } rows[] = {
        {"three seconds of silence", 3000, true, false, {}, true},
        {"a fourth", 1000, true, false, {1, 0, 0, 0}, true},
        {"it speaks again", 1000, true, true, {0, 1, 0, 0}, true},
        {"the host stands still for forty seconds", 40000, false, false, {}, true},
        {"twenty-nine seconds of silence", 29000, true, false, {1, 0, 0, 0}, true},
        {"the thirtieth", 1000, true, false, {0, 0, 1, 1}, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        pass(r.milliseconds, r.pumping, r.quiet_speaks);
        const said s = what_the_witness_heard();
        EXPECT_EQ(s.silent, r.expected.silent);
        EXPECT_EQ(s.heard_again, r.expected.heard_again);
        EXPECT_EQ(s.quiet_left, r.expected.quiet_left);
        EXPECT_EQ(s.left_commands, r.expected.left_commands);
        EXPECT_EQ(listed(quiet), r.listed);
        EXPECT_TRUE(listed(witness));
    }
    g.game_type = was_type;
    g.game_state = was_state;
    g.flags = was_flags;
}

// A player past the end synchronisation opens its post-game dialog and speaks while
// the host still waits in the synchronisation, or has yet to open its own dialog: the
// lines are relayed, in order, once the host's gathering is open.
TEST_F(network_host, ChatBeforeThePostGameDialogOpensIsRelayedOnceItIs)
{
    const int16 a = join_remote("A"), b = join_remote("B");
    sent_to(a), sent_to(b);
    chat_sender sender = {};
    uint8 packet[maximum_packet_size];
    const char *lines[] = {"well", "played"};
    for (const int16 net_state : {_net_in_game, _net_connection_open}) {
        get_net_game_state()->net_state = net_state;
        build_chat_packet(packet, 0, lines[net_state == _net_in_game ? 0 : 1], &sender, request_to_host_flag,
                          _chat_to_everybody, 0);
        send_from(a, packet_bytes(packet));
    }
    EXPECT_TRUE(sent_to(b).empty());
    get_net_game_state()->net_state = _net_gathering;
    update_network_game(0);
    pump();
    std::vector<std::string> heard;
    for (const bytes &p : sent_to(b)) {
        chat_packet_fields fields;
        if (packet_type(p.data()) == _chat_packet && read_chat_packet(p.data(), &fields))
            heard.push_back(fields.text);
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"well", "played"}));
    // Taken once.
    update_network_game(0);
    pump();
    EXPECT_TRUE(sent_to(b).empty());
}

TEST(game_packets, GameInformationRoundTripsAndKeepsThePasswordHome)
{
    new_game_parameters parameters = {};
    set_default_new_game_parameters(&parameters, 1, four_cc("nw01"));
    game_entry_data host_entry;
    init_game_entry(&host_entry, "A name of thirty-one characters", "secret", &parameters, 3453, 0, 3);
    ASSERT_EQ(std::strlen(host_entry.game_name), 31u);
    EXPECT_TRUE(host_entry.flags & _game_has_password);
    std::snprintf(host_entry.map_name, sizeof host_entry.map_name, "The Crossroads");
    uint8 packet[maximum_packet_size];
    build_game_information_packet(packet, everybody_destination, &host_entry);
    // The password never travels.
    const std::string sent(reinterpret_cast<const char *>(packet), size_t(packet_length(packet)));
    EXPECT_EQ(sent.find("secret"), std::string::npos);

    game_entry_data joined = {};
    std::snprintf(joined.password, sizeof joined.password, "mine");
    ASSERT_TRUE(read_game_information_packet(packet, &joined));
    EXPECT_STREQ(joined.game_name, host_entry.game_name);
    EXPECT_STREQ(joined.map_name, "The Crossroads");
    EXPECT_STREQ(joined.password, "mine");
    EXPECT_TRUE(joined.flags & _game_has_password);
    EXPECT_EQ(joined.player_count, 3);
    EXPECT_EQ(std::memcmp(joined.parameters, host_entry.parameters, sizeof joined.parameters), 0);

    // The stored entry is big-endian and comes back whole.
    game_entry stored;
    store_game_entry(&host_entry, &stored);
    EXPECT_EQ(read_big_endian<uint16>(stored.bytes + 692), 3453);
    game_entry_data back;
    load_game_entry(&stored, &back);
    EXPECT_EQ(std::memcmp(&back, &host_entry, sizeof back), 0);
}

TEST(game_packets, ReadersRefuseWhatIsNotWhole)
{
    uint8 p[maximum_packet_size];
    chat_sender sender = {};
    chat_packet_fields chat;
    build_chat_packet(p, 0, "hello", &sender, 0, 2, 0);
    EXPECT_TRUE(read_chat_packet(p, &chat));
    p[packet_length(p) - 1] = 'x';   // the text without its NUL
    EXPECT_FALSE(read_chat_packet(p, &chat));
    build_chat_packet(p, 0, "hello", &sender, 0, 2, 0);
    std::memset(p + 8, 'n', 32);      // the sender's name without its NUL
    EXPECT_FALSE(read_chat_packet(p, &chat));
    build_chat_packet(p, 0, "hello", &sender, 0, 3, 0);   // no such recipient kind
    EXPECT_FALSE(read_chat_packet(p, &chat));

    uint16 flags = 0;
    int16 kind = 0, id = 0;
    uint32 value = 0;
    build_configuration_packet(p, 0, 1, 11, 0);
    EXPECT_TRUE(read_configuration_packet(p, &flags, &kind, &value));
    write_big_endian<uint16>(p + 2, 15);
    EXPECT_FALSE(read_configuration_packet(p, &flags, &kind, &value));

    const uint8 *data = nullptr;
    int32 length = 0;
    const bytes big(513, 0);
    start_packet(p, _player_data_packet, 0);
    append_packet_u16(p, 1);
    append_packet_u16(p, 1);
    append_packet_data(p, big.data(), 512);
    EXPECT_TRUE(read_player_data_packet(p, &id, &flags, &data, &length));
    append_packet_data(p, big.data(), 1);
    EXPECT_FALSE(read_player_data_packet(p, &id, &flags, &data, &length));

    player_entry entry = {};
    build_player_information_packet(p, 1, 2, &entry);
    EXPECT_TRUE(read_player_information_packet(p, &id, &entry));
    write_big_endian<uint16>(p + 12, 123);
    EXPECT_FALSE(read_player_information_packet(p, &id, &entry));

    game_entry_data e = {};
    build_game_information_packet(p, 0, &e);
    write_big_endian<uint16>(p + 2, uint16(game_information_name_offset + 1));   // the names cut off
    EXPECT_FALSE(read_game_information_packet(p, &e));
}

// Undefined packets from the host: 51 are dropped with their message; the next one
// has the client leave its host, where it once ended the program.
TEST(game_packets, AHostThatSendsUndefinedPacketsIsLeftNotTheProgram)
{
    net_connection *client =
        net_connection_new(_connection_arranged_by_service, transport_queue_size, transport_queue_size,
                           process_game_packet, network_player_data_size, no_progress, transport_text,
                           data_of_124_bytes, check_game_packet_from_player);
    ASSERT_NE(client, nullptr);
    endpoint_record record = {};
    record.flags.store(_record_in_use);
    client->client_record = &record;
    reset_undefined_packet_count();
    uint8 p[maximum_packet_size];
    start_packet(p, number_of_game_packet_types, everybody_destination);   // the first undefined type
    for (int i = 1; i <= 51; ++i)
        process_game_packet(client, p);
    EXPECT_FALSE(record.flags.load() & _record_broken);
    process_game_packet(client, p);
    EXPECT_TRUE(record.flags.load() & _record_broken);
    client->client_record = nullptr;
    net_connection_dispose(client);
    reset_undefined_packet_count();
}

} // namespace

namespace {

// Nothing carries a game the matchmaking service arranged: such a game fails at once
// (the set-up asked for one on the command line then shows its notice and returns).
TEST(network_game, AGameOfTheServiceFailsAtOnce)
{
    initialize_network_game();
    new_game_parameters parameters = {};
    set_default_new_game_parameters(&parameters, 1, four_cc("nw01"));
    game_entry_data entry;
    init_game_entry(&entry, "Service Game", "", &parameters, 3453, 0, 1);
    player_entry player = {};
    char error[network_text_size] = "";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(open_network_connection(_net_join_entry, network_type_service, &entry, &player, error));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(get_network_connection(), nullptr);
    EXPECT_EQ(get_net_game_state()->net_state, _net_none);
}

} // namespace

// A joined player's machine in a game under way, on the link's clock of the test: its
// connection to the host (a record without an endpoint) and the world's state, both
// restored afterwards.
class network_player : public ::testing::Test {
protected:
    net_connection *connection = nullptr;
    endpoint_record record = {};
    uint16 was_type = 0, was_state = 0;
    uint32 was_flags = 0;
    int32 was_time = 0, was_available = 0;

    void SetUp() override
    {
        allocate_game_data();
        initialize_network_game();
        connection = net_connection_new(_connection_arranged_by_service, transport_queue_size, transport_queue_size,
                                        process_game_packet, network_player_data_size, no_progress, transport_text,
                                        data_of_124_bytes, check_game_packet_from_player);
        ASSERT_NE(connection, nullptr);
        connection->state = _connection_joined_or_hosting;
        connection->join_state = _joined_or_idle;
        connection->own_player_id = 2;
        record.flags.store(_record_in_use);
        connection->client_record = &record;
        net_game_state &n = *get_net_game_state();
        n.connection = connection;
        n.net_state = _net_in_game;
        game_data_record &g = *get_game_data();
        was_type = g.game_type;
        was_state = g.game_state;
        was_flags = g.flags;
        was_time = g.game_time;
        was_available = g.ticks_available;
        g.game_type = _game_type_network;
        g.game_state = _state_game_in_progress;
        g.flags &= ~uint32(_game_no_map | _game_over);
        g.game_time = g.ticks_available = 0;
        get_network_hooks().link_milliseconds = fake_link_clock;
        fake_link_now = 7000000;
    }
    void TearDown() override
    {
        if (connection) {
            connection->client_record = nullptr;
            get_net_game_state()->connection = nullptr;
            net_connection_dispose(connection);
            connection = nullptr;
        }
        get_network_hooks() = network_hooks{};
        initialize_network_game();
        reset_lockstep_state();
        game_data_record &g = *get_game_data();
        g.game_type = was_type;
        g.game_state = was_state;
        g.flags = was_flags;
        g.game_time = was_time;
        g.ticks_available = was_available;
    }

    // Time passing in pumps of a quarter of a second (one pump of it all for a machine
    // that did not run), the host's word arriving at each when it speaks, the world
    // with ticks in hand or waiting for them.
    void pass(uint32 milliseconds, bool pumping, bool host_speaks, bool world_runs)
    {
        game_data_record &g = *get_game_data();
        for (uint32 passed = 0; passed < milliseconds;) {
            const uint32 step = pumping ? min_of<uint32>(250, milliseconds - passed) : milliseconds;
            fake_link_now += step;
            passed += step;
            if (host_speaks) {
                uint8 packet[maximum_packet_size];
                build_sync_packet(packet, everybody_destination);
                ASSERT_TRUE(circular_queue_write(packet, packet_length(packet), &connection->client_incoming));
            }
            g.ticks_available = g.game_time + (world_runs ? 30 : 0);
            // The pump of a game under way (without its command queues).
            net_idle(connection);
            watch_silences();
        }
    }
};

// A player in a game under way tells its host once a second that it is there. A world
// that has run every tick it was given waits for its host: when nothing of the host has
// come for as long as the host waits for a silent player, the host has dropped this
// machine, and it leaves, as dropped. A world still running what it has waits for
// nobody, and a machine that did not pump for a while (stopped) forgives the gap.
TEST_F(network_player, APlayerSaysItIsThereAndLeavesAsDroppedOnceItsHostIsSilentTooLong)
{
    const auto words_to_the_host = [&] {
        int words = 0;
        uint8 packet[maximum_packet_size];
        while (circular_queue_read_packet(&connection->client_outgoing, packet, sizeof packet) == _packet_taken)
            words += packet_type(packet) == _still_here_packet;
        return words;
    };
    const struct {
        const char *what;
        uint32 milliseconds;
        bool pumping, host_speaks, world_runs;
        int words;   // told the host that it is there, at least
        bool left;
    } rows[] = {
        {"the host heard for three seconds", 3000, true, true, false, 3, false},
        {"a silent host while the world runs what it has", 40000, true, false, true, 40, false},
        {"the host silent for twenty-nine seconds", 29000, true, false, false, 29, false},
        {"a machine stopped for a minute", 60000, false, false, false, 0, false},
        {"twenty-nine more", 29000, true, false, false, 29, false},
        {"the thirtieth", 1000, true, false, false, 0, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_NO_FATAL_FAILURE(pass(r.milliseconds, r.pumping, r.host_speaks, r.world_runs));
        EXPECT_GE(words_to_the_host(), r.words);
        EXPECT_EQ((record.flags.load() & _record_broken) != 0, r.left);
        EXPECT_EQ(connection->removed_by_host, r.left);
    }
}

// A player already told that it is out of the game (the host's word that it dropped
// him, or the host's connection closed) waits for no host: however long the host then
// stays silent, it is never told that its link is lost and that it waits for the host.
TEST_F(network_player, APlayerToldItIsOutOfTheGameIsNeverToldItWaitsForTheHost)
{
    const struct {
        const char *what;
        void (*out_of_the_game)(net_connection *connection);
    } rows[] = {
        {"dropped by the host's word",
         [](net_connection *c) {
             uint8 packet[maximum_packet_size];
             build_player_left_packet(packet, uint8(c->own_player_id), c->own_player_id);
             set_packet_source(packet, transport_source);
             ASSERT_TRUE(circular_queue_write(packet, packet_length(packet), &c->client_incoming));
         }},
        // As the pump leaves a connection whose host closed it.
        {"the host's connection closed",
         [](net_connection *c) {
             c->client_record = nullptr;
             queue_disconnected_status(c);
         }},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(pass(2000, true, true, false));
        testing::internal::CaptureStderr();
        r.out_of_the_game(connection);
        ASSERT_NO_FATAL_FAILURE(pass(10000, true, false, false));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(connection->removed_by_host || !connection->client_record) << "never out of the game";
        EXPECT_EQ(said.find("link to the host is lost"), std::string::npos) << said;
    }
}
