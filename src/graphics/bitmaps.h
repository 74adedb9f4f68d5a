// Bitmaps: the header every picture is drawn from or into, the five pixel formats,
// run-length rows, colour tables and the colour utilities over them. Used by the
// drawing code, the screen, collections and the cursor.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"

#include <cstddef>

namespace vask {

enum pixel_format : int16 {
    _pixel_format_1555 = 0,       // 16-bit: red 14..10, green 9..5, blue 4..0
    _pixel_format_565 = 1,        // 16-bit: red 15..11, green 10..5, blue 4..0
    _pixel_format_8888 = 2,       // 32-bit: red 23..16, green 15..8, blue 7..0
    _pixel_format_index_alpha = 3, // 16-bit: index in the low byte, alpha nibble in bits 8..11
    _pixel_format_index = 4,      // 8-bit colour index
    // 5 to 8: the accelerated display's command formats
    number_of_pixel_formats = 9
};

// Bytes per pixel of each format; the accelerated formats have no software pixels.
extern const int16 bitmap_pixel_format_bytes[number_of_pixel_formats];

enum bitmap_flags : uint16 {
    _bitmap_power_of_two = 0x1,
    _bitmap_transparent_index_zero = 0x2,
    _bitmap_run_length_encoded = 0x4,
    _bitmap_index_alpha = 0x8,
    _bitmap_alpha_sprite = 0x10,
    _bitmap_single_base_address = 0x20,
    _bitmap_padded_rows = 0x40,
    _bitmap_not_drawable = 0x80,
    _bitmap_half_size = 0x100,
    _bitmap_alpha_from_brightness = 0x800,
    _bitmap_first_use_recorded = 0x2000,
    // Run time: a ground mark's colours already turned into the landscape's.
    _bitmap_remapped_to_landscape = 0x4000,
};

// The 52-byte bitmap header as collections store it (big-endian), followed in memory
// by the run-time fields that hold native addresses. The stored word at 48 and the
// stored 32-bit row table are never used as addresses here: `base` and
// `row_addresses` take their place, so stored bitmaps keep their layout.
struct bitmap_data {
    int16 width;
    int16 height;
    int16 bytes_per_row;
    uint16 flags;
    int16 bit_depth;
    int16 log2_width;
    int16 log2_height;
    int16 pixel_shift;
    int16 pixel_format;
    uint8 reserved0[6];
    uint32 texture_word;
    int16 log2_texture_width;
    int16 log2_texture_height;
    int16 texture_height;
    int16 texture_width;
    uint8 reserved1[4];
    int16 owner_collection;
    int16 owner_bitmap_index;
    uint32 second_texture_word;
    uint32 stored_row_word;     // offset 48 of the stored header

    // Run time only.
    uint8 *base;                // row 0
    uint8 **row_addresses;      // start of each row; null with flag 0x20
    uint32 data_size;           // bytes from base that belong to the bitmap
};

constexpr int32 bitmap_stored_header_size = 52;
static_assert(offsetof(bitmap_data, stored_row_word) + 4 == bitmap_stored_header_size,
              "the stored part of bitmap_data must be the 52-byte header");

extern const byte_swap_code bitmap_data_definition[];

struct rgb_color {
    uint16 red, green, blue;   // 0 none .. 65535 full (hue, saturation, value for HSV)
    uint16 flags;
};
static_assert(sizeof(rgb_color) == 8);

constexpr int32 maximum_color_table_entries = 256;

struct color_table {
    int32 color_count;
    int32 unused[2];
    uint8 reserved[20];
    rgb_color colors[maximum_color_table_entries];
};
static_assert(sizeof(color_table) == 2080);

extern const byte_swap_code color_table_definition[];

// The entries of a table that may be read: its count held to 0..256 (the count
// comes from tag data).
int32 color_table_entries(const color_table *table);

// Allocates header, row table and pixels in one block (cleared) and prepares it;
// null when the allocation fails or the sizes are unusable. Free with free_memory.
bitmap_data *new_bitmap(int16 width, int16 height, int16 bytes_per_row, int16 pixel_format, uint16 flags);

// Stored header size: 52 with flag 0x20, else 48 + 4 x height.
int32 bitmap_header_size(int16 height, uint16 flags);

// Prepares a header over pixel rows: base, the row table (storage of height entries
// given by the caller, unused with flag 0x20), the power-of-two sizes. Run-length
// rows are walked and checked against data_size and the width; false refuses a
// damaged bitmap (its row table is then not to be used).
bool prepare_bitmap(bitmap_data *bitmap, uint8 *base, uint32 data_size, uint8 **row_addresses);
// The same for a bitmap whose pixels byte_swap_bitmap_pixels has just converted over
// the same base, size and row table: its run-length rows were checked and their
// addresses kept as they were swapped, and are not walked again.
bool prepare_swapped_bitmap(bitmap_data *bitmap, uint8 **row_addresses);

// Rebuilds the row table from base; false for damaged run-length rows.
bool precalculate_bitmap_row_addresses(bitmap_data *bitmap);
void precalculate_bitmap_power_of_two_sizes(bitmap_data *bitmap);
uint8 *bitmap_pixel_address(const bitmap_data *bitmap, int16 x, int16 y);

// Length in bytes of the run-length row at row, 0 when it is damaged (too short for
// the bytes left, spans out of order, past the width or not adding up to its pixel count).
int32 run_length_row_size(const bitmap_data *bitmap, const uint8 *row, uint32 bytes_left);

int32 color_table_size(int32 count);
void set_rgb_color(rgb_color *color, uint16 red, uint16 green, uint16 blue);
void set_hsv_color(rgb_color *color, uint16 hue, uint16 saturation, uint16 value);
int16 find_closest_color(const color_table *table, const rgb_color *color);
rgb_color *rgb_to_hsv(const rgb_color *rgb, rgb_color *hsv);
rgb_color *hsv_to_rgb(const rgb_color *hsv, rgb_color *rgb);
void remap_bitmap(bitmap_data *bitmap, const color_table *from, const color_table *to);

enum decode_mode : int16 {
    _decode_indices = 0,        // 8-bit colour indices
    _decode_index_alpha = 1,    // 16-bit words index | alpha << 8
};

// Expands a bitmap into a flat buffer of destination rows. False, with nothing
// written past the destination, when the bitmap is damaged or does not fit.
bool decode_rle_bitmap(const color_table *table, const bitmap_data *bitmap, void *destination,
                       int16 destination_width, int16 destination_rows, int16 destination_bytes_per_row,
                       int16 mode);

int32 next_power_of_two(int32 n);
int16 integer_log2(int32 n);

// Byte order: headers and colour tables by their definitions; pixels walk the rows
// (run-length rows checked as they go; false for a damaged bitmap).
void byte_swap_bitmap_header(bitmap_data *bitmap);
void byte_swap_color_table(color_table *table);
// The pixels are converted after reading (stored order to this machine's). Given a
// row table (height entries), the run-length rows' addresses are kept in it as the
// rows are checked.
bool byte_swap_bitmap_pixels(bitmap_data *bitmap, uint8 **row_addresses = nullptr);

} // namespace vask
