// CRC-32 (IEEE 802.3, reflected: polynomial 0xEDB88320, start 0xFFFFFFFF, result
// complemented) of memory. The 1 KB table is built for each use and freed after it,
// so nothing stays allocated between calls.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// false when the table cannot be allocated. Building an existing table keeps it.
bool build_crc32_table();
void free_crc32_table();

// Runs the table over the bytes: crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF].
// The table must have been built.
uint32 crc32_accumulate(int32 length, uint32 crc, const void *buffer);

// 0 for no bytes, and 0 when the table cannot be built.
uint32 crc32_of_memory(const void *buffer, int32 length);

// The CRCs of files (open file chunks, file handle, file path) come with the file layer.

} // namespace vask
