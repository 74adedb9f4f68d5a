// How the graphics subsystem's stored bytes are made: collections ('.256') with
// their bitmaps, fonts ('font') and collection references ('core') from plain
// descriptions, and the start-up pictures as Windows BMP files. Records are filled
// in this machine's order and converted with the system's own byte-swap definitions.
// The sample data's content, the tests, the benchmarks and the fuzz seeds use them.
#pragma once

#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/collection_references.h"
#include "graphics/shapes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sample_data {

struct built_bitmap {
    std::string name;
    vask::int16 width = 0, height = 0;
    vask::int16 pixel_format = vask::_pixel_format_index;   // 4 8-bit, 3 index-alpha, 0/1 16-bit, 2 32-bit
    vask::uint16 flags = 0;                                  // 0x4 run-length rows (spans of non-zero pixels)
    std::vector<vask::uint32> pixels;                        // width x height values, row by row
};

// A bitmap whose pixel (x, y) is value(x, y).
template <typename F>
built_bitmap pattern_bitmap(const char *name, vask::int16 w, vask::int16 h, F value, vask::uint16 flags = 0,
                            vask::int16 format = vask::_pixel_format_index)
{
    built_bitmap b;
    b.name = name;
    b.width = w;
    b.height = h;
    b.flags = flags;
    b.pixel_format = format;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.pixels.push_back(vask::uint32(value(x, y)));
    return b;
}

struct built_frame {
    vask::point2d key_point{0, 0};
    vask::point2d second_point{0, 0};
    vask::int16 bitmap_index = vask::NONE;
    vask::uint32 flags = 0;
};

struct built_sequence {
    std::string name;
    vask::uint32 flags = 0;
    vask::uint32 scale = 6554;   // 10 x 6554 / 65536 ~ 1.0
    vask::int16 view_count = 1;
    vask::int16 frames_per_view = 1;
    vask::int16 ticks_per_frame = 1;
    vask::int16 key_frame = 0;
    vask::int16 loop_frame = 0;
    vask::int16 extents[3] = {0, 0, 0};   // radius, bottom, top at natural size
    vask::int16 transfer_mode = 0, transfer_period = 0;
    std::vector<vask::int16> frames;   // frames_per_view x view_count: entry f, view v at f x views + v
    vask::tag sounds[3] = {vask::tag(vask::NONE), vask::tag(vask::NONE), vask::tag(vask::NONE)};
};

// A ground shadow entry (an auxiliary record): flag 0x1 lightens, the offsets in
// 1/1024 world units from the object to the bitmap's corner, an 8-bit bitmap.
struct built_shadow {
    vask::uint32 flags = 0;
    vask::int32 x = 0, y = 0;
    vask::int16 bitmap = vask::NONE;
};

struct built_collection {
    vask::uint32 flags = 0;
    std::vector<vask::rgb_color> colors;
    std::vector<vask::color_range> ranges;
    std::vector<built_bitmap> bitmaps;
    std::vector<built_frame> frames;
    std::vector<built_sequence> sequences;
    vask::int32 auxiliary_count = 0;   // at least as many as the shadows
    std::vector<built_shadow> shadows;
    std::vector<vask::uint8> first_optional, remap;
};

// A stored bitmap: its header (with an empty row table) and its rows, big-endian.
std::vector<vask::uint8> bitmap_bytes(const built_bitmap &b);

// A collection tag: the 320-byte definition, then the collection data.
std::vector<vask::uint8> collection_tag_bytes(const built_collection &c);

struct built_glyph {
    vask::uint16 code = 0;
    vask::int16 advance = 0, width = 0, height = 0, x_offset = 0, y_offset = 0;
    std::vector<vask::uint8> coverage;   // width x height, 0 full ink .. 255 none
};

struct built_font {
    vask::int16 ascent = 10, descent = 3, leading = 1;
    vask::tag variants[vask::font_variant_count] = {vask::tag(vask::NONE), vask::tag(vask::NONE),
                                                    vask::tag(vask::NONE), vask::tag(vask::NONE)};
    std::vector<built_glyph> glyphs;
};

std::vector<vask::uint8> font_tag_bytes(const built_font &f);

std::vector<vask::uint8> collection_reference_tag_bytes(const vask::collection_reference &r);

// A colour of 16-bit channels.
vask::rgb_color color_of(vask::uint16 red, vask::uint16 green, vask::uint16 blue, vask::uint16 flags = 0);

// An uncompressed 24-bit bottom-up Windows BMP of a 32-bit (format 2) bitmap.
std::vector<vask::uint8> bmp_file_bytes(const vask::bitmap_data *bitmap);

} // namespace sample_data
