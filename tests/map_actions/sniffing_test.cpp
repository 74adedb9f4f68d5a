// The watch on keys and commands: hits reported once, misses swallowed and reported
// after the time-out, commands of the clock never held back.
#include "map_action_fixture.h"

#include "input/action_queue.h"
#include "map_actions/sniffing.h"
#include "shell/commands.h"
#include "simulation/commands.h"

#include <cstring>

using namespace map_action_test;

namespace {

struct sniffing : map_actions_fixture {
    void SetUp() override
    {
        map_actions_fixture::SetUp();
        initialize_sniffing();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the watch ends before the map actions it reports to are disposed
        // of.
        dispose_sniffing();
        map_actions_fixture::TearDown();
    }
    // A 'snif' action for a kind with a first time-out of 100 ticks, armed.
    int16 watcher(int32 kind, bool keep_watching = false)
    {
        const int16 a = action("snif");
        integer(a, "case", {kind});
        integer(a, "inde", {100});
        if (keep_watching)
            flag(a, "nclr");
        // Running the action arms the watch. The procedure returns 0 here, since success is
        // reported later through the action's flag.
        EXPECT_EQ(execute_map_action(a), 0);
        return a;
    }
    static std::vector<uint8> command(int16 type, std::vector<uint8> payload)
    {
        // Scratch space larger than the commands built here. It is cut to the command's real size
        // at the end.
        std::vector<uint8> buffer(256);
        command_cursor cursor;
        start_command(&cursor, buffer.data(), int32(buffer.size()), type);
        append_command_data(&cursor, int32(payload.size()), payload.data());
        // An array of no elements is not allowed in C++, so one unused element provides the
        // address for the empty lists.
        const int16 none[1] = {};
        append_command_array(&cursor, 0, 2, none);
        // The parts must follow the layout of the command's type: an attack has a second list, and
        // a movement has one point of 8 bytes.
        if (type == _attack_command)
            append_command_array(&cursor, 0, 2, none);
        if (type == _movement_command) {
            const uint8 point[8] = {};
            append_command_array(&cursor, 1, 8, point);
        }
        buffer.resize(size_t(command_size(buffer.data())));
        return buffer;
    }
    static input_action input(uint32 bits, int16 key = NONE)
    {
        input_action a = {};
        a.bits[0] = bits;
        // A character that is not NONE, so that a swallowed input can be told from one left alone.
        a.character = 'x';
        a.key_code = key;
        return a;
    }
};

TEST_F(sniffing, KeysOfTheWatchedKindHitAndOthersAreSwallowed)
{
    const int16 a = watcher(51, true);
    // Bit 4 is not among the keys of kind 51, while bit 1, used below, is. A miss is wiped out in
    // place: bits, character and key code.
    input_action wrong = input(1u << 4);
    sniff_input_keys(&wrong);
    EXPECT_EQ(wrong.bits[0], 0u);
    EXPECT_EQ(wrong.character, NONE);
    EXPECT_EQ(wrong.key_code, NONE);
    // No watched bit and a key code below 16: left alone.
    input_action quiet = input(0, 12);
    sniff_input_keys(&quiet);
    EXPECT_EQ(quiet.character, 'x');
    // No bit is set here either, but a key code of 20 is enough to have the input swallowed.
    input_action key20 = input(0, 20);
    sniff_input_keys(&key20);
    EXPECT_EQ(key20.character, NONE);
    input_action right = input(1u << 1);
    sniff_input_keys(&right);
    EXPECT_EQ(right.bits[0], 2u);
    EXPECT_TRUE(get_map_action(a)->flags & _map_action_succeeded);
    // A second hit is not reported again; with 'nclr' the watch stays.
    get_map_action(a)->flags &= ~uint32(_map_action_succeeded);
    // The flag was cleared by hand just before, so a second report would set it again and be seen.
    sniff_input_keys(&right);
    EXPECT_FALSE(get_map_action(a)->flags & _map_action_succeeded);
    EXPECT_EQ(get_sniffer_kind(), 51);
}

TEST_F(sniffing, WrongCommandsAreDroppedAndReportedAfterTheTimeOut)
{
    const int16 a = watcher(109);
    const int16 hint = action("acli");
    list(a, "acer", {hint});
    // The two orders differ only in their last payload byte: 1 misses the watched kind 109 and 0
    // hits it.
    const std::vector<uint8> scatter = command(_general_order_command, {0, 0, 0, 1});
    const std::vector<uint8> stop = command(_general_order_command, {0, 0, 0, 0});
    const std::vector<uint8> time = command(_time_command, {});
    // A command of the clock passes although it is not the one awaited.
    EXPECT_EQ(sniff_player_command(time.data()), 1);
    EXPECT_EQ(sniff_player_command(scatter.data()), 0);
    EXPECT_FALSE(active(hint));
    // One tick past the time-out of 100. The wrong command is still dropped, but now the 'acer'
    // action is activated as well.
    get_game_data()->game_time = 101;
    EXPECT_EQ(sniff_player_command(scatter.data()), 0);
    EXPECT_TRUE(active(hint));
    EXPECT_EQ(sniff_player_command(stop.data()), 1);
    EXPECT_TRUE(get_map_action(a)->flags & _map_action_succeeded);
    // Cleared on the hit: everything passes.
    EXPECT_EQ(get_sniffer_kind(), 0);
    EXPECT_EQ(sniff_player_command(scatter.data()), 1);
}

TEST_F(sniffing, KindsOfCommandsReadTheirPayloads)
{
    const std::vector<uint8> formed = command(_movement_command, {0, 8, 0, 2, 0, 0, 0, 0});
    // Differs from `formed` only in the second byte, 0 instead of 8. That is enough to fail even
    // with -1, which accepts whatever value the field has.
    const std::vector<uint8> loose = command(_movement_command, {0, 0, 0, 2, 0, 0, 0, 0});
    EXPECT_TRUE(command_is_kind3_field(formed.data(), 2));
    // 8 does occur in the payload, but in the first word; the field compared is the second one,
    // which holds 2.
    EXPECT_FALSE(command_is_kind3_field(formed.data(), 8));
    EXPECT_TRUE(command_is_kind3_field(formed.data(), -1));
    EXPECT_FALSE(command_is_kind3_field(loose.data(), -1));
    const std::vector<uint8> special = command(_attack_command, {0, 2});
    EXPECT_TRUE(command_is_kind4_flag2(special.data()));
    EXPECT_TRUE(command_kind4_lists_match(special.data(), true));
    EXPECT_FALSE(command_is_kind4(formed.data()));
    // Case 1 is a test of the overhead map, arming nothing.
    const int16 map_test = action("snif");
    integer(map_test, "case", {1});
    EXPECT_EQ(execute_map_action(map_test), 0);
    EXPECT_EQ(get_sniffer_kind(), 0);
}

} // namespace
