// One writer thread and one reader thread on a circular queue, as the select thread and
// the main thread use the transport's incoming queues: every packet comes out whole,
// once and in order, with no lock between them (run under ThreadSanitizer too).
#include "networking/circular_queue.h"

#include "cseries/byte_swapping.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace vask;

namespace {

constexpr int32 packet_count = 20000;

// Packet n: a header with its length, its number, then bytes that depend on both.
int32 length_of(int32 n) { return 8 + (n * 37) % 600; }

void build(int32 n, uint8 *packet)
{
    const int32 length = length_of(n);
    write_big_endian<uint16>(packet, 1);
    write_big_endian<uint16>(packet + 2, uint16(length));
    write_big_endian<int32>(packet + 4, n);
    for (int32 i = 8; i < length; ++i)
        packet[i] = uint8(n + i);
}

TEST(circular_queue_threads, AWriterAndAReaderPassEveryPacketWholeAndInOrder)
{
    circular_queue queue;
    ASSERT_TRUE(new_circular_queue("stress", &queue, 4096));
    std::atomic<bool> writer_done{false};
    std::thread writer([&] {
        uint8 packet[1024];
        for (int32 n = 0; n < packet_count; ++n) {
            build(n, packet);
            while (!circular_queue_write(packet, length_of(n), &queue))
                std::this_thread::yield();
        }
        writer_done.store(true);
    });
    int32 expected = 0;
    bool whole = true;
    uint8 packet[4096];
    uint8 wanted[4096];
    while (expected < packet_count && whole) {
        const queue_packet_result result = circular_queue_read_packet(&queue, packet, sizeof packet);
        if (result == _no_whole_packet) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(result, _packet_taken);
        build(expected, wanted);
        whole = std::memcmp(packet, wanted, size_t(length_of(expected))) == 0;
        EXPECT_TRUE(whole) << "packet " << expected;
        ++expected;
    }
    writer.join();
    EXPECT_TRUE(writer_done.load());
    EXPECT_EQ(expected, packet_count);
    EXPECT_TRUE(circular_queue_is_empty(&queue));
    free_circular_queue(&queue);
}

} // namespace
