// Byte streams over a caller's buffer and the running CRC register of monolithic
// tag files. Used by the plug-in list coder, the monolithic writer and the reader.
#include "cseries/byte_stream.h"

#include "cseries/byte_swapping.h"

#include <cstring>

namespace vask {

namespace {

// Each stream call works out its byte count, compares it with the room left, and only then touches
// the buffer and moves the position. The bytes carry no type marks, so a reader must ask for the
// same items in the same order, with the record sizes they were written with. The CRC functions
// are separate from the streams: the caller owns the register, and all registers share one byte
// table, built on first use.
uint32 tag_crc32_table[256];
bool tag_crc32_table_built = false;

int32 bytes_left(const byte_stream *stream) { return int32(stream->size) - stream->position; }

} // namespace

void start_byte_stream_writer(byte_stream *stream, void *buffer, int16 size)
{
    stream->buffer = static_cast<uint8 *>(buffer);
    stream->position = 0;
    stream->size = size;
}

void start_byte_stream_reader(byte_stream *stream, const void *buffer, int16 size)
{
    // The const is dropped because one struct serves both directions. Reading records with a
    // definition may swap bytes in place, so a buffer used that way must be writable.
    stream->buffer = static_cast<uint8 *>(const_cast<void *>(buffer));
    stream->position = 0;
    stream->size = size;
}

bool stream_write_records(byte_stream *stream, const void *data, int16 count, int16 record_size,
                          const byte_swap_code *definition)
{
    // Two int16 factors reach at most 2^30, so the int32 product cannot overflow. The signs are
    // tested separately because a negative product would pass the room test.
    const int32 bytes = int32(count) * record_size;
    if (count < 0 || record_size < 0 || bytes > bytes_left(stream))
        return false;
    uint8 *destination = stream->buffer + stream->position;
    std::memcpy(destination, data, size_t(bytes));
    // The swap runs on the copy in the stream, so the caller's records keep their machine order.
    if (definition)
        byte_swap_records("byte stream", destination, record_size, count, definition);
    stream->position = int16(stream->position + bytes);
    return true;
}

bool stream_write_array(byte_stream *stream, const void *data, int16 count, int16 record_size)
{
    const int32 bytes = int32(count) * record_size;
    if (count < 0 || record_size < 0 || 2 + bytes > bytes_left(stream))
        return false;
    uint8 *destination = stream->buffer + stream->position;
    // Only the count is put in big-endian order, so 300 is stored as 0x01 0x2C. The records after
    // it are copied as they stand.
    destination[0] = uint8(uint16(count) >> 8);
    destination[1] = uint8(uint16(count));
    std::memcpy(destination + 2, data, size_t(bytes));
    stream->position = int16(stream->position + 2 + bytes);
    return true;
}

bool stream_write_string(byte_stream *stream, const char *text, int16 maximum)
{
    // A longer text is cut, not refused: with a maximum of 4, "abcdef" is stored as "abcd" and a
    // NUL, five bytes. A maximum of zero or less stores just the NUL.
    const int32 length = int32(strnlen(text, maximum > 0 ? size_t(maximum) : 0));
    if (length + 1 > bytes_left(stream))
        return false;
    uint8 *destination = stream->buffer + stream->position;
    std::memcpy(destination, text, size_t(length));
    destination[length] = 0;
    stream->position = int16(stream->position + length + 1);
    return true;
}

void *stream_read_records(byte_stream *stream, int16 count, int16 record_size, const byte_swap_code *definition)
{
    const int32 bytes = int32(count) * record_size;
    if (count < 0 || record_size < 0 || bytes > bytes_left(stream))
        return nullptr;
    uint8 *source = stream->buffer + stream->position;
    // On a little-endian machine this changes the buffer itself, so reading the same bytes again
    // with the same definition would swap them back.
    if (definition && count > 0)
        byte_swap_records("byte stream", source, record_size, count, definition);
    stream->position = int16(stream->position + bytes);
    return source;
}

void *stream_read_array(byte_stream *stream, int16 *count, int16 maximum_count, int16 record_size)
{
    // The caller's count is written only after every check has passed, so a failed read leaves it
    // unchanged.
    if (bytes_left(stream) < 2)
        return nullptr;
    const uint8 *source = stream->buffer + stream->position;
    const int16 stored = read_big_endian<int16>(source);
    // A count above the maximum is refused, not clipped, so the caller never gets more records
    // than it allowed for.
    if (stored < 0 || stored > maximum_count)
        return nullptr;
    const int32 bytes = int32(stored) * record_size;
    if (record_size < 0 || 2 + bytes > bytes_left(stream))
        return nullptr;
    *count = stored;
    stream->position = int16(stream->position + 2 + bytes);
    // The position is already past the records, so stepping back by their size finds the first.
    // From position 10, three records of 4 bytes end at 24 and the result points at 12.
    return stream->buffer + stream->position - bytes;
}

const char *stream_read_string(byte_stream *stream, int16 maximum)
{
    // The extra byte is for the NUL, so a text of exactly maximum characters is accepted. Widening
    // first keeps 32767 + 1 from overflowing.
    const int32 window = min_of<int32>(int32(maximum) + 1, bytes_left(stream));
    if (window <= 0)
        return nullptr;
    const uint8 *source = stream->buffer + stream->position;
    const void *end = std::memchr(source, 0, size_t(window));
    // No NUL in the window means the text is too long or runs past the stream's end.
    if (!end)
        return nullptr;
    const int32 length = int32(static_cast<const uint8 *>(end) - source);
    stream->position = int16(stream->position + length + 1);
    return reinterpret_cast<const char *>(source);
}

void build_tag_crc32_table()
{
    // Each entry is what eight single-bit steps, lowest bit first, make of the byte n.
    for (uint32 n = 0; n < 256; ++n) {
        uint32 value = n;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        tag_crc32_table[n] = value;
    }
    tag_crc32_table_built = true;
}

void tag_crc32_start(uint32 *crc) { *crc = 0xFFFFFFFFu; }

// The register carries over between calls, so data fed in pieces gives the same value as one call
// over the whole.
void tag_crc32_accumulate(uint32 *crc, const void *bytes, int32 count)
{
    if (!tag_crc32_table_built)
        build_tag_crc32_table();
    const uint8 *p = static_cast<const uint8 *>(bytes);
    uint32 value = *crc;
    for (int32 i = 0; i < count; ++i)
        value = (value >> 8) ^ tag_crc32_table[(value ^ p[i]) & 0xFF];
    *crc = value;
}

} // namespace vask
