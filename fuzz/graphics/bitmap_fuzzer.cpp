// A stored bitmap (52-byte big-endian header, row table, pixel rows) as a collection
// tag would hold it: converted, prepared, expanded both ways and remapped.
#include "graphics/bitmaps.h"

#include <cstring>
#include <vector>

using namespace vask;

// Takes one stored bitmap through the steps in a fixed order, all on one header whose base points
// into a local copy of the input. Each check or refusal ends the run with 0, so the decoder and
// remapper see only what the earlier steps accepted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < size_t(bitmap_stored_header_size))
        return 0;
    bitmap_data header{};
    std::memcpy(&header, data, size_t(bitmap_stored_header_size));
    byte_swap_bitmap_header(&header);
    if (header.height < 0 || header.width < 0)
        return 0;
    const size_t header_size = size_t(bitmap_header_size(header.height, header.flags));
    // Without this, a tall bitmap in a short input would put the start of the pixel range past its
    // end.
    if (size < header_size)
        return 0;
    std::vector<uint8> pixels(data + header_size, data + size);
    // The extra entry gives a bitmap of height 0 a real pointer to pass.
    std::vector<uint8 *> rows(size_t(header.height) + 1);
    header.base = pixels.data();
    header.data_size = uint32(pixels.size());
    if (!byte_swap_bitmap_pixels(&header))
        return 0;
    if (!prepare_bitmap(&header, pixels.data(), uint32(pixels.size()), rows.data()))
        return 0;

    color_table table{};
    table.color_count = 300;   // past the table: read only its entries
    for (int i = 0; i < 256; ++i)
        set_rgb_color(&table.colors[i], uint16(i * 257), uint16(65535 - i * 257), uint16(i * 64));
    table.colors[3].flags = 0xFFFF;

    const int16 width = int16(header.width > 256 ? 256 : header.width);
    // Asks for one row more than the bitmap has: height 10 gives 11, but 65 or more gives 64.
    const int16 rows_out = int16(header.height > 64 ? 64 : header.height + 1);
    if (header.width <= 256) {
        std::vector<uint8> out(size_t(rows_out) * size_t(width + 3) * 2 + 1);
        decode_rle_bitmap(&table, &header, out.data(), width, rows_out, int16(width + 3), _decode_indices);
        decode_rle_bitmap(&table, &header, out.data(), width, rows_out, int16((width + 3) * 2), _decode_index_alpha);
    }
    remap_bitmap(&header, &table, &table);
    if (header.height > 0)
        (void)run_length_row_size(&header, pixels.data(), uint32(pixels.size()));
    return 0;
}
