// CRC-32 (IEEE 802.3, reflected: polynomial 0xEDB88320, start 0xFFFFFFFF, result
// complemented) of memory and of files. The 8 KB of tables are built for each use and freed
// after it, so nothing stays allocated between calls (a caller that takes many, such as
// the state trace, builds them once and keeps them).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// false when the table cannot be allocated. Building an existing table keeps it.
bool build_crc32_table();
void free_crc32_table();

// Runs the tables over the bytes, eight at a time: the same as the byte step
// crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF]. The tables must have been built.
uint32 crc32_accumulate(int32 length, uint32 crc, const void *buffer);

// 0 for no bytes, and 0 when the table cannot be built.
uint32 crc32_of_memory(const void *buffer, int32 length);

// The CRC of a whole open file, read from its start in pieces of at most the
// buffer's size through the machine file primitives; the file's position is put
// back afterwards. 0 for an empty file, and 0 when the file cannot be read.
uint32 crc32_of_open_file_chunks(void *buffer, int32 buffer_size, int16 reference);
// The same with a 128 KB buffer of its own; 0 when the buffer or table cannot be had.
uint32 crc32_of_file_handle(int16 reference);
// The CRC of the file a record names; 0 when it cannot be opened.
struct machine_file;
uint32 crc32_of_file_path(machine_file *record);

} // namespace vask
