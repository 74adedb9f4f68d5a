/*
 * Exercises the byte layout of commands and the ring queues that carry them. A command is built
 * through a cursor over the caller's buffer, stamped with a time, then read back by a second
 * cursor that keeps a failed state once a read goes wrong. The queue tests push such commands
 * through a 64-byte ring, with sizes chosen so that the read and write positions land exactly on
 * the edges. The error tests share the pending error and the log stream across the process, so
 * they clear the one and restore the other before they end.
 */
#include "shell/commands.h"
#include "shell/world_clock.h"

#include "cseries/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vask;

namespace {

// A command of the given size (header included), type 0, stamped with time.
std::vector<uint8> make_command(int32 size, int32 time = 0, uint8 fill = 0xAB)
{
    std::vector<uint8> bytes(size_t(size), fill);
    command_cursor cursor;
    start_command(&cursor, bytes.data(), size, 0);
    std::vector<uint8> payload(size_t(size - command_header_size), fill);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void. A command of size 8 is header only and appends zero bytes here.
    EXPECT_TRUE(append_command_data(&cursor, size - command_header_size, payload.data()));
    set_command_time(bytes.data(), time);
    return bytes;
}

// The ring is kept to 64 bytes so that a few small commands reach its end. Each test gets a new
// queue with both positions at 0, which the position arithmetic in the tests relies on.
struct queue_fixture : ::testing::Test {
    command_queue *queue = nullptr;
    void SetUp() override { queue = new_command_queue("test", 64); }
    void TearDown() override { dispose_command_queue(queue); }
};

} // namespace

TEST(CommandFormat, HeaderIsBigEndianAndAppendsRewriteTheSize)
{
    uint8 buffer[64];
    command_cursor cursor;
    start_command(&cursor, buffer, sizeof buffer, 7);
    // Size 8 with the high byte first, type 7, a player byte that starts as 0xFF, then four bytes
    // of time at 0.
    const uint8 header[] = {0, 8, 7, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(buffer, header, 8));

    // Three bytes put the array's count word at the odd offset 11, so the fields that follow are
    // shown to be packed without padding.
    const uint8 raw[3] = {1, 2, 3};
    ASSERT_TRUE(append_command_data(&cursor, 3, raw));
    // Both bytes of each element are equal, so the comparison after reading does not depend on the
    // byte order of the elements, only on that of the count.
    const uint16 elements[2] = {0x1111, 0x2222};
    ASSERT_TRUE(append_command_array(&cursor, 2, 2, elements));
    ASSERT_TRUE(append_command_array(&cursor, 0, 4, nullptr));
    ASSERT_TRUE(append_command_string(&cursor, "hello world", 5));
    // 8 + 3 + (2 + 4) + 2 + (5 + 1)
    EXPECT_EQ(command_size(buffer), 25);
    EXPECT_EQ(buffer[11], 0);
    EXPECT_EQ(buffer[12], 2);
    EXPECT_EQ(buffer[17], 0);
    EXPECT_EQ(buffer[18], 0);   // an empty array writes only its count

    set_command_time(buffer, 0x01020304);
    set_command_player(buffer, 3);
    EXPECT_EQ(buffer[4], 1);
    EXPECT_EQ(buffer[7], 4);
    EXPECT_EQ(command_time(buffer), 0x01020304);
    EXPECT_EQ(command_player(buffer), 3);

    command_cursor reader;
    begin_reading_command(&reader, buffer);
    // Fields carry no tags, so they must be read in the order they were appended and with the same
    // element sizes.
    EXPECT_EQ(0, std::memcmp(read_command_data(&reader, 3), raw, 3));
    int16 count = -1;
    const void *read_elements = read_command_array(&reader, &count, 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(0, std::memcmp(read_elements, elements, 4));
    read_command_array(&reader, &count, 4);
    EXPECT_EQ(count, 0);
    char text[6];
    EXPECT_TRUE(read_command_string(&reader, 5, text));
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(reader.offset, 25);
    EXPECT_FALSE(reader.failed);
}

TEST(CommandFormat, AppendsStopAtTheCallersBuffer)
{
    // Room for the 8-byte header and 4 more. The refused 5-byte append must leave the cursor as it
    // was, or the 4-byte one after it would not fit exactly. With all 12 bytes used, a string has
    // no room even for its terminator.
    uint8 buffer[12];
    command_cursor cursor;
    start_command(&cursor, buffer, sizeof buffer, 1);
    const uint8 raw[8] = {};
    EXPECT_FALSE(append_command_data(&cursor, 5, raw));
    EXPECT_TRUE(append_command_data(&cursor, 4, raw));
    EXPECT_FALSE(append_command_string(&cursor, "", 10));
    EXPECT_EQ(command_size(buffer), 12);
}

TEST(CommandFormat, ALongStringIsCutAtItsMaximumAndTheCommandIsNotWritten)
{
    uint8 buffer[32];
    command_cursor cursor;
    start_command(&cursor, buffer, sizeof buffer, 1);
    const char raw[] = "abcdefgh";
    append_command_data(&cursor, 9, raw);   // with its NUL
    const std::vector<uint8> before(buffer, buffer + command_size(buffer));

    command_cursor reader;
    begin_reading_command(&reader, buffer);
    char text[5];
    // The text starts at offset 8. Four characters are copied and the fifth, 'e', is passed over
    // where the terminator would stand, so a further read would begin at 'f', offset 13.
    EXPECT_TRUE(read_command_string(&reader, 4, text));
    EXPECT_STREQ(text, "abcd");
    EXPECT_EQ(reader.offset, 8 + 5);   // one past the character at the maximum
    EXPECT_EQ(before, std::vector<uint8>(buffer, buffer + command_size(buffer)));
}

TEST(CommandFormat, DamagedCommandsFailTheirReaders)
{
    set_log_stream(nullptr);
    enum read_kind { array, string, data };
    struct damage {
        const char *what;
        read_kind kind;
        std::vector<uint8> bytes;
    };
    // Each entry breaks one rule. For example, a count of 9 two-byte elements asks for 18 bytes
    // where 2 remain, 0x8000 is a count of -32768, and a size of 9 leaves a single byte for the
    // two-byte count.
    const damage cases[] = {
        {"count past the end", array, {0, 12, 1, 0, 0, 0, 0, 0, 0, 9, 1, 2}},
        {"negative count", array, {0, 12, 1, 0, 0, 0, 0, 0, 0x80, 0, 1, 2}},
        {"count word cut off", array, {0, 9, 1, 0, 0, 0, 0, 0, 0}},
        {"string without its end", string, {0, 11, 1, 0, 0, 0, 0, 0, 'a', 'b', 'c'}},
        {"field past the end", data, {0, 10, 1, 0, 0, 0, 0, 0, 1, 2}},
        {"size below the header", data, {0, 5, 1, 0, 0, 0, 0, 0}},
    };
    for (const damage &c : cases) {
        SCOPED_TRACE(c.what);
        command_cursor reader;
        begin_reading_command(&reader, c.bytes.data());
        // Both outputs start with values a failed read must replace, so a reader that returns
        // early without resetting them is caught.
        int16 count = -1;
        char text[64] = "unchanged";
        switch (c.kind) {
        case array:
            EXPECT_EQ(read_command_array(&reader, &count, 2), nullptr);
            EXPECT_EQ(count, 0);
            break;
        case string:
            EXPECT_FALSE(read_command_string(&reader, 60, text));
            EXPECT_STREQ(text, "");
            break;
        case data:
            EXPECT_EQ(read_command_data(&reader, 4), nullptr);
            break;
        }
        EXPECT_TRUE(reader.failed);
        // Zero bytes would fit in what is left, so a null here can only come from the remembered
        // failure.
        EXPECT_EQ(read_command_data(&reader, 0), nullptr);   // once failed, every read fails
        EXPECT_EQ(pending_error_kind(), error_data_corrupted);
        // Without this, the next case could pass on the error left by this one.
        clear_pending_error();
    }
    set_log_stream(stderr);
}

TEST(CommandFormat, ASizeOf32768OrMoreIsDamagedAndNeverReadPast)
{
    // Sizes are always below 32768: a larger size field must not carry the reader's
    // offset past what it can count, which would point it before the command.
    set_log_stream(nullptr);
    std::vector<uint8> command(40000, 0);
    command[0] = uint8(40000 >> 8);
    command[1] = uint8(40000 & 0xFF);
    command_cursor reader;
    begin_reading_command(&reader, command.data());
    // In 16 signed bits, an offset of 8 + 33000 would become -32528. The first read may be refused
    // or return a pointer inside the vector; the two short reads then show whether a wrapped
    // offset leads to memory before the command.
    for (const int32 size : {33000, 8, 8}) {
        const uint8 *data = static_cast<const uint8 *>(read_command_data(&reader, size));
        if (data) {
            EXPECT_GE(data, command.data());
            EXPECT_LE(data + size, command.data() + command.size());
        }
    }
    EXPECT_TRUE(reader.failed);
    EXPECT_EQ(pending_error_kind(), error_data_corrupted);
    clear_pending_error();
    set_log_stream(stderr);
}

TEST(CommandFormat, WellFormedCommandsHaveAPlausibleHeader)
{
    const std::vector<uint8> good = make_command(12);
    EXPECT_TRUE(command_is_well_formed(good.data(), 12));
    EXPECT_FALSE(command_is_well_formed(good.data(), 11));   // its size runs past the bytes it came in
    std::vector<uint8> bad_type = good;
    // Valid types end one below this count, so it is the smallest type out of range.
    bad_type[2] = uint8(number_of_command_types);
    EXPECT_FALSE(command_is_well_formed(bad_type.data(), 12));
    std::vector<uint8> tiny = good;
    tiny[1] = 7;
    EXPECT_FALSE(command_is_well_formed(tiny.data(), 12));
}

// Equal positions mean an empty queue. If a command could fill the last free byte, the writer
// would meet the reader and a full ring would look empty.
TEST_F(queue_fixture, OneByteAlwaysStaysFree)
{
    // Each case: a command taken through the queue to move both positions to `start`,
    // one that fills the ring up to its end, one that wraps to the start, then the probe.
    struct filling {
        int32 start, probe;
        bool accepted;
    };
    const filling cases[] = {
        {16, 8, false},   // read 16, write 8: 8 bytes free, exactly the probe's size
        {17, 8, true},    // read 17, write 8: 9 bytes free, one more than the probe
    };
    for (const filling &c : cases) {
        SCOPED_TRACE(c.start);
        // Both cases use the same queue, and their sizes only work out from position 0.
        reset_command_queue(queue);
        ASSERT_TRUE(enqueue_command(queue, make_command(c.start).data()));
        ASSERT_NE(dequeue_command(queue, latest_command_time), nullptr);
        ASSERT_TRUE(enqueue_command(queue, make_command(64 - c.start).data()));   // up to the ring's end
        ASSERT_TRUE(enqueue_command(queue, make_command(8).data()));              // wraps: read > 8
        EXPECT_EQ(queue->end_of_valid_data, 64);
        EXPECT_EQ(enqueue_command(queue, make_command(c.probe).data()), c.accepted);
    }
}

TEST_F(queue_fixture, AWrapNeedsMoreBytesThanItsSizeBeforeTheReader)
{
    ASSERT_TRUE(enqueue_command(queue, make_command(40).data()));
    ASSERT_NE(dequeue_command(queue, latest_command_time), nullptr);   // read = write = 40
    ASSERT_TRUE(enqueue_command(queue, make_command(20).data()));      // write 60
    // 44 bytes are free, but only 4 at the tail: a wrap of 40 would reach the reader.
    EXPECT_FALSE(enqueue_command(queue, make_command(40).data()));
    // One byte less fits: the writer stops at 39, just short of the reader at 40, and the 4 unused
    // tail bytes are left out by ending the valid data at 60.
    EXPECT_TRUE(enqueue_command(queue, make_command(39).data()));
    EXPECT_EQ(queue->end_of_valid_data, 60);
    EXPECT_EQ(queue->write_position, 39);
    EXPECT_EQ(command_queue_free_bytes(queue), 1);
}

TEST_F(queue_fixture, AWrapWithTheReaderAtTheStartIsRefusedAndKeepsTheUnreadCommands)
{
    // The two commands fill 60 bytes, leaving 4 at the tail. Wrapping would put the 8-byte command
    // over the first one, which is still unread; the times and last bytes checked below would show
    // that.
    EXPECT_TRUE(enqueue_command(queue, make_command(30, 1, 0x11).data()));
    EXPECT_TRUE(enqueue_command(queue, make_command(30, 2, 0x22).data()));
    EXPECT_FALSE(enqueue_command(queue, make_command(8).data()));   // read is 0
    const uint8 *first = static_cast<const uint8 *>(dequeue_command(queue, latest_command_time));
    const uint8 *second = static_cast<const uint8 *>(dequeue_command(queue, latest_command_time));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(command_time(first), 1);
    EXPECT_EQ(first[29], 0x11);
    EXPECT_EQ(command_time(second), 2);
    EXPECT_EQ(second[29], 0x22);
    EXPECT_EQ(dequeue_command(queue, latest_command_time), nullptr);
}

TEST_F(queue_fixture, TheReaderWrapsOnlyAfterTheWriterDid)
{
    ASSERT_TRUE(enqueue_command(queue, make_command(24, 1).data()));
    ASSERT_TRUE(enqueue_command(queue, make_command(24, 2).data()));   // write 48
    ASSERT_NE(dequeue_command(queue, latest_command_time), nullptr);  // read 24
    ASSERT_TRUE(enqueue_command(queue, make_command(20, 3).data()));   // wraps: end 48, write 20
    // The reader (24) is past the writer (20) but not yet at the end of valid data (48).
    const void *second = dequeue_command(queue, latest_command_time);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(command_time(second), 2);
    const void *third = dequeue_command(queue, latest_command_time);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(command_time(third), 3);
    EXPECT_EQ(queue->read_position, 20);
    EXPECT_EQ(dequeue_command(queue, latest_command_time), nullptr);
}

TEST_F(queue_fixture, ALaterCommandHoldsBackEverythingBehindIt)
{
    ASSERT_TRUE(enqueue_command(queue, make_command(8, 5).data()));
    ASSERT_TRUE(enqueue_command(queue, make_command(8, 3).data()));
    // The command of time 3 is due by 4 but stands behind the one of time 5, and the queue keeps
    // arrival order instead of searching for due commands. The limit is inclusive, so 5 releases
    // both.
    EXPECT_EQ(dequeue_command(queue, 4), nullptr);
    EXPECT_NE(dequeue_command(queue, 5), nullptr);
    EXPECT_NE(dequeue_command(queue, 5), nullptr);
}

TEST_F(queue_fixture, ACommandSmallerThanItsHeaderIsRefused)
{
    std::vector<uint8> broken = make_command(8);
    broken[1] = 0;   // size 0 would never move the reader on
    EXPECT_FALSE(enqueue_command(queue, broken.data()));
    EXPECT_EQ(queue->write_position, 0);
}

TEST(CommandQueues, AFullIncomingQueueDeclaresTheGameOutOfSyncOnce)
{
    allocate_game_data();
    allocate_command_queues();
    reset_command_queues();
    // Cleared so that the flag seen later can only have been set by this test.
    get_game_data()->flags = 0;
    const std::vector<uint8> command = make_command(2000);
    for (int i = 0; i < 6; ++i)
        enqueue_incoming_command(command.data());
    EXPECT_FALSE(get_game_data()->flags & _game_out_of_sync);
    // Room is reported as 0 although some bytes are free, and that alone does not mark the game
    // out of sync; only the refused seventh command does.
    EXPECT_EQ(incoming_command_room(), 0);   // 288 bytes free
    enqueue_incoming_command(command.data());
    EXPECT_TRUE(get_game_data()->flags & _game_out_of_sync);
    // Six commands of 2000 bytes: the refused one has written nothing and moved nothing.
    EXPECT_EQ(get_incoming_command_queue()->write_position, 12000);
    flush_incoming_commands();
    EXPECT_EQ(dequeue_incoming_command(latest_command_time), nullptr);
    EXPECT_GT(incoming_command_room(), 2047);
}
