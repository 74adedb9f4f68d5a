#include "cseries/crc.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <vector>

using namespace vask;

TEST(Crc32, CheckValueAndEmptyBuffer)
{
    EXPECT_EQ(crc32_of_memory("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_of_memory("", 0), 0u);
}

TEST(Crc32, AgreesWithZlibOverRandomBuffersAndLengths)
{
    std::mt19937 generator(20240601);
    std::vector<uint8> buffer(300000);
    for (uint8 &b : buffer)
        b = uint8(generator());
    std::uniform_int_distribution<int32> length(0, int32(buffer.size()));
    std::uniform_int_distribution<int32> start(0, 63);
    for (int round = 0; round < 200; ++round) {
        const int32 offset = start(generator);
        const int32 n = round < 20 ? round : length(generator) - offset;
        const int32 bytes = n < 0 ? 0 : n;
        const uLong expected = crc32(crc32(0L, Z_NULL, 0), buffer.data() + offset, uInt(bytes));
        ASSERT_EQ(crc32_of_memory(buffer.data() + offset, bytes), uint32(expected)) << "length " << bytes;
    }
}

TEST(Crc32, AccumulatingInPiecesGivesTheWholeBuffersCrc)
{
    std::vector<uint8> buffer(10000);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = uint8(i * 7 + 3);
    ASSERT_TRUE(build_crc32_table());
    uint32 crc = 0xFFFFFFFFu;
    for (size_t at = 0; at < buffer.size(); at += 777)
        crc = crc32_accumulate(int32(std::min<size_t>(777, buffer.size() - at)), crc, buffer.data() + at);
    // A CRC of memory taken while the table is held leaves it built.
    EXPECT_EQ(~crc, crc32_of_memory(buffer.data(), int32(buffer.size())));
    EXPECT_EQ(crc32_accumulate(1, 0xFFFFFFFFu, "1"), crc32_accumulate(1, 0xFFFFFFFFu, "1"));
    free_crc32_table();
}
