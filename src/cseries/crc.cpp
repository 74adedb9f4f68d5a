// CRC-32 of memory and of files, for the checksums of data arrays and tag files. The table lives
// only while a CRC is being taken.
#include "cseries/crc.h"

#include "cseries/files.h"
#include "cseries/machine.h"

namespace vask {

namespace {

constexpr int32 crc32_table_size = 256;
// Eight tables: the first is the byte table; table k gives a byte's effect k bytes
// further on, so that eight bytes are taken at a time (state traces take a CRC of
// the world every tick).
constexpr int32 crc32_slices = 8;
constexpr uint32 crc32_polynomial = 0xEDB88320u;
constexpr int32 file_crc_buffer_size = 128 * 1024;

uint32 *crc32_table = nullptr;

} // namespace

bool build_crc32_table()
{
    if (crc32_table)
        return true;
    crc32_table = static_cast<uint32 *>(allocate_memory(crc32_slices * crc32_table_size * sizeof(uint32)));
    if (!crc32_table)
        return false;
    for (uint32 i = 0; i < uint32(crc32_table_size); ++i) {
        uint32 entry = i;
        for (int shift = 0; shift < 8; ++shift)
            entry = (entry & 1) ? (entry >> 1) ^ crc32_polynomial : entry >> 1;
        crc32_table[i] = entry;
    }
    for (int32 k = 1; k < crc32_slices; ++k)
        for (int32 i = 0; i < crc32_table_size; ++i) {
            const uint32 previous = crc32_table[(k - 1) * crc32_table_size + i];
            crc32_table[k * crc32_table_size + i] = (previous >> 8) ^ crc32_table[previous & 0xFF];
        }
    return true;
}

void free_crc32_table() { free_memory_and_clear(&crc32_table); }

uint32 crc32_accumulate(int32 length, uint32 crc, const void *buffer)
{
    const uint8 *bytes = static_cast<const uint8 *>(buffer);
    const uint32 *t = crc32_table;
    int32 i = 0;
    // The words are put together byte by byte, so the result is the same on either
    // byte order.
    for (; i + 8 <= length; i += 8) {
        const uint8 *b = bytes + i;
        const uint32 one = (uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24) ^ crc;
        const uint32 two = uint32(b[4]) | uint32(b[5]) << 8 | uint32(b[6]) << 16 | uint32(b[7]) << 24;
        crc = t[7 * 256 + (one & 0xFF)] ^ t[6 * 256 + ((one >> 8) & 0xFF)] ^ t[5 * 256 + ((one >> 16) & 0xFF)] ^
              t[4 * 256 + (one >> 24)] ^ t[3 * 256 + (two & 0xFF)] ^ t[2 * 256 + ((two >> 8) & 0xFF)] ^
              t[1 * 256 + ((two >> 16) & 0xFF)] ^ t[two >> 24];
    }
    for (; i < length; ++i)
        crc = (crc >> 8) ^ t[(crc ^ bytes[i]) & 0xFF];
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

uint32 crc32_of_open_file_chunks(void *buffer, int32 buffer_size, int16 reference)
{
    if (buffer_size <= 0)
        return 0;
    const int32 position = machine_get_file_position(reference);
    const uint32 length = machine_get_file_length(reference);
    if (position < 0 || machine_set_file_position(reference, 0) != 0)
        return 0;
    const bool built_here = crc32_table == nullptr;
    if (!build_crc32_table())
        return 0;

    uint32 crc = 0xFFFFFFFFu;
    bool complete = true;
    for (uint32 done = 0; done < length;) {
        const int32 wanted = int32(min_of<uint32>(length - done, uint32(buffer_size)));
        // One read may bring fewer bytes than asked (the file may have shrunk):
        // only the bytes that came, as the position shows, are counted.
        if (machine_read_file(reference, wanted, buffer) != 0) {
            complete = false;
            break;
        }
        const int32 now = machine_get_file_position(reference);
        if (now < 0) {
            complete = false;
            break;
        }
        const int32 read = now - int32(done);
        if (read <= 0)
            break;   // the file ended sooner than its length said
        crc = crc32_accumulate(read, crc, buffer);
        done += uint32(read);
    }
    machine_set_file_position(reference, position);
    if (built_here)
        free_crc32_table();
    return complete ? ~crc : 0;
}

uint32 crc32_of_file_handle(int16 reference)
{
    const bool built_here = crc32_table == nullptr;
    if (!build_crc32_table())
        return 0;
    uint32 crc = 0;
    if (void *buffer = allocate_memory(file_crc_buffer_size)) {
        crc = crc32_of_open_file_chunks(buffer, file_crc_buffer_size, reference);
        free_memory(buffer);
    }
    if (built_here)
        free_crc32_table();
    return crc;
}

uint32 crc32_of_file_path(machine_file *record)
{
    int16 reference;
    if (machine_open_file_for_reading(record, &reference) != 0)
        return 0;
    const uint32 crc = crc32_of_file_handle(reference);
    machine_close_file(reference);
    return crc;
}

} // namespace vask
