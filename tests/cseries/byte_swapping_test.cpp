/*
 * Checks the conversion of records between big-endian and machine byte order, driven by lists of
 * codes. In such a list -100 and a count open a group, -101 closes it, -2 and -4 are fields of
 * that many bytes, and a positive number skips bytes. The walk over one record serves both as a
 * measuring tool and as the reference for the bulk conversion. Expected swapped bytes are compared
 * just on little-endian machines, while round trips and scalar reads and writes are checked on
 * any.
 */
#include "cseries/byte_swapping.h"
#include "cseries/errors.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vask;

TEST(ByteSwap, DefinitionsCoverTheirBytesAndCodes)
{
    struct measured {
        std::vector<byte_swap_code> definition;
        int32 bytes, codes;
    };
    // Bytes count every repetition, codes count the list as written. The third case gives 2 * (4 +
    // 2 * 2) = 16 bytes from 8 codes; in the last one the group of no repetitions adds no bytes,
    // though its codes still count towards the 13.
    const measured cases[] = {
        {{-100, 1, -2, -4, 3, -101}, 9, 6},
        {{-100, 3, -2, -101}, 6, 4},
        {{-100, 2, -4, -100, 2, -2, -101, -101}, 16, 8},
        {{-100, 1, -4, -4, -4, 20, -100, 256, -2, -2, -2, -2, -101, -101}, 2080, 14},
        {{-100, 1, -2, -2, -4, -4, -4, -4, -2, -2, -4, -2, 30, 4, -101}, 64, 15},
        {{-100, 1, -2, -100, 0, -4, -100, 3, -2, -101, -101, -2, -101}, 4, 13},
    };
    for (const measured &c : cases) {
        int32 bytes = -1, codes = -1;
        // With null data the walk measures without converting. The -1 values show that both
        // results were really written.
        walk_byte_swap_definition("m", nullptr, c.definition.data(), &bytes, &codes);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(codes, c.codes);
    }
}

TEST(ByteSwap, ConvertsFieldsOnThisMachineAndTwiceGivesBackTheBytes)
{
    const byte_swap_code definition[] = {-100, 1, -2, -4, 3, -101};
    uint8 data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    byte_swap_records("r", data, 9, 1, definition);
    if (!machine_is_big_endian) {
        // The 2-byte and the 4-byte field are reversed in place; the 3 skipped bytes stay.
        const uint8 swapped[] = {2, 1, 6, 5, 4, 3, 7, 8, 9};
        EXPECT_EQ(std::vector<uint8>(data, data + 9), std::vector<uint8>(swapped, swapped + 9));
    }
    // Swapping is its own inverse, so this check needs no test of the machine's byte order.
    byte_swap_records("r", data, 9, 1, definition);
    const uint8 original[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::vector<uint8>(data, data + 9), std::vector<uint8>(original, original + 9));
}

TEST(ByteSwap, BytesBetweenRecordsStayAndNoDataReadsNothing)
{
    const byte_swap_code definition[] = {-100, 1, -2, -101};
    // Records are 3 bytes apart but their definition covers 2, so each 0xEE must survive.
    uint8 data[] = {1, 2, 0xEE, 3, 4, 0xEE, 5, 6, 0xEE};
    byte_swap_records("r", data, 3, 3, definition);
    if (!machine_is_big_endian) {
        const uint8 expected[] = {2, 1, 0xEE, 4, 3, 0xEE, 6, 5, 0xEE};
        EXPECT_EQ(std::vector<uint8>(data, data + 9), std::vector<uint8>(expected, expected + 9));
    }
    // Null data with a count of 3, and real data with a count of 0, must both return without
    // touching memory.
    byte_swap_records("r", nullptr, 3, 3, definition);
    byte_swap_records("r", data, 3, 0, definition);
}

// Many records of one definition are swapped from the definition laid flat once: the
// bytes are those the walk gives record by record, for nested and repeated groups,
// groups of no repetitions, skipped bytes between fields of one width, fields at the
// record's end and records longer than their definition.
TEST(ByteSwap, ManyRecordsGiveTheBytesOfTheWalkRecordByRecord)
{
    // Some sizes equal the definition's length, such as 2 + 3 * (4 + 1 + 2) + 4 = 27; others leave
    // a tail, such as 21 bytes of fields in a record of 29.
    const struct {
        std::vector<byte_swap_code> definition;
        int32 record_size;
    } cases[] = {
        {{-100, 1, -4, -2, -2, 3, -4, -101}, 15},
        {{-100, 1, -2, -100, 3, -4, 1, -2, -101, -100, 0, -4, -101, -4, -101}, 27},
        {{-100, 1, 5, -100, 2, -100, 2, -2, -101, -4, -101, -101}, 29},
        {{-100, 1, -2, -101}, 9},
        {{-100, 1, -2, 1, -2, 2, -4, 3, -4, -101}, 19},
        {{-100, 1, 126, -2, -4, -101}, 200},
        {{-100, 40, -2, -101}, 80},
    };
    for (const auto &c : cases) {
        for (const int32 count : {1, 2, 4, 9}) {
            std::vector<uint8> bulk(size_t(c.record_size) * size_t(count)), walked;
            // 37 is odd, so 256 bytes in a row all differ and a misplaced byte shows up.
            for (size_t i = 0; i < bulk.size(); ++i)
                bulk[i] = uint8(i * 37 + 11);
            walked = bulk;
            byte_swap_records("r", bulk.data(), c.record_size, count, c.definition.data());
            // The reference result: one walk per record, stepping by the record size and not by
            // the definition's length.
            for (int32 r = 0; r < count; ++r)
                walk_byte_swap_definition("r", walked.data() + size_t(r) * size_t(c.record_size),
                                          c.definition.data(), nullptr, nullptr);
            ASSERT_EQ(bulk, walked) << "record of " << c.record_size << " bytes, " << count << " records";
        }
    }
}

TEST(ByteSwap, ValuesBeyondOneGroupAreExchangedDirectly)
{
    std::vector<uint16> values(40000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = uint16(i);
    // Takes a count of values and one field code instead of a definition; the value 0x0102 becomes
    // 0x0201.
    byte_swap_values("v", values.data(), 40000, -2);
    if (!machine_is_big_endian) {
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(values[i], uint16((i >> 8) | ((i & 0xFF) << 8)));
    }

    uint32 word = 0x01020304;
    byte_swap_values("v", &word, 1, -4);
    if (!machine_is_big_endian) {
        EXPECT_EQ(word, 0x04030201u);
    }
    byte_swap_values("v", &word, 1, 7);   // any other code leaves the data
    if (!machine_is_big_endian) {
        EXPECT_EQ(word, 0x04030201u);
    }
}

TEST(ByteSwap, MoveRecordsCopiesOverlappingBytesThenConverts)
{
    const byte_swap_code definition[] = {-100, 1, -2, -101};
    uint8 data[] = {1, 2, 3, 4, 0, 0};
    // The destination comes first and overlaps the source by two bytes. A plain forward copy would
    // overwrite 3 and 4 before reading them; the right copy is 1 2 3 4, then swapped in pairs.
    byte_swap_move_records("m", data + 2, data, 2, 2, definition);
    if (!machine_is_big_endian) {
        const uint8 expected[] = {1, 2, 2, 1, 4, 3};
        EXPECT_EQ(std::vector<uint8>(data, data + 6), std::vector<uint8>(expected, expected + 6));
    }
}

TEST(ByteSwapDeath, ADefinitionLargerThanItsRecordIsAnAssertionFailure)
{
    // Declared outside EXPECT_EXIT because the commas of a braced list would split the macro's
    // arguments. The fields need 8 bytes, but the record has 4.
    static const byte_swap_code definition[] = {-100, 1, -4, -4, -101};
    uint8 data[8] = {};
    EXPECT_EXIT(
        {
            initialize_error_handling("test");
            byte_swap_records("too big", data, 4, 2, definition);
        },
        ::testing::ExitedWithCode(16), "too big");
}

TEST(ByteSwap, ScalarBigEndianReadsAndWritesKeepTheStoredOrderAtAnyAlignment)
{
    uint8 bytes[11] = {};
    // The odd offsets 1, 3 and 7 make each write unaligned, and byte 0 must stay untouched.
    write_big_endian<uint16>(bytes + 1, 0x1234);
    write_big_endian<int32>(bytes + 3, -2);
    write_big_endian<uint32>(bytes + 7, 0x89ABCDEFu);
    const uint8 stored[11] = {0, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFE, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(std::vector<uint8>(bytes, bytes + 11), std::vector<uint8>(stored, stored + 11));
    EXPECT_EQ(read_big_endian<uint16>(bytes + 1), 0x1234);
    // Reads the low half of the int32 at offset 3: FF FE is -2 as well.
    EXPECT_EQ(read_big_endian<int16>(bytes + 5), -2);
    EXPECT_EQ(read_big_endian<int32>(bytes + 3), -2);
    EXPECT_EQ(read_big_endian<uint32>(bytes + 7), 0x89ABCDEFu);

    uint8 native[5] = {};
    // These helpers keep the machine's own order, so the round trip is checked and not the stored
    // bytes.
    write_unaligned<int16>(native + 1, -300);
    EXPECT_EQ(read_unaligned<int16>(native + 1), -300);
    EXPECT_EQ(read_unaligned<uint16>(native + 1), uint16(-300));
}
