/*
 * Checks a pool that names its records by salted identifiers, a byte stream that keeps reads and
 * writes within fixed limits, and a running CRC-32. A refused stream call leaves the position
 * where it was, so a test can go on with the same stream; starting a reader again goes back to
 * offset 0. Numbers in the stream are big-endian.
 */
#include "cseries/byte_stream.h"
#include "cseries/slot_pool.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vask;

namespace {

struct record {
    uint16 salt;
    uint16 value;
};

} // namespace

TEST(SlotPool, IdentifiersCarryTheSaltAndAZeroSaltMatchesAnyUsedRecord)
{
    slot_pool *pool = new_slot_pool("test", 4, sizeof(record));
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(check_slot_pool(pool));
    make_slot_pool_valid(pool);
    // The salt is in the high 16 bits and the index in the low 16. The slot's first salt is 0x8000
    // and its next use gets 0x8001, so an identifier kept from before the deletion no longer
    // matches.
    const uint32 first = new_slot(pool);
    EXPECT_EQ(first, 0x80000000u);
    delete_slot(pool, first);
    EXPECT_EQ(get_slot(pool, first), nullptr);
    EXPECT_EQ(get_slot(pool, make_slot_identifier(0, 0)), nullptr);
    const uint32 again = new_slot(pool);
    EXPECT_EQ(again, 0x80010000u);
    EXPECT_EQ(get_slot(pool, first), nullptr);
    EXPECT_NE(get_slot(pool, make_slot_identifier(0, 0)), nullptr);
    // The salt is zero, which would match any used record, but index 65535 lies past the pool's
    // four.
    EXPECT_EQ(get_slot(pool, 0xFFFF), nullptr);
    EXPECT_EQ(get_slot(pool, uint32(NONE)), nullptr);
    EXPECT_EQ(get_slot(pool, make_slot_identifier(0, 9)), nullptr);
    dispose_slot_pool(pool);
}

TEST(SlotPool, FullPoolDeleteAndCompaction)
{
    slot_pool *pool = new_slot_pool("test", 3, sizeof(record));
    make_slot_pool_valid(pool);
    uint32 ids[3];
    for (uint32 &id : ids) {
        id = new_slot(pool);
        // Each value remembers the index its record began with: 0, 1 or 2.
        static_cast<record *>(get_slot(pool, id))->value = uint16(id & 0xFFFF);
    }
    EXPECT_EQ(new_slot(pool), uint32(NONE));
    delete_slot(pool, ids[0]);
    delete_slot(pool, ids[0]);   // names no used record: nothing changes
    EXPECT_EQ(pool->used, 2);
    // The record from index 1 moves down into the gap at 0. Identifiers made earlier may then name
    // the wrong index, so the lookup below uses a zero salt.
    compact_slot_pool(pool);
    EXPECT_EQ(pool->high_water, 2);
    EXPECT_EQ(static_cast<record *>(get_slot(pool, make_slot_identifier(0, 0)))->value, 1);
    dispose_slot_pool(pool);
}

TEST(ByteStream, CountedArraysReadBackWithinTheirMaximum)
{
    // A 2-byte count of 1, then one 4-byte element: six bytes in all, so a maximum of 0 or a size
    // of 5 refuses it.
    uint8 buffer[6] = {0, 1, 'a', 'b', 'c', 'd'};
    byte_stream stream;
    int16 count = 0;
    start_byte_stream_reader(&stream, buffer, 6);
    EXPECT_NE(stream_read_array(&stream, &count, 1, 4), nullptr);
    EXPECT_EQ(count, 1);
    start_byte_stream_reader(&stream, buffer, 6);
    EXPECT_EQ(stream_read_array(&stream, &count, 0, 4), nullptr);
    EXPECT_EQ(stream.position, 0);
    start_byte_stream_reader(&stream, buffer, 5);
    EXPECT_EQ(stream_read_array(&stream, &count, 1, 4), nullptr);
}

TEST(ByteStream, StringsMustEndWithinTheirMaximumAndTheBuffer)
{
    char text[41];
    std::memset(text, 'x', 40);
    text[40] = 0;
    byte_stream stream;
    start_byte_stream_reader(&stream, text, 41);
    EXPECT_EQ(stream_read_string(&stream, 31), nullptr);
    // The maximum leaves out the terminator but the position moves past it: 40 characters advance
    // it by 41.
    EXPECT_NE(stream_read_string(&stream, 40), nullptr);
    EXPECT_EQ(stream.position, 41);
    start_byte_stream_reader(&stream, text, 40);
    EXPECT_EQ(stream_read_string(&stream, 63), nullptr);
}

TEST(ByteStream, WritesThatWouldPassTheSizeAreRefusedWhole)
{
    uint8 buffer[8] = {};
    byte_stream stream;
    start_byte_stream_writer(&stream, buffer, 8);
    EXPECT_TRUE(stream_write_string(&stream, "abc", 31));
    // With its terminator this needs 5 bytes and only 4 are left.
    EXPECT_FALSE(stream_write_string(&stream, "abcd", 31));
    EXPECT_EQ(stream.position, 4);
    const uint32 value = 0x01020304;
    const byte_swap_code swap[] = {_bs_begin_group, 1, _bs_4byte, _bs_end_group};
    EXPECT_TRUE(stream_write_records(&stream, &value, 1, 4, swap));
    EXPECT_EQ(buffer[4], 1);
    EXPECT_EQ(buffer[7], 4);
    // The stream is full at 8, so even an array of no elements is refused: its count has no room.
    EXPECT_FALSE(stream_write_array(&stream, &value, 0, 4));
}

TEST(TagFileCrc, RegisterIsTheUncomplementedCrcAndCutsDoNotMatter)
{
    uint32 crc;
    tag_crc32_start(&crc);
    EXPECT_EQ(crc, 0xFFFFFFFFu);
    tag_crc32_accumulate(&crc, "", 0);
    EXPECT_EQ(crc, 0xFFFFFFFFu);
    tag_crc32_accumulate(&crc, "abc", 3);
    // The usual CRC-32 of "abc" is 0x352441C2; the register holds its complement, as no final
    // inversion is applied.
    EXPECT_EQ(crc, 0xCADBBE3Du);
    uint32 pieces;
    tag_crc32_start(&pieces);
    tag_crc32_accumulate(&pieces, "a", 1);
    tag_crc32_accumulate(&pieces, "bc", 2);
    EXPECT_EQ(pieces, crc);
}
