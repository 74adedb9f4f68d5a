// Bitmaps, pixel formats, run-length rows and colour tables. Collections prepare
// every bitmap they load here, the screen builds its drawing headers with it, and
// the cursor expands its picture with decode_rle_bitmap. Run-length rows come from
// tag data, so every walk over them is bounded by the bitmap's own data.
#include "graphics/bitmaps.h"

#include "cseries/byte_swapping.h"
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "graphics/accelerator.h"

#include <cmath>
#include <cstring>

namespace vask {

// Builds and checks the bitmap headers, row tables and colour tables that the pixel routines below
// work from. For big-endian data the header is swapped first, then the pixels, and then
// prepare_swapped_bitmap finishes the header; native data goes straight to prepare_bitmap. Both
// end with a row table and power-of-two sizes stored in the same bitmap_data that decoding,
// remapping and pixel addressing read. Run-length rows have no fixed stride, so each start is
// found by measuring the row before it. Colour matching and the HSV conversions work on rgb_color
// values alone, apart from the table that is searched.
const int16 bitmap_pixel_format_bytes[number_of_pixel_formats] = {2, 2, 4, 2, 1, 0, 0, 0, 0};

// Nine 16-bit fields, 30 bytes passed over and one 32-bit word: 18 + 30 + 4 = 52, the stored
// header size. The texture fields within the 30 bytes are computed afresh by
// precalculate_bitmap_power_of_two_sizes. A change to the layout of bitmap_data must be repeated
// here.
const byte_swap_code bitmap_data_definition[] = {
    _bs_begin_group, 1,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    30, 4,
    _bs_end_group};

// Three 32-bit words and 20 reserved bytes make 32, and 256 entries of four 16-bit values add
// 2048, which gives the 2080 bytes of color_table.
const byte_swap_code color_table_definition[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, _bs_4byte, 20,
    _bs_begin_group, maximum_color_table_entries, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_end_group,
    _bs_end_group};

namespace {

constexpr int32 run_length_row_header_size = 4;
constexpr int32 run_length_span_size = 4;

bool is_power_of_two(int32 n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Formats with no software pixels have 0 bytes and get shift 0, the same as 8-bit pixels, so the
// shift alone does not tell them apart.
int16 shift_of_bytes(int16 bytes)
{
    return bytes == 4 ? 2 : bytes == 2 ? 1 : 0;
}

// Tests base as well as the stored fields, so base must be set before the call. Holding the shift
// to 0..2 keeps every later pixel_shift expression defined and limits a pixel to 1, 2 or 4 bytes.
bool header_fields_usable(const bitmap_data *bitmap)
{
    return bitmap->base && bitmap->width >= 0 && bitmap->height >= 0 && bitmap->bytes_per_row >= 0 &&
           bitmap->pixel_shift >= 0 && bitmap->pixel_shift <= 2;
}

// Plain rows (or rows at a single base address) must lie inside the bitmap's data,
// one after another: a stride shorter than a row of pixels is a damaged header.
bool plain_rows_fit(const bitmap_data *bitmap)
{
    // An empty bitmap fits whatever its stride. Leaving here also keeps height - 1 from becoming
    // -1, which would turn into a huge unsigned number below.
    if (bitmap->height == 0 || bitmap->width == 0)
        return true;
    if (bitmap->height > 1 && bitmap->bytes_per_row < (int32(bitmap->width) << bitmap->pixel_shift))
        return false;
    // The last row counts only its pixels, not a full stride. Width 10, height 3, stride 16 and
    // shift 0 need 2 * 16 + 10 = 42 bytes.
    const uint64 needed = uint64(bitmap->height - 1) * uint64(bitmap->bytes_per_row) +
                          (uint64(bitmap->width) << bitmap->pixel_shift);
    return needed <= bitmap->data_size;
}

int32 row_pixel_bytes(const bitmap_data *bitmap, int32 pixel_count)
{
    return pixel_count << bitmap->pixel_shift;
}

// Where the row starts within the bitmap's data, or -1 when its address lies outside.
int64 row_offset(const bitmap_data *bitmap, int16 y)
{
    // bitmap_pixel_address reads the row table without a test, so a missing table has to be caught
    // first.
    if (!(bitmap->flags & _bitmap_single_base_address) && !bitmap->row_addresses)
        return -1;
    const uint8 *row = bitmap_pixel_address(bitmap, 0, y);
    if (!row || row < bitmap->base)
        return -1;
    const int64 offset = row - bitmap->base;
    // An accepted offset is below data_size, so callers can subtract it from data_size without
    // wrapping and at least one byte is left.
    return offset < int64(bitmap->data_size) ? offset : -1;
}

} // namespace

int32 color_table_entries(const color_table *table)
{
    if (!table)
        return 0;
    return pin<int32>(table->color_count, 0, maximum_color_table_entries);
}

// A header with a single base address has one 32-bit word at offset 48; otherwise that word is the
// first of height row entries. Height 64 gives 48 + 256 = 304. These are stored 32-bit entries,
// not the native pointers that new_bitmap makes room for.
int32 bitmap_header_size(int16 height, uint16 flags)
{
    return (flags & _bitmap_single_base_address) ? bitmap_stored_header_size : 48 + 4 * int32(height);
}

// Lays out one block as header, native row table, then pixels, and lets prepare_bitmap fill in the
// rest. A stride shorter than a row of pixels is refused there for plain bitmaps of more than one
// row, and the block is then freed.
bitmap_data *new_bitmap(int16 width, int16 height, int16 bytes_per_row, int16 pixel_format, uint16 flags)
{
    if (width < 0 || height < 0 || bytes_per_row < 0 || pixel_format < 0 || pixel_format >= number_of_pixel_formats)
        return nullptr;
    const int16 pixel_bytes = bitmap_pixel_format_bytes[pixel_format];
    // The pixel area is width x height pixels; a stride wider than a row of pixels
    // would put the last rows past it, so the area grows to height strides then.
    const uint32 row_bytes = max_of<uint32>(uint32(bytes_per_row), uint32(width) * uint32(pixel_bytes));
    // The sizes are summed in 64 bits so that the limit is tested on the true total, before it is
    // narrowed to 32 bits for the allocation.
    const uint64 pixel_area = uint64(row_bytes) * uint64(height);
    const uint64 table_bytes = (flags & _bitmap_single_base_address) ? 0 : uint64(height) * sizeof(uint8 *);
    const uint64 total = sizeof(bitmap_data) + table_bytes + pixel_area;
    if (total > 0x7FFFFFFF)
        return nullptr;

    uint8 *block = static_cast<uint8 *>(allocate_memory(uint32(total)));
    if (!block)
        return nullptr;
    std::memset(block, 0, size_t(total));
    bitmap_data *bitmap = reinterpret_cast<bitmap_data *>(block);
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bytes_per_row = bytes_per_row;
    bitmap->flags = flags;
    bitmap->bit_depth = int16(8 * pixel_bytes);
    bitmap->pixel_format = pixel_format;
    bitmap->pixel_shift = shift_of_bytes(pixel_bytes);
    // With height 0 the table takes no bytes and rows stays null, which prepare_bitmap accepts for
    // an empty bitmap.
    uint8 **rows = table_bytes ? reinterpret_cast<uint8 **>(block + sizeof(bitmap_data)) : nullptr;
    if (!prepare_bitmap(bitmap, block + sizeof(bitmap_data) + table_bytes, uint32(pixel_area), rows)) {
        free_memory(block);
        return nullptr;
    }
    return bitmap;
}

bool prepare_bitmap(bitmap_data *bitmap, uint8 *base, uint32 data_size, uint8 **row_addresses)
{
    // base and data_size go in before any check because the checks read them. A refused bitmap
    // therefore keeps these new values in its header.
    bitmap->base = base;
    bitmap->data_size = data_size;
    bitmap->stored_row_word = 0;
    bitmap->row_addresses = (bitmap->flags & _bitmap_single_base_address) ? nullptr : row_addresses;
    if (!header_fields_usable(bitmap))
        return false;
    // The plain-row path writes through the table without testing it, so a null table is only let
    // through when there are no rows to write.
    if (!(bitmap->flags & _bitmap_single_base_address) && !row_addresses && bitmap->height > 0)
        return false;
    if (!precalculate_bitmap_row_addresses(bitmap))
        return false;
    precalculate_bitmap_power_of_two_sizes(bitmap);
    return true;
}

bool prepare_swapped_bitmap(bitmap_data *bitmap, uint8 **row_addresses)
{
    // Only run-length bitmaps with a row table had their addresses stored during the swap. Plain
    // rows and single-base bitmaps still need the full preparation. In both cases base and
    // data_size must already be set in the header.
    const bool rows_kept = (bitmap->flags & _bitmap_run_length_encoded) && row_addresses &&
                           !(bitmap->flags & _bitmap_single_base_address);
    if (!rows_kept)
        return prepare_bitmap(bitmap, bitmap->base, bitmap->data_size, row_addresses);
    bitmap->stored_row_word = 0;
    bitmap->row_addresses = row_addresses;
    if (!header_fields_usable(bitmap))
        return false;
    precalculate_bitmap_power_of_two_sizes(bitmap);
    return true;
}

// A row is a 16-bit span count, a 16-bit pixel count, a (first, end) pair of 16-bit columns for
// each span, then the pixels. Two spans and 5 one-byte pixels take 4 + 8 + 5 = 17 bytes, or 18
// with padded rows. A good row has at least its 4 header bytes, so 0 can stand for damage.
int32 run_length_row_size(const bitmap_data *bitmap, const uint8 *row, uint32 bytes_left)
{
    if (bytes_left < uint32(run_length_row_header_size))
        return 0;
    const int16 span_count = read_unaligned<int16>(row);
    const int16 pixel_count = read_unaligned<int16>(row + 2);
    if (span_count < 0 || pixel_count < 0)
        return 0;
    int32 size = run_length_row_header_size + run_length_span_size * span_count +
                 row_pixel_bytes(bitmap, pixel_count);
    if ((bitmap->flags & _bitmap_padded_rows) && (size & 1))
        size += 1;
    // The whole row must lie in the data before the spans are read; the loop below relies on this
    // test and makes none of its own.
    if (uint32(size) > bytes_left)
        return 0;

    // Spans may touch or be empty but not overlap or run backwards. At width 10, (2,5) and (5,7)
    // pass and cover 3 + 2 = 5 pixels.
    int32 previous_end = 0;
    int32 pixels = 0;
    const uint8 *span = row + run_length_row_header_size;
    for (int16 i = 0; i < span_count; ++i, span += run_length_span_size) {
        const int16 first = read_unaligned<int16>(span);
        const int16 end = read_unaligned<int16>(span + 2);
        if (first < previous_end || end < first || end > bitmap->width)
            return 0;
        pixels += end - first;
        previous_end = end;
    }
    // The spans must account for exactly the stored pixels, since decode_rle_bitmap steps through
    // the pixels by span lengths and would otherwise leave the row.
    return pixels == pixel_count ? size : 0;
}

bool precalculate_bitmap_row_addresses(bitmap_data *bitmap)
{
    if (!header_fields_usable(bitmap))
        return false;
    if (bitmap->flags & _bitmap_run_length_encoded) {
        // Rows are packed one after another. Each accepted size is at most the bytes left, so
        // offset never passes data_size and the subtraction below cannot wrap.
        uint32 offset = 0;
        for (int16 y = 0; y < bitmap->height; ++y) {
            const int32 size = run_length_row_size(bitmap, bitmap->base + offset, bitmap->data_size - offset);
            if (size == 0)
                return false;
            // A single-base bitmap has no table; its run-length rows are still walked, purely as a
            // check.
            if (bitmap->row_addresses)
                bitmap->row_addresses[y] = bitmap->base + offset;
            offset += uint32(size);
        }
        return true;
    }
    if (!plain_rows_fit(bitmap))
        return false;
    if (bitmap->flags & _bitmap_single_base_address)
        return true;
    // Needs a table of height entries, which prepare_bitmap has made sure of. A direct caller must
    // do the same.
    for (int16 y = 0; y < bitmap->height; ++y)
        bitmap->row_addresses[y] = bitmap->base + int32(y) * bitmap->bytes_per_row;
    return true;
}

void precalculate_bitmap_power_of_two_sizes(bitmap_data *bitmap)
{
    if ((bitmap->flags & _bitmap_run_length_encoded) || !is_power_of_two(bitmap->width) ||
        !is_power_of_two(bitmap->height)) {
        // Logs of 0 also belong to a genuine width or height of 1, so readers must test the flag
        // rather than the logs.
        bitmap->log2_width = 0;
        bitmap->log2_height = 0;
        bitmap->flags &= uint16(~_bitmap_power_of_two);
    } else {
        bitmap->log2_width = integer_log2(bitmap->width);
        bitmap->log2_height = integer_log2(bitmap->height);
        bitmap->flags |= _bitmap_power_of_two;
    }
    // Texture sizes round up, so 100 x 30 becomes 128 x 32, or 128 x 128 where the accelerator
    // needs squares. They are set for run-length bitmaps too.
    int32 texture_width = next_power_of_two(bitmap->width);
    int32 texture_height = next_power_of_two(bitmap->height);
    if (accelerator_needs_square_textures())
        texture_width = texture_height = max_of(texture_width, texture_height);
    bitmap->texture_width = int16(texture_width);
    bitmap->texture_height = int16(texture_height);
    bitmap->log2_texture_width = integer_log2(texture_width);
    bitmap->log2_texture_height = integer_log2(texture_height);
    bitmap->texture_word = 0;
    bitmap->second_texture_word = 0;
}

// Does no range checks: y must be within the height, and the row table must exist unless the
// single-base flag is set. In a run-length bitmap only x = 0 is useful, giving the start of the
// row's header, because the pixels there are not laid out by column.
uint8 *bitmap_pixel_address(const bitmap_data *bitmap, int16 x, int16 y)
{
    uint8 *row = (bitmap->flags & _bitmap_single_base_address)
                     ? bitmap->base + int32(y) * bitmap->bytes_per_row
                     : bitmap->row_addresses[y];
    return row + (int32(x) << bitmap->pixel_shift);
}

// The 32 bytes ahead of the colours plus 8 for each entry; 256 entries give 2080. The count is
// used as given, without the limit color_table_entries applies.
int32 color_table_size(int32 count)
{
    return 32 + 8 * count;
}

void set_rgb_color(rgb_color *color, uint16 red, uint16 green, uint16 blue)
{
    color->red = red;
    color->green = green;
    color->blue = blue;
    color->flags = 0;
}

// HSV shares the rgb_color fields: hue in red, saturation in green, value in blue.
void set_hsv_color(rgb_color *color, uint16 hue, uint16 saturation, uint16 value)
{
    set_rgb_color(color, hue, saturation, value);
}

// Returns the index with the smallest weighted squared distance, or NONE for a null or empty
// table. On a tie the lowest index wins, because only a strictly smaller distance replaces it.
int16 find_closest_color(const color_table *table, const rgb_color *color)
{
    const int32 count = color_table_entries(table);
    int16 closest = NONE;
    int32 closest_distance = 0;
    for (int32 i = 0; i < count; ++i) {
        const rgb_color &entry = table->colors[i];
        // Dropping four bits keeps the sum within 32 bits: differences reach at most 4096 in size,
        // and 8 * 4096 * 4096 is 134217728. Full 16-bit differences would overflow.
        const int32 dr = (int32(color->red) - int32(entry.red)) >> 4;
        const int32 dg = (int32(color->green) - int32(entry.green)) >> 4;
        const int32 db = (int32(color->blue) - int32(entry.blue)) >> 4;
        const int32 distance = 2 * dr * dr + 5 * dg * dg + db * db;
        if (closest == NONE || distance < closest_distance) {
            closest = int16(i);
            closest_distance = distance;
        }
    }
    return closest;
}

// Hue is worked out in sixths of a turn from whichever channel is largest, then scaled to 16 bits.
// Pure blue gives 4 / 6 of a turn, stored as 43690. Both pointers may name the same colour, as the
// source is read in full before the first store.
rgb_color *rgb_to_hsv(const rgb_color *rgb, rgb_color *hsv)
{
    const double r = rgb->red / 65535.0, g = rgb->green / 65535.0, b = rgb->blue / 65535.0;
    const double maximum = max_of(r, max_of(g, b));
    const double minimum = min_of(r, min_of(g, b));
    const double delta = maximum - minimum;
    const double s = maximum == 0.0 ? 0.0 : delta / maximum;
    double h = 0.0;
    // Greys and black have no spread between channels, so they keep hue 0 and the division by
    // delta is avoided.
    if (s != 0.0) {
        if (r == maximum)
            h = (g - b) / delta;
        else if (g == maximum)
            h = 2.0 + (b - r) / delta;
        else
            h = 4.0 + (r - g) / delta;
        h /= 6.0;
        // Only the red branch goes negative, when blue exceeds green. Red 1, green 0, blue 0.5
        // gives -0.083, which wraps to 0.917.
        if (h < 0.0)
            h += 1.0;
    }
    const uint16 flags = rgb->flags;
    // A hue of exactly one turn wraps to 0 in 16 bits.
    hsv->red = uint16(uint32(int32(h * 65536.0)));
    hsv->green = uint16(int32(s * 65535.0));
    hsv->blue = uint16(int32(maximum * 65535.0));
    hsv->flags = flags;
    return hsv;
}

rgb_color *hsv_to_rgb(const rgb_color *hsv, rgb_color *rgb)
{
    // Hue is divided by 65536, not 65535, so it stays below one full turn and the sector i is 0 to
    // 5; the default case is sector 5.
    const double h = hsv->red / 65536.0, s = hsv->green / 65535.0, v = hsv->blue / 65535.0;
    double r, g, b;
    if (s == 0.0) {
        r = g = b = v;
    } else {
        const int i = int(std::floor(6.0 * h));
        const double f = 6.0 * h - i;
        const double p = v * (1.0 - s);
        const double q = v * (1.0 - s * f);
        const double t = v * (1.0 - s * (1.0 - f));
        switch (i) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
        }
    }
    const uint16 flags = hsv->flags;
    // Fractions are cut off, so a round trip is not exact: pure blue goes to hue 43690 and comes
    // back as red 0, green 3, blue 65535.
    rgb->red = uint16(int32(r * 65535.0));
    rgb->green = uint16(int32(g * 65535.0));
    rgb->blue = uint16(int32(b * 65535.0));
    rgb->flags = flags;
    return rgb;
}

// Changes the pixels in place from one table's indices to the nearest colours of another. The map
// is built once, so the colour search runs per table entry and not per pixel. An unsuitable bitmap
// is logged and left unchanged.
void remap_bitmap(bitmap_data *bitmap, const color_table *from, const color_table *to)
{
    // The pixel loop treats each byte as an index, which would corrupt the counts and spans of
    // run-length rows and the alpha half of 16-bit words.
    constexpr uint16 unsuitable = _bitmap_run_length_encoded | _bitmap_index_alpha | _bitmap_alpha_sprite |
                                  _bitmap_not_drawable;
    if ((bitmap->flags & unsuitable) || bitmap->bit_depth != 8 || !header_fields_usable(bitmap) ||
        !plain_rows_fit(bitmap)) {
        debug_print("remap_bitmap(%p, ...) failed", static_cast<void *>(bitmap));
        return;
    }
    // Indices the source table does not hold keep their value.
    uint8 map[maximum_color_table_entries];
    for (int32 i = 0; i < maximum_color_table_entries; ++i)
        map[i] = uint8(i);
    // Index 0 stays 0 whatever its colour, which is why the loop starts at 1. Other indices can
    // still become 0, when entry 0 of the target is closest or the target is empty.
    map[0] = 0;
    const int32 count = color_table_entries(from);
    for (int32 i = 1; i < count; ++i) {
        const int16 closest = find_closest_color(to, &from->colors[i]);
        map[i] = closest == NONE ? 0 : uint8(closest);
    }
    for (int16 y = 0; y < bitmap->height; ++y) {
        uint8 *pixel = bitmap->base + int32(y) * bitmap->bytes_per_row;
        for (int16 x = 0; x < bitmap->width; ++x)
            pixel[x] = map[pixel[x]];
    }
}

// Works in three passes: check all the rows to be read, expand them row by row, then for index and
// alpha output give transparent pixels a neighbour's index. A refusal comes before the first
// write, so the destination is then untouched.
bool decode_rle_bitmap(const color_table *table, const bitmap_data *bitmap, void *destination,
                       int16 destination_width, int16 destination_rows, int16 destination_bytes_per_row,
                       int16 mode)
{
    if (!bitmap || !destination || (mode != _decode_indices && mode != _decode_index_alpha) ||
        !header_fields_usable(bitmap) || destination_width < 0 || destination_rows < 0 ||
        destination_bytes_per_row < 0)
        return false;
    const int32 out_size = mode == _decode_index_alpha ? 2 : 1;
    const bool words = (bitmap->flags & (_bitmap_index_alpha | _bitmap_alpha_sprite)) != 0;
    const int32 source_size = words ? 2 : 1;
    const bool run_length = (bitmap->flags & _bitmap_run_length_encoded) != 0;

    // The bitmap's rows must fit the destination's, and its pixels must be at least
    // as wide as the words read from them.
    if (int32(bitmap->width) * out_size > destination_bytes_per_row ||
        (mode == _decode_index_alpha && int32(destination_width) * out_size > destination_bytes_per_row) ||
        source_size > (1 << bitmap->pixel_shift))
        return false;

    // Check every row the destination takes before anything is written.
    const int16 rows = min_of(bitmap->height, destination_rows);
    if (run_length) {
        for (int16 y = 0; y < rows; ++y) {
            // Row addresses are checked again here, since each one must point inside the data
            // before its row can be measured.
            const int64 offset = row_offset(bitmap, y);
            if (offset < 0 || run_length_row_size(bitmap, bitmap->base + offset, bitmap->data_size - uint32(offset)) == 0)
                return false;
        }
    } else if (!plain_rows_fit(bitmap)) {
        return false;
    }

    const bool brightness_alpha = table && (bitmap->flags & _bitmap_alpha_from_brightness);
    auto put = [&](uint8 *out, const uint8 *in) {
        uint8 index;
        int32 alpha;
        if (words) {
            const uint16 word = read_unaligned<uint16>(in);
            index = uint8(word & 0xFF);
            // The nibble is stored as transparency, so it is inverted and spread over 0..255: 0
            // gives 255, 5 gives 170 and 15 gives 0.
            alpha = (15 - ((word >> 8) & 0xF)) * 17;
        } else {
            index = in[0];
            alpha = index ? 255 : 0;
        }
        // The brightest channel's high byte replaces the alpha found above, index 0 included. The
        // 8-bit index cannot leave the 256-entry array, whatever the table's count.
        if (brightness_alpha) {
            const rgb_color &c = table->colors[index];
            alpha = max_of(c.red, max_of(c.green, c.blue)) >> 8;
        }
        if (mode == _decode_indices)
            out[0] = index;
        else
            write_unaligned<uint16>(out, uint16(index | (alpha << 8)));
    };

    uint8 *out_rows = static_cast<uint8 *>(destination);
    for (int16 y = 0; y < destination_rows; ++y) {
        uint8 *out = out_rows + int32(y) * destination_bytes_per_row;
        // Rows below the bitmap are cleared over the whole stride.
        if (y >= bitmap->height) {
            std::memset(out, 0, size_t(destination_bytes_per_row));
            continue;
        }
        if (run_length) {
            const uint8 *row = bitmap->base + row_offset(bitmap, y);
            const int16 span_count = read_unaligned<int16>(row);
            const uint8 *span = row + run_length_row_header_size;
            const uint8 *pixel = span + run_length_span_size * span_count;
            // x is the next column not yet written. At width 10, spans (2,5) and (5,7) clear
            // columns 0..1, write 2..6 and clear 7..9.
            int32 x = 0;
            for (int16 i = 0; i < span_count; ++i, span += run_length_span_size) {
                const int16 first = read_unaligned<int16>(span);
                const int16 end = read_unaligned<int16>(span + 2);
                std::memset(out + x * out_size, 0, size_t((first - x) * out_size));
                for (x = first; x < end; ++x, pixel += (1 << bitmap->pixel_shift))
                    put(out + x * out_size, pixel);
            }
            std::memset(out + x * out_size, 0, size_t((bitmap->width - x) * out_size));
        } else {
            const uint8 *pixel = bitmap->base + int32(y) * bitmap->bytes_per_row;
            for (int32 x = 0; x < bitmap->width; ++x, pixel += (1 << bitmap->pixel_shift))
                put(out + x * out_size, pixel);
        }
        // Clears from the bitmap's right edge to the end of the stride; the size checks at the top
        // keep this length from going negative.
        const int32 used = bitmap->width * out_size;
        std::memset(out + used, 0, size_t(destination_bytes_per_row - used));
    }

    if (mode == _decode_index_alpha && destination_width > 0 && destination_rows > 0) {
        // Transparent pixels take the index of a neighbour so that filtering at the
        // picture's edges does not bleed black; rows are taken destination_width apart.
        uint8 *words_out = static_cast<uint8 *>(destination);
        // Two bytes times destination_width was checked against the stride, so rows taken this
        // closely stay inside the destination.
        const int32 w = destination_width, h = destination_rows;
        auto at = [&](int32 x, int32 y) { return words_out + 2 * (y * w + x); };
        for (int32 y = 0; y < h; ++y) {
            for (int32 x = 0; x < w; ++x) {
                if (read_unaligned<uint16>(at(x, y)) != 0)
                    continue;
                // Tried in the order right, below, left, above, wrapping at the edges. Adding w or
                // h before the remainder avoids a negative index: with w = 4, x = 0 has column 3
                // on its left.
                const uint8 *neighbours[4] = {at((x + 1) % w, y), at(x, (y + 1) % h), at((x + w - 1) % w, y),
                                              at(x, (y + h - 1) % h)};
                for (const uint8 *n : neighbours) {
                    const uint16 word = read_unaligned<uint16>(n);
                    if (word != 0) {
                        // Only the index is copied and alpha stays 0, so the pixel remains
                        // transparent. The pass reads the buffer it writes, so a filled pixel can
                        // hand its index on to those visited later.
                        write_unaligned<uint16>(at(x, y), uint16(word & 0xFF));
                        break;
                    }
                }
            }
        }
    }
    return true;
}

// Smallest power of two not below n: 100 gives 128, 64 stays 64, and zero or less gives 1.
// Stopping at 2^30 keeps the shift from overflowing.
int32 next_power_of_two(int32 n)
{
    int32 p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

// Rounds down, so 100 gives 6; 1, 0 and negative numbers give 0.
int16 integer_log2(int32 n)
{
    int16 log = 0;
    while (n > 1) {
        n >>= 1;
        ++log;
    }
    return log;
}

// Covers only the 52 stored bytes, as the run-time fields after them are already native. It has to
// come before byte_swap_bitmap_pixels, which reads the size, shift and flags.
void byte_swap_bitmap_header(bitmap_data *bitmap)
{
    byte_swap_records("bitmap data", bitmap, bitmap_stored_header_size, 1, bitmap_data_definition);
}

// The definition spans all 256 entries whatever the count says, so table must point to a full
// 2080-byte color_table.
void byte_swap_color_table(color_table *table)
{
    byte_swap_records("color table", table, int32(sizeof(color_table)), 1, color_table_definition);
}

// Converts in place and must run once only, because a second walk would read native counts as
// big-endian. On false, earlier rows and part of the current one may already be converted, so the
// data cannot be tried again.
bool byte_swap_bitmap_pixels(bitmap_data *bitmap, uint8 **row_addresses)
{
    if (!header_fields_usable(bitmap))
        return false;
    // byte_swap_values converts only on a machine of the other byte order.
    const bool sixteen_bit = bitmap->pixel_shift == 1;
    if (bitmap->flags & _bitmap_run_length_encoded) {
        // One walk a row: its counts and spans read as stored (big-endian), checked as
        // run_length_row_size checks them and written back in this machine's order,
        // then its 16-bit pixels swapped in one run.
        uint32 offset = 0;
        for (int16 y = 0; y < bitmap->height; ++y) {
            uint8 *row = bitmap->base + offset;
            const uint32 left = bitmap->data_size - offset;
            if (left < uint32(run_length_row_header_size))
                return false;
            const int16 span_count = read_big_endian<int16>(row);
            const int16 pixel_count = read_big_endian<int16>(row + 2);
            if (span_count < 0 || pixel_count < 0)
                return false;
            const int32 spans_end = run_length_row_header_size + run_length_span_size * span_count;
            int32 size = spans_end + row_pixel_bytes(bitmap, pixel_count);
            if ((bitmap->flags & _bitmap_padded_rows) && (size & 1))
                size += 1;
            // Nothing in the row is written until its full length is known to fit, so the writes
            // below stay inside the data.
            if (uint32(size) > left)
                return false;
            write_unaligned<int16>(row, span_count);
            write_unaligned<int16>(row + 2, pixel_count);
            int32 previous_end = 0, pixels = 0;
            for (uint8 *span = row + run_length_row_header_size; span < row + spans_end; span += run_length_span_size) {
                const int16 first = read_big_endian<int16>(span);
                const int16 end = read_big_endian<int16>(span + 2);
                if (first < previous_end || end < first || end > bitmap->width)
                    return false;
                write_unaligned<int16>(span, first);
                write_unaligned<int16>(span + 2, end);
                pixels += end - first;
                previous_end = end;
            }
            if (pixels != pixel_count)
                return false;
            if (sixteen_bit)
                byte_swap_values("bitmap rows", row + spans_end, pixel_count, _bs_2byte);
            // Kept so that prepare_swapped_bitmap can skip a second walk. Plain rows are not
            // entered here; their addresses are set when the bitmap is prepared.
            if (row_addresses)
                row_addresses[y] = row;
            offset += uint32(size);
        }
        return true;
    }
    if (!plain_rows_fit(bitmap))
        return false;
    // A wider stride is swapped row by row instead, which leaves the bytes between rows alone.
    if (sixteen_bit && bitmap->bytes_per_row == 2 * bitmap->width)
        // Rows without padding between them: one run.
        byte_swap_values("bitmap rows", bitmap->base, int32(bitmap->height) * bitmap->width, _bs_2byte);
    else if (sixteen_bit)
        for (int16 y = 0; y < bitmap->height; ++y)
            byte_swap_values("bitmap rows", bitmap->base + int32(y) * bitmap->bytes_per_row, bitmap->width, _bs_2byte);
    return true;
}

} // namespace vask
