// CRC-32 of memory, for the checksums of data arrays and tag files. The table lives
// only while a CRC is being taken.
#include "cseries/crc.h"

#include "cseries/machine.h"

namespace vask {

namespace {

constexpr int32 crc32_table_size = 256;
constexpr uint32 crc32_polynomial = 0xEDB88320u;

uint32 *crc32_table = nullptr;

} // namespace

bool build_crc32_table()
{
    if (crc32_table)
        return true;
    crc32_table = static_cast<uint32 *>(allocate_memory(crc32_table_size * sizeof(uint32)));
    if (!crc32_table)
        return false;
    for (uint32 i = 0; i < uint32(crc32_table_size); ++i) {
        uint32 entry = i;
        for (int shift = 0; shift < 8; ++shift)
            entry = (entry & 1) ? (entry >> 1) ^ crc32_polynomial : entry >> 1;
        crc32_table[i] = entry;
    }
    return true;
}

void free_crc32_table() { free_memory_and_clear(&crc32_table); }

uint32 crc32_accumulate(int32 length, uint32 crc, const void *buffer)
{
    const uint8 *bytes = static_cast<const uint8 *>(buffer);
    for (int32 i = 0; i < length; ++i)
        crc = (crc >> 8) ^ crc32_table[(crc ^ bytes[i]) & 0xFF];
    return crc;
}

uint32 crc32_of_memory(const void *buffer, int32 length)
{
    // A table that a caller built around this call stays for that caller.
    const bool built_here = crc32_table == nullptr;
    if (!build_crc32_table())
        return 0;
    const uint32 crc = crc32_accumulate(length, 0xFFFFFFFFu, buffer);
    if (built_here)
        free_crc32_table();
    return ~crc;
}

} // namespace vask
