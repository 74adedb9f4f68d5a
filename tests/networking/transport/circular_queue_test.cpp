// Circular queues: capacity and the one free byte, all-or-nothing writes and copies,
// whole packets that straddle the end of the ring, framing errors, reset, and the two
// serial framings.
#include "networking/circular_queue.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vask;

namespace {

using bytes = std::vector<uint8>;

// Each test gets two fresh queues of 16384 bytes, the second serving as a copy target or as a
// queue filled almost to the brim. The tests' byte counts, such as 16383 and 16300, are worked out
// from that size and must change with it.
struct circular_queue_fixture : ::testing::Test {
    circular_queue queue;
    circular_queue other;

    void SetUp() override
    {
        ASSERT_TRUE(new_circular_queue("test incoming", &queue, 16384));
        ASSERT_TRUE(new_circular_queue("test outgoing", &other, 16384));
        // The call names no queue, so what it resets is shared state; clearing it here keeps one
        // test's reply lines from affecting the next.
        reset_reply_line_state();
    }
    void TearDown() override
    {
        free_circular_queue(&queue);
        free_circular_queue(&other);
    }
};

// The length counts the whole packet, header included, and goes into bytes 2 and 3 high byte
// first: 300 is 0x012C, so p[2] is 0x01 and p[3] is 0x2C. The header bytes are stored
// unconditionally, so length must be at least 4.
bytes packet_of(int32 length, uint8 fill)
{
    bytes p(size_t(length), fill);
    p[0] = 0;
    p[1] = 1;
    p[2] = uint8(length >> 8);
    p[3] = uint8(length);
    return p;
}

// Drains the queue run by run. Waiting bytes that wrap past the end of the ring come as two runs,
// so one pass is not enough. Each run is copied out before it is consumed, because consuming hands
// its space back to the writer.
bytes take_all(circular_queue *queue)
{
    bytes out;
    const uint8 *run = nullptr;
    for (int32 n; (n = circular_queue_contiguous_run(queue, &run)) > 0; circular_queue_consume(queue, n))
        out.insert(out.end(), run, run + n);
    return out;
}

TEST_F(circular_queue_fixture, AQueueHoldsOneByteLessThanItsSize)
{
    EXPECT_TRUE(circular_queue_is_empty(&queue));
    EXPECT_STREQ(queue.name, "test incoming");
    const bytes fill(16383, 7);
    EXPECT_TRUE(circular_queue_write(fill.data(), 16383, &queue));
    EXPECT_EQ(circular_queue_used(&queue), 16383);
    EXPECT_EQ(circular_queue_free_space(&queue), 0);
    const uint8 one = 1;
    EXPECT_FALSE(circular_queue_write(&one, 1, &queue));
    // Giving back one byte makes room for exactly one: the next write fits and the one after it is
    // refused again.
    circular_queue_consume(&queue, 1);
    EXPECT_TRUE(circular_queue_write(&one, 1, &queue));
    EXPECT_FALSE(circular_queue_write(&one, 1, &queue));
    EXPECT_TRUE(circular_queue_is_valid(&queue));
}

TEST_F(circular_queue_fixture, WritesAreAllOrNothingAndZeroBytesAlwaysFit)
{
    const bytes fill(16000, 3);
    ASSERT_TRUE(circular_queue_write(fill.data(), 16000, &queue));
    // 16383 - 16000 leaves 383 bytes free, so 384 is one too many. The count must stay at 16000
    // afterwards, which shows that no part of the refused write went in.
    const bytes more(384, 4);
    EXPECT_FALSE(circular_queue_write(more.data(), 384, &queue));
    EXPECT_EQ(circular_queue_used(&queue), 16000);
    // With a length of zero the null source is accepted and the count does not move.
    EXPECT_TRUE(circular_queue_write(nullptr, 0, &queue));
    EXPECT_EQ(circular_queue_used(&queue), 16000);
}

// The packet read's cases, as the table of what is waiting and what comes out.
TEST_F(circular_queue_fixture, PacketReadTakesOnlyWholePackets)
{
    struct row {
        const char *name;
        bytes waiting;
        queue_packet_result result;
        int32 left_waiting;
    };
    const bytes hundred = packet_of(100, 0x11);
    // The row of length 5000 (0x1388) has only 8 bytes waiting, yet expects a framing error and
    // not a wait for more: a length above the 4096-byte buffer could not be taken even once it had
    // all arrived.
    const row rows[] = {
        {"7 bytes are no header", bytes(hundred.begin(), hundred.begin() + 7), _no_whole_packet, 7},
        {"half a packet stays whole", bytes(hundred.begin(), hundred.begin() + 50), _no_whole_packet, 50},
        {"a whole packet is taken", hundred, _packet_taken, 0},
        {"length 0 cannot be framed", bytes{0, 1, 0, 0, 9, 9, 0, 0}, _packet_framing_error, 8},
        {"length 7 cannot be framed", bytes{0, 1, 0, 7, 9, 9, 0, 0}, _packet_framing_error, 8},
        {"length 5000 is past the buffer", bytes{0, 1, 0x13, 0x88, 9, 9, 0, 0}, _packet_framing_error, 8},
        {"a header alone is a packet", packet_of(8, 0), _packet_taken, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Framing errors and partial packets leave their bytes in the queue, so without this reset
        // they would stand in front of the next row's.
        reset_circular_queue(&queue);
        ASSERT_TRUE(circular_queue_write(r.waiting.data(), int32(r.waiting.size()), &queue));
        uint8 buffer[4096];
        EXPECT_EQ(circular_queue_read_packet(&queue, buffer, sizeof buffer), r.result);
        EXPECT_EQ(circular_queue_used(&queue), r.left_waiting);
        if (r.result == _packet_taken) {
            EXPECT_EQ(bytes(buffer, buffer + r.waiting.size()), r.waiting);
        }
    }
}

TEST_F(circular_queue_fixture, PacketsThatStraddleTheEndComeOutWholeAndInOrder)
{
    // Move the indices near the end of the ring first.
    const bytes filler(16300, 0);
    // From index 0, 16300 bytes written and consumed leave 84 before the end of the ring. The
    // first packet is therefore split, 84 bytes at the end and 16 at the start, and the second
    // follows it from index 16.
    ASSERT_TRUE(circular_queue_write(filler.data(), int32(filler.size()), &queue));
    circular_queue_consume(&queue, int32(filler.size()));
    const bytes first = packet_of(100, 0xA1), second = packet_of(300, 0xB2);
    ASSERT_TRUE(circular_queue_write(first.data(), 100, &queue));
    ASSERT_TRUE(circular_queue_write(second.data(), 300, &queue));
    uint8 buffer[4096];
    ASSERT_EQ(circular_queue_read_packet(&queue, buffer, sizeof buffer), _packet_taken);
    EXPECT_EQ(bytes(buffer, buffer + 100), first);
    ASSERT_EQ(circular_queue_read_packet(&queue, buffer, sizeof buffer), _packet_taken);
    EXPECT_EQ(bytes(buffer, buffer + 300), second);
    EXPECT_TRUE(circular_queue_is_empty(&queue));
}

TEST_F(circular_queue_fixture, ACopyMovesEverythingOrNothing)
{
    const bytes waiting(1000, 5);
    ASSERT_TRUE(circular_queue_write(waiting.data(), 1000, &queue));
    // These 15384 bytes leave 999 free in the target, one short of the 1000 waiting in the source.
    const bytes almost(16383 - 999, 6);
    ASSERT_TRUE(circular_queue_write(almost.data(), int32(almost.size()), &other));
    EXPECT_FALSE(circular_queue_copy(&queue, &other));
    EXPECT_EQ(circular_queue_used(&queue), 1000);
    EXPECT_EQ(circular_queue_used(&other), int32(almost.size()));

    // Now exactly 1000 bytes are free, so the same copy succeeds, empties the source and fills the
    // target to the last usable byte.
    circular_queue_consume(&other, 1);
    EXPECT_TRUE(circular_queue_copy(&queue, &other));
    EXPECT_TRUE(circular_queue_is_empty(&queue));
    EXPECT_EQ(circular_queue_free_space(&other), 0);
}

TEST_F(circular_queue_fixture, AResetEmptiesTheQueueAndFillsItWithFE)
{
    const bytes waiting(5000, 0x33);
    ASSERT_TRUE(circular_queue_write(waiting.data(), 5000, &queue));
    reset_circular_queue(&queue);
    EXPECT_TRUE(circular_queue_is_empty(&queue));
    // Reads the storage directly and covers all size bytes, not just the 5000 written, so the slot
    // that is kept free is checked too.
    for (int32 i = 0; i < queue.size; ++i)
        ASSERT_EQ(queue.buffer[i], 0xFE) << i;
}

TEST(circular_queue, AQueueWhoseCreationFailedIsHarmless)
{
    // A plain test with its own queue, because the fixture insists that creation succeeds.
    circular_queue queue;
    EXPECT_FALSE(new_circular_queue("too small", &queue, 0));
    EXPECT_EQ(queue.buffer, nullptr);
    const uint8 one = 1;
    EXPECT_FALSE(circular_queue_write(&one, 1, &queue));
    EXPECT_FALSE(circular_queue_is_valid(&queue));
    // Freed twice on purpose: the call has to accept a queue that has no buffer, and accept it
    // again.
    free_circular_queue(&queue);
    free_circular_queue(&queue);
}

TEST_F(circular_queue_fixture, SlipFramesEscapeTheirEndAndEscapeBytes)
{
    // The data holds both bytes that SLIP must escape. 0xC0 becomes 0xDB 0xDC and 0xDB becomes
    // 0xDB 0xDD, so three bytes grow to five, and an END on each side makes seven.
    const uint8 data[3] = {0xC0, 0x01, 0xDB};
    const bytes junk(16383 - 7 + 1, 0);
    // Seven bytes of room are needed; six are refused.
    ASSERT_TRUE(circular_queue_write(junk.data(), int32(junk.size()), &other));
    EXPECT_FALSE(circular_queue_write_slip_frame(&other, data, 3));

    ASSERT_TRUE(circular_queue_write_slip_frame(&queue, data, 3));
    EXPECT_EQ(take_all(&queue), (bytes{0xC0, 0xDB, 0xDC, 0x01, 0xDB, 0xDD, 0xC0}));
    ASSERT_TRUE(circular_queue_write_slip_frame(&queue, data, 3));
    uint8 frame[16];
    int32 length = 0;
    ASSERT_TRUE(circular_queue_read_slip_frame(&queue, frame, sizeof frame, &length));
    EXPECT_EQ(bytes(frame, frame + length), bytes(data, data + 3));

    // Two ENDs make an empty frame; a half frame waits; a frame past the buffer is thrown away.
    const bytes empty = {0xC0, 0xC0};
    ASSERT_TRUE(circular_queue_write(empty.data(), 2, &queue));
    ASSERT_TRUE(circular_queue_read_slip_frame(&queue, frame, sizeof frame, &length));
    EXPECT_EQ(length, 0);
    // The stray 0x55 before the END belongs to no frame and is dropped even though the read fails,
    // so three of the four bytes stay waiting.
    const bytes half = {0x55, 0xC0, 0x01, 0x02};
    ASSERT_TRUE(circular_queue_write(half.data(), 4, &queue));
    EXPECT_FALSE(circular_queue_read_slip_frame(&queue, frame, sizeof frame, &length));
    EXPECT_EQ(circular_queue_used(&queue), 3);
    // These bytes continue the half frame: 2 + 40 = 42 data bytes against a 16-byte buffer. The
    // read fails but consumes everything through the closing END, so an oversized frame cannot
    // block later ones.
    bytes rest(40, 0x07);
    rest.push_back(0xC0);
    ASSERT_TRUE(circular_queue_write(rest.data(), int32(rest.size()), &queue));
    EXPECT_FALSE(circular_queue_read_slip_frame(&queue, frame, sizeof frame, &length));
    EXPECT_TRUE(circular_queue_is_empty(&queue));
}

TEST_F(circular_queue_fixture, ReplyLinesSayWhetherMoreFollow)
{
    // A hyphen after the code means more lines of the same reply follow, a space marks the last.
    // The length written leaves out the string's terminating zero.
    const char text[] = "123-first\n123 last\n200 alone\n";
    ASSERT_TRUE(circular_queue_write(text, int32(sizeof text - 1), &queue));
    char line[64];
    int32 code = 0;
    bool more = false;
    ASSERT_TRUE(circular_queue_read_reply_line(&queue, &code, line, sizeof line, &more));
    EXPECT_EQ(code, 123);
    EXPECT_TRUE(more);
    EXPECT_STREQ(line, "123-first\n");
    ASSERT_TRUE(circular_queue_read_reply_line(&queue, &code, line, sizeof line, &more));
    EXPECT_FALSE(more);
    ASSERT_TRUE(circular_queue_read_reply_line(&queue, &code, line, sizeof line, &more));
    EXPECT_EQ(code, 200);
    EXPECT_FALSE(more);

    // A line still arriving stays; one longer than the buffer is taken and refused.
    const char partial[] = "250 not yet";
    ASSERT_TRUE(circular_queue_write(partial, int32(sizeof partial - 1), &queue));
    EXPECT_FALSE(circular_queue_read_reply_line(&queue, &code, line, sizeof line, &more));
    EXPECT_EQ(circular_queue_used(&queue), int32(sizeof partial - 1));
    // This joins the 11 bytes still waiting, giving one line of 112 bytes with its newline, too
    // long for the 64-byte buffer.
    const std::string longer = std::string(100, 'x') + "\n";
    ASSERT_TRUE(circular_queue_write(longer.data(), int32(longer.size()), &queue));
    EXPECT_FALSE(circular_queue_read_reply_line(&queue, &code, line, sizeof line, &more));
    EXPECT_TRUE(circular_queue_is_empty(&queue));
}

} // namespace
