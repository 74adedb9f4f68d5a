// Byte streams: a bounded cursor over a caller's buffer that writes and reads
// counted big-endian records and NUL-terminated texts; it carries the encoded
// plug-in list. The tag-file CRC register lives beside it.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"

namespace vask {

struct byte_stream {
    uint8 *buffer;
    int16 position;
    int16 size;
};

void start_byte_stream_writer(byte_stream *stream, void *buffer, int16 size);
void start_byte_stream_reader(byte_stream *stream, const void *buffer, int16 size);

// Writers refuse (false, nothing written) a write that would pass the stream's size.
bool stream_write_records(byte_stream *stream, const void *data, int16 count, int16 record_size,
                          const byte_swap_code *definition);
bool stream_write_array(byte_stream *stream, const void *data, int16 count, int16 record_size);
bool stream_write_string(byte_stream *stream, const char *text, int16 maximum);

// Readers answer a pointer into the buffer, or none when what is asked does not fit
// before the size (the position then stays where it was). Records are converted in
// place from big-endian.
void *stream_read_records(byte_stream *stream, int16 count, int16 record_size, const byte_swap_code *definition);
void *stream_read_array(byte_stream *stream, int16 *count, int16 maximum_count, int16 record_size);
const char *stream_read_string(byte_stream *stream, int16 maximum);

// The tag-file CRC register: the reflected CRC-32 without its final complement.
void tag_crc32_start(uint32 *crc);
void tag_crc32_accumulate(uint32 *crc, const void *bytes, int32 count);
void build_tag_crc32_table();

} // namespace vask
