// The 18 command types: built, read back with their big-endian bytes, damaged and
// dispatched.
#include "simulation_fixture.h"

#include "cseries/byte_swapping.h"
#include "shell/commands.h"
#include "simulation/commands.h"

#include <cstdio>

using namespace simulation_test;

namespace {

using bytes = std::vector<uint8>;

// The results hook in the last test captures nothing, so it counts here. A call with kind 0 adds 1
// and one with another kind adds 100, so a total of 1 means a single call, made with kind 0.
int16 end_results_built = 0;

// Two monsters, a from palette entry 0 and b from entry 1, and a fresh pair of queues. A test lets
// a sender queue a command, takes its bytes out with queued(), changes the time, player or length,
// and feeds them to the incoming queue or straight to the decoder.
struct commands : simulation {
    int16 a = NONE, b = NONE;
    void SetUp() override
    {
        simulation::SetUp();
        allocate_command_queues();
        reset_command_queues();
        two_players();
        // One unit definition serves both palette entries. It is set before the monsters are
        // placed, because placing goes through the palette entry.
        const int16 unit = add_unit_definitions(0);
        the_world.palette[0].definition_index = the_world.palette[1].definition_index = unit;
        // The identifiers 0x1234 and 0x0567 differ from the monsters' indexes, so a test can tell
        // which of the two went into a command.
        a = place_monster(0, 0x1234, 2000, 2000);
        b = place_monster(1, 0x0567, 3000, 2000);
    }

    // The command the last sender queued.
    bytes queued()
    {
        // Taking the command removes it from the outgoing queue, so a second call gives the next
        // one, or an empty vector when nothing is left. The bytes are copied out, which lets a
        // test cut or edit them freely.
        const void *command = dequeue_outgoing_command();
        if (!command)
            return {};
        const uint8 *p = static_cast<const uint8 *>(command);
        return bytes(p, p + command_size(command));
    }

    // A command from raw payload bytes.
    static bytes raw(int16 type, const bytes &payload)
    {
        // The vector has its final size before the cursor starts, since the cursor writes into its
        // storage and the header is given the whole length. The payload goes in as it is, so
        // multi-byte values must already be big-endian.
        bytes command(size_t(command_header_size) + payload.size());
        command_cursor cursor;
        start_command(&cursor, command.data(), int32(command.size()), type);
        // An empty vector may hand out a null pointer, so a command without payload skips the
        // append.
        if (!payload.empty())
            append_command_data(&cursor, int32(payload.size()), payload.data());
        return command;
    }
};

} // namespace

// The movement command is checked byte by byte, fifteen others go through the table of senders,
// and the last two are built in a local buffer, which makes all 18 types.
TEST_F(commands, EveryTypeIsBuiltBigEndianAndReadBack)
{
    const int16 both[2] = {a, b};
    uint8 data[16] = {};
    // The two bytes differ, so a swapped order would show: byte 8, the first after the header,
    // must be 0x01, and the decoded flags must be 0x0102 again.
    write_big_endian<uint16>(data, 0x0102);
    // A negative x and a y too large for 16 bits prove that coordinates travel as signed 32-bit
    // values.
    const world_point2d points[2] = {{1000, 2000}, {-3, 70000}};
    ASSERT_TRUE(send_movement_command(NONE, data, 2, both, 2, points));
    bytes command = queued();
    // Header 8, order data 8, monster count 2, two identifiers 4, point count 2, two points 16: 40
    // bytes. The monster count therefore sits at 16, the first identifier at 18, and the second
    // point's x at 32 and y at 36.
    ASSERT_EQ(command.size(), 8u + 8 + 2 + 4 + 2 + 16);
    EXPECT_EQ(command[2], _movement_command);
    EXPECT_EQ(command[8], 0x01);
    EXPECT_EQ(read_big_endian<uint16>(&command[16]), 2);
    EXPECT_EQ(read_big_endian<uint16>(&command[18]), 0x1234);
    EXPECT_EQ(read_big_endian<uint32>(&command[36]), 70000u);
    EXPECT_EQ(read_big_endian<uint32>(&command[32]), uint32(-3));
    decoded_command d;
    ASSERT_TRUE(decode_command(command.data(), &d));
    EXPECT_EQ(d.monster_count, 2);
    // The command carries identifiers, but decoding gives back monster indexes, so this compares
    // with b and not with 0x0567.
    EXPECT_EQ(d.monsters[1], b);
    EXPECT_EQ(d.point_count, 2);
    EXPECT_EQ(d.points[1].x, -3);
    EXPECT_EQ(d.flags, 0x0102);

    // Each row pairs a type with a lambda that captures nothing, so that it converts to a plain
    // function pointer; the monsters come in as arguments. The selection row passes the identifier
    // 0x1234 itself, where the orders pass indexes.
    struct {
        int16 type;
        bool (*send)(int16 a, int16 b);
    } senders[] = {
        {_general_order_command, [](int16 x, int16) { uint8 p[4] = {0, 0, 0, 4}; return send_general_order_command(NONE, p, 1, &x); }},
        {_attack_command, [](int16 x, int16 y) { uint8 p[2] = {}; return send_attack_command(NONE, p, 1, &x, 1, &y); }},
        {_attack_location_command, [](int16 x, int16) { uint8 p[16] = {}; return send_attack_location_command(NONE, p, 1, &x); }},
        {_pick_up_command, [](int16 x, int16) { uint8 p[8] = {}; return send_pick_up_command(NONE, p, 1, &x); }},
        {_rename_command, [](int16 x, int16) { uint8 p[2] = {}; return send_rename_command(NONE, p, 1, &x, "Aldric"); }},
        {_rotation_command, [](int16 x, int16) { uint8 p[12] = {}; return send_rotation_command(NONE, p, 1, &x); }},
        {_chat_command, [](int16, int16) { return send_chat_command(1, "to the ford"); }},
        {_detach_command, [](int16 x, int16) { uint8 p[4] = {}; return send_detach_command(NONE, p, 1, &x); }},
        {_trade_command, [](int16, int16) { uint8 p[2] = {}; const int16 e[3] = {1, 2, 3}; return send_trade_command(p, 3, e); }},
        {_drawing_command, [](int16, int16) { const uint8 pts[4] = {1, 2, 3, 4}; return send_drawing_command(3, 2, pts); }},
        {_alliance_command, [](int16, int16) { uint8 p[8] = {0, 0, 0, 0, 0, 0, 0, 1}; return send_alliance_command(NONE, p); }},
        {_selection_command, [](int16, int16) { uint8 p[4] = {0, 0, 0, 2}; const uint16 id[1] = {0x1234}; return send_selection_command(p, 1, id); }},
        {_formation_command, [](int16, int16) { uint8 p[40] = {}; return send_formation_command(NONE, p); }},
        {_sync_check_command, [](int16, int16) { return send_sync_check_command_now(); }},
        {_end_game_command, [](int16, int16) { return send_end_game_command(); }},
    };
    for (const auto &s : senders) {
        SCOPED_TRACE(s.type);
        ASSERT_TRUE(s.send(a, b));
        // Each round empties what it queued, so the next one reads its own command. The check for
        // an empty vector must come before the bytes are indexed.
        command = queued();
        ASSERT_FALSE(command.empty());
        EXPECT_EQ(command[2], s.type);
        // The byte is unsigned in the vector, so it is cast first; 0xFF would otherwise compare as
        // 255 and not as -1.
        EXPECT_EQ(int8(command[3]), -1);
        EXPECT_TRUE(decode_command(command.data(), &d));
    }
    uint8 buffer[command_buffer_size];
    build_player_left_command(buffer, 1);
    EXPECT_TRUE(decode_command(buffer, &d));
    EXPECT_EQ(d.player, 1);
    send_empty_command(buffer);
    EXPECT_TRUE(decode_command(buffer, &d));
}

// Each payload is wrong in one respect. The decoder must return false, leave the caller's struct
// untouched and raise no error.
TEST_F(commands, BadCountsAndTruncatedPayloadsAreRefused)
{
    // A count of 31 followed by all its 62 bytes of identifiers: nothing is missing, so only the
    // limit on the count can refuse it. The selection below does the same with its own four
    // leading bytes.
    bytes list31(2 + 62, 0);
    write_big_endian<uint16>(list31.data(), 31);
    bytes general = {0, 0, 0, 1};
    general.insert(general.end(), list31.begin(), list31.end());
    // The count 0xFFFF is -1 when read as signed, and must not pass as a small number.
    bytes negative = {0, 0, 0, 1, 0xFF, 0xFF};
    // Eight bytes of order data, no monsters, then the point count. Zero points are too few and
    // five too many, although the resize supplies the 40 bytes that five points of 8 take.
    bytes no_points = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes five_points = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
    five_points.resize(five_points.size() + 40);
    // The text runs to the end of the payload without a closing zero.
    bytes open_string = {0, 0, 'a', 'b', 'c'};
    // Two bytes of data and an empty monster list, then 18 characters and a zero. The string is
    // closed, so its length alone is at fault; a name of 17 characters is still accepted in the
    // dispatcher test.
    bytes long_name = {0, 0, 0, 0};
    long_name.insert(long_name.end(), 18, 'x');
    long_name.push_back(0);
    bytes selection31 = {0, 0, 0, 1, 0, 31};
    selection31.resize(selection31.size() + 62);
    const struct {
        int16 type;
        bytes payload;
    } cases[] = {
        {_general_order_command, general},   {_general_order_command, negative}, {_movement_command, no_points},
        {_movement_command, five_points},     {_chat_command, open_string},       {_rename_command, long_name},
        {_selection_command, selection31},    {_sync_check_command, {0, 0, 0}},   {_alliance_command, {0, 0, 0, 0, 0, 1}},
        {_formation_command, bytes(39, 0)},   {_attack_command, {0, 0, 0, 1, 0x12}}, {number_of_command_types, {}},
    };
    for (const auto &c : cases) {
        decoded_command d;
        // A marker value that the decoder would overwrite if it stored the type before it had
        // checked the whole command.
        d.type = 99;
        EXPECT_FALSE(decode_command(raw(c.type, c.payload).data(), &d)) << c.type;
        EXPECT_EQ(d.type, 99);
    }
    EXPECT_EQ(pending_error_kind(), error_none);
}

TEST_F(commands, TheDispatcherRunsOrdersAtTheirTickAndDropsWhatItMust)
{
    const int16 both[1] = {a};
    uint8 data[2] = {};
    // The name given has 28 characters; the monster ends up with the first 17, "Aldric the
    // Twenty".
    send_rename_command(NONE, data, 1, both, "Aldric the Twenty Characters");
    bytes rename = queued();
    // A damaged rename beside it changes nothing.
    bytes damaged = rename;
    // Dropping three bytes takes the closing zero and two letters. The size in the header is then
    // rewritten to match, so that the command stays within its vector and the fault lies in the
    // string alone.
    damaged.resize(damaged.size() - 3);
    write_big_endian<uint16>(damaged.data(), uint16(damaged.size()));
    // The damaged command goes in first with the same tick and player, so the good one runs only
    // if the dispatcher carries on after refusing its neighbour.
    for (bytes *c : {&damaged, &rename}) {
        set_command_time(c->data(), 5);
        set_command_player(c->data(), 0);
        enqueue_incoming_command(c->data());
    }
    // One tick early nothing may run, so the name is still empty.
    execute_commands_for_tick(4);
    EXPECT_EQ(get_monster_data(a)->name[0], 0);
    execute_commands_for_tick(5);
    EXPECT_STREQ(get_monster_data(a)->name, "Aldric the Twenty");
    EXPECT_FALSE(get_game_data()->flags & _game_out_of_sync);

    // A player slot not in use, and an alliance during pregame (allowed).
    get_game_data()->options |= 0x2000;
    uint8 alliance[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    send_alliance_command(NONE, alliance);
    bytes from_nobody = queued();
    set_command_time(from_nobody.data(), 6);
    set_command_player(from_nobody.data(), 9);
    enqueue_incoming_command(from_nobody.data());
    execute_commands_for_tick(6);
    EXPECT_FALSE(teams_are_allied(0, 1));
    get_game_data()->phase = _phase_pregame;
    // The same bytes go in again with player 1 in place of 9 and a new tick, now during pregame,
    // and this time the alliance takes effect.
    set_command_player(from_nobody.data(), 1);
    set_command_time(from_nobody.data(), 7);
    enqueue_incoming_command(from_nobody.data());
    execute_commands_for_tick(7);
    EXPECT_TRUE(teams_are_allied(0, 1));
}

// With NONE as issuer the senders leave a command in the outgoing queue. With 77 the name has
// changed by the time the call returns, without any tick being executed, and the queue stays
// empty.
TEST_F(commands, AnOrderWithItsOwnIssuerRunsAtOnceAndIsNeverQueued)
{
    const int16 list[1] = {a};
    uint8 data[2] = {};
    EXPECT_TRUE(send_rename_command(77, data, 1, list, "Brand"));
    EXPECT_STREQ(get_monster_data(a)->name, "Brand");
    EXPECT_TRUE(queued().empty());
}

TEST_F(commands, ASyncCheckMarksTheGameOutOfSyncOnlyForItsOwnTick)
{
    game_data_record &g = *get_game_data();
    // Cleared first, so that the flag found later can come only from the handler.
    g.flags &= ~uint32(_game_out_of_sync);
    g.checksum = 111;
    g.checksum_tick = 512;
    // Bytes 4 to 7 hold the checksum and 8 to 11 its tick. The checksum 222 differs from the local
    // 111 both times, but for tick 1024 there is nothing to compare it with; only at 512 does the
    // difference count.
    bytes payload(12, 0);
    write_big_endian<uint32>(&payload[4], 222);
    write_big_endian<uint32>(&payload[8], 1024);
    handle_sync_check_command(raw(_sync_check_command, payload).data());
    EXPECT_FALSE(g.flags & _game_out_of_sync);
    write_big_endian<uint32>(&payload[8], 512);
    handle_sync_check_command(raw(_sync_check_command, payload).data());
    EXPECT_TRUE(g.flags & _game_out_of_sync);
    g.flags &= ~uint32(_game_out_of_sync);
}

// The host's end of the game: over at its tick, even with the outcome undecided (no
// overtime), with a line that says who ended it; a game already over keeps its results.
TEST_F(commands, TheEndOfTheGameEndsItAtItsTickEvenWhenUndecided)
{
    game_data_record &g = *get_game_data();
    // The world clock's state and hooks as they were, put back however the test ends.
    struct put_back {
        // Must stay the first member: members are initialised in order of declaration, and the
        // saved values below are read through this reference.
        game_data_record &g;
        world_clock_hooks hooks = get_world_clock_hooks();
        uint32 flags = g.flags, options = g.options;
        int16 phase = g.phase, end_reason = g.end_reason;
        int32 countdown = g.phase_countdown;
        // Runs also when an ASSERT leaves the test early, which plain statements at its end would
        // not.
        ~put_back()
        {
            get_world_clock_hooks() = hooks;
            g.flags = flags;
            g.options = options;
            g.phase = phase;
            g.end_reason = end_reason;
            g.phase_countdown = countdown;
        }
    } kept{g};
    end_results_built = 0;
    get_world_clock_hooks().build_game_results = [](int16 kind) { end_results_built += kind == 0 ? 1 : 100; };
    g.flags = _game_outcome_undecided;
    g.phase = _phase_timed_play;
    g.phase_countdown = 1000;
    std::snprintf(get_player_data(0)->appearance.name, sizeof get_player_data(0)->appearance.name, "Brannoc");

    ASSERT_TRUE(send_end_game_command());
    bytes end = queued();
    ASSERT_EQ(end.size(), size_t(command_header_size));
    EXPECT_EQ(end[2], _end_game_command);
    set_command_player(end.data(), 0);
    // Queued for both ticks: the command at 5 ends the game, and the one at 6 meets a game already
    // over.
    for (int32 tick : {5, 6}) {
        set_command_time(end.data(), tick);
        enqueue_incoming_command(end.data());
    }
    execute_commands_for_tick(4);
    EXPECT_FALSE(g.flags & _game_over);
    execute_commands_for_tick(5);
    EXPECT_TRUE(g.flags & _game_over);
    EXPECT_FALSE(g.flags & _game_outcome_undecided);
    EXPECT_EQ(g.phase, _phase_postgame);
    EXPECT_EQ(g.end_reason, 3);
    EXPECT_EQ(end_results_built, 1);
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(the_world.messages.empty());
    EXPECT_EQ(the_world.messages.back(), "Brannoc ended the game for everybody.");
    // Taken after the first ending. If the second command ended the game again, the count of
    // results or this countdown would change.
    const int32 countdown = g.phase_countdown;
    execute_commands_for_tick(6);
    EXPECT_EQ(end_results_built, 1);
    EXPECT_EQ(g.phase_countdown, countdown);
    EXPECT_FALSE(g.flags & _game_out_of_sync);
}
