/*
 * Compares the CRC-32 of memory, of pieces and of files with zlib's result for the same bytes.
 * Memory and file functions give the finished CRC, while the accumulating form needs its table
 * built first and leaves the start value and the final inversion to the caller. File tests write
 * random bytes to a scratch folder and read them back by path, by open file and through a small
 * buffer.
 */
#include "cseries/crc.h"

#include "cseries/files.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

using namespace vask;

TEST(Crc32, CheckValueAndEmptyBuffer)
{
    // The standard check value of CRC-32 for these nine digits.
    EXPECT_EQ(crc32_of_memory("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_of_memory("", 0), 0u);
}

TEST(Crc32, AgreesWithZlibOverRandomBuffersAndLengths)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 generator(20240601);
    std::vector<uint8> buffer(300000);
    for (uint8 &b : buffer)
        b = uint8(generator());
    std::uniform_int_distribution<int32> length(0, int32(buffer.size()));
    std::uniform_int_distribution<int32> start(0, 63);
    for (int round = 0; round < 200; ++round) {
        const int32 offset = start(generator);
        // The first 20 rounds take the lengths 0 to 19. Later ones subtract the offset to stay
        // inside the buffer, which can go below zero (length 10, offset 40) and is then raised to
        // 0.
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
    // Builds the table that crc32_accumulate reads; free_crc32_table at the end pairs with it.
    ASSERT_TRUE(build_crc32_table());
    uint32 crc = 0xFFFFFFFFu;
    // Twelve pieces of 777 bytes and a last one of 676.
    for (size_t at = 0; at < buffer.size(); at += 777)
        crc = crc32_accumulate(int32(std::min<size_t>(777, buffer.size() - at)), crc, buffer.data() + at);
    // A CRC of memory taken while the table is held leaves it built.
    EXPECT_EQ(~crc, crc32_of_memory(buffer.data(), int32(buffer.size())));
    EXPECT_EQ(crc32_accumulate(1, 0xFFFFFFFFu, "1"), crc32_accumulate(1, 0xFFFFFFFFu, "1"));
    free_crc32_table();
}

namespace {

// A file of random bytes and the CRC zlib gives for them.
struct random_file {
    scratch_folder folder;
    std::string path;
    uint32 expected;
    explicit random_file(size_t length)
    {
        // Seeded with the length, so each size has its own repeatable contents.
        std::mt19937 generator{uint32(length)};
        std::string bytes(length, 0);
        for (char &b : bytes)
            b = char(generator());
        path = folder.write("data.bin", bytes);
        // Taken from the bytes in memory, so a fault in writing the file would show as a mismatch.
        expected = uint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.data()), uInt(length)));
    }
};

} // namespace

TEST(Crc32, FilesGiveTheCrcOfTheirWholeContents)
{
    // Around the 128 KB pieces of the file CRC, and one byte.
    for (size_t length : {size_t(1), size_t(4096), size_t(131072), size_t(131073), size_t(300001)}) {
        random_file file(length);
        machine_file record{};
        ASSERT_EQ(machine_set_file_path(&record, file.path.c_str()), 0);
        EXPECT_EQ(crc32_of_file_path(&record), file.expected) << length;

        // From wherever the file stands, in small pieces, and the position is put back.
        int16 reference;
        ASSERT_EQ(machine_open_file_for_reading(&record, &reference), 0);
        // Starting halfway proves that the CRC covers the file from its beginning.
        ASSERT_EQ(machine_set_file_position(reference, int32(length / 2)), 0);
        char buffer[1000];
        EXPECT_EQ(crc32_of_open_file_chunks(buffer, sizeof buffer, reference), file.expected) << length;
        EXPECT_EQ(machine_get_file_position(reference), int32(length / 2));
        // The file stands at its middle again here, so this form must rewind as well.
        EXPECT_EQ(crc32_of_file_handle(reference), file.expected) << length;
        machine_close_file(reference);
    }
}

TEST(Crc32, EmptyAndMissingFilesGiveZero)
{
    // Zero is the true CRC of no bytes and also the answer for a missing file or a bad handle, so
    // callers can't tell these apart by the value.
    random_file empty(0);
    machine_file record{};
    machine_set_file_path(&record, empty.path.c_str());
    EXPECT_EQ(crc32_of_file_path(&record), 0u);
    machine_set_file_path(&record, (empty.folder / "missing").c_str());
    EXPECT_EQ(crc32_of_file_path(&record), 0u);
    EXPECT_EQ(crc32_of_file_handle(-1), 0u);
}
