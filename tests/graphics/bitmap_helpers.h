// The graphics tests' bitmaps: allocated and freed with the module's own calls, read
// and filled pixel by pixel, and the weighted-average transparency table (kind 0)
// written out from its formula, so that blends are checked against numbers the
// renderer's builder did not make.
#pragma once

#include "cseries/machine.h"
#include "graphics/drawing.h"

#include <cstring>
#include <memory>
#include <vector>

namespace shapes_test {

using namespace vask;

struct bitmap_deleter {
    void operator()(bitmap_data *b) const { free_memory(b); }
};
using bitmap_pointer = std::unique_ptr<bitmap_data, bitmap_deleter>;

inline bitmap_pointer make_bitmap(int16 format, int16 width, int16 height, uint16 flags = 0)
{
    return bitmap_pointer(new_bitmap(width, height, int16(width * bitmap_pixel_format_bytes[format]), format, flags));
}

inline uint32 pixel_at(const bitmap_data *b, int x, int y)
{
    const uint8 *p = bitmap_pixel_address(b, int16(x), int16(y));
    switch (b->pixel_shift) {
    case 0: return *p;
    case 1: { uint16 v; std::memcpy(&v, p, 2); return v; }
    default: { uint32 v; std::memcpy(&v, p, 4); return v; }
    }
}

inline void fill_bitmap(bitmap_data *b, uint32 value)
{
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) {
            uint8 *p = bitmap_pixel_address(b, int16(x), int16(y));
            std::memcpy(p, &value, size_t(1) << b->pixel_shift);
        }
}

inline std::vector<uint8> average_transparency_table()
{
    std::vector<uint8> t(transparency_table_size);
    for (int level = 0; level < 16; ++level)
        for (int d = 0; d < 32; ++d)
            for (int s = 0; s < 32; ++s)
                t[size_t(level * 1024 + d * 32 + s)] = uint8((level * d + (15 - level) * s + 7) / 15);
    return t;
}

} // namespace shapes_test
