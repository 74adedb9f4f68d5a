// Draws a collection's bitmaps through the renderer's bitmap-rectangle mapper into a
// guarded 64 x 64 bitmap of each screen format (plain, mirrored, upside down, scaled
// and clipped by the edges and the clip lines), and each power-of-two bitmap as a
// sprite triangle. A write outside the picture traps. Used by the collection target.
#pragma once

#include "graphics/shapes.h"
#include "render/rectangle_mappers.h"
#include "render/shading_tables.h"
#include "render/texture_mappers.h"

#include <cstring>
#include <vector>

namespace render_fuzzing {

using namespace vask;

// One block filled with 0xA5 holds the picture, whose rows are zeroed, and the guard bytes around
// it. The bitmap points into both vectors, so an instance must stay where it was built: a copy's
// bitmap would still point at the first one's memory.
struct guarded_bitmap {
    static constexpr int guard = 32;
    std::vector<uint8> block;
    std::vector<uint8 *> rows;
    bitmap_data bitmap = {};
    explicit guarded_bitmap(int16 format)
    {
        const int bytes = format == _pixel_format_8888 ? 4 : 2;
        // The guard widens every row: 160 bytes for a 16-bit format, 288 for 8888.
        const int pitch = 64 * bytes + guard;
        // Two rows more than the picture's 64 leave a spare one above and one below, with 32 bytes
        // more at each end; a 16-bit block is 10624 bytes.
        block.assign(size_t(pitch) * 66 + 2 * guard, 0xA5);
        for (int y = 0; y < 64; ++y) {
            // In a 16-bit block row 0 starts at byte 192 and row 63 ends at 10400, which leaves
            // 224 guard bytes after it.
            rows.push_back(block.data() + guard + size_t(pitch) * (y + 1));
            std::memset(rows.back(), 0, size_t(64 * bytes));
        }
        bitmap.width = bitmap.height = 64;
        bitmap.bytes_per_row = int16(pitch);
        bitmap.pixel_format = format;
        bitmap.base = rows[0];
        // Taken only after the last push_back, as a growing vector moves its storage.
        bitmap.row_addresses = rows.data();
    }
    // Looks at every byte of the block and traps on one that lies in no row's pixels and is no
    // longer 0xA5. With 16-bit pixels, bytes 192 to 319 are row 0, 320 to 351 are guard, and row 1
    // begins at 352.
    void check() const
    {
        const int bytes = bitmap.pixel_format == _pixel_format_8888 ? 4 : 2;
        for (size_t i = 0; i < block.size(); ++i) {
            bool picture = false;
            for (int y = 0; y < 64 && !picture; ++y) {
                const size_t at = size_t(rows[size_t(y)] - block.data());
                picture = i >= at && i < at + size_t(64 * bytes);
            }
            if (!picture && block[i] != 0xA5)
                __builtin_trap();
        }
    }
};

// Runs the first 32 bitmaps of a collection through every placement in each format. The
// destination is checked once per format, after all its bitmaps, so a trap there tells the format
// but not which bitmap or placement wrote outside.
inline void draw_collection_bitmaps(int16 collection)
{
    // The tables are static and filled on the first call only; later calls and all three formats
    // share them.
    static uint8 shading[256 * 4] = {};
    static uint8 transparency[2][16384];
    static bool built = false;
    if (!built) {
        // As 37 is odd, each run of 256 entries holds every byte value once; entry 7 is 270,
        // stored as 14.
        for (int i = 0; i < 256 * 4; ++i)
            shading[i] = uint8(i * 37 + 11);
        build_transparency_table(0, transparency[0]);
        build_transparency_table(1, transparency[1]);
        built = true;
    }
    struct placement {
        int16 left, top, right, bottom, clip_top, clip_bottom;
        uint32 flags;
        uint16 level;
    };
    // Clip lines at the int16 limits leave only the bitmap's own edges to clip against. The fourth
    // placement crosses all four edges, the fifth shrinks a bitmap to 3 x 2, the sixth draws
    // between clip lines inside the picture, and the last has clip lines beyond it, so the edges
    // must still hold.
    static const placement placements[] = {
        {0, 0, 0, 0, -32768, 32767, 0, 0},   // natural size, filled in below
        {0, 0, 0, 0, -32768, 32767, _item_mirrored, 0},
        {0, 0, 0, 0, -32768, 32767, _item_upside_down | _item_blended, 0x8000},
        {-20, -13, 77, 71, -32768, 32767, _item_mirrored | _item_second_table, 0x4000},
        {10, 10, 13, 12, -32768, 32767, 0, 0},
        {-30, 5, 40, 60, 20, 30, _item_upside_down, 0xF000},
        {50, -40, 120, 100, -5, 70, 0, 0},
    };
    const int16 count = get_collection_bitmap_count(collection);
    for (int16 format : {_pixel_format_1555, _pixel_format_565, _pixel_format_8888}) {
        guarded_bitmap destination(format);
        for (int16 b = 0; b < count && b < 32; ++b) {
            const bitmap_data *bitmap = get_collection_bitmap(collection, b);
            if (!bitmap)
                continue;
            const rectangle_resources resources = {bitmap, shading, {transparency[0], transparency[1]}};
            for (const placement &p : placements) {
                render_rectangle_item item = {};
                item.header.kind = _render_item_rectangle;
                item.header.subkind = _subkind_bitmap_rectangle;
                item.header.flags = p.flags;
                item.left = p.left;
                item.top = p.top;
                item.right = p.right;
                item.bottom = p.bottom;
                // A right side of 0 marks natural size, capped at 64 each way: a 100 x 40 bitmap
                // gets a 64 x 40 rectangle. A placement whose right side is really 0 cannot be
                // listed.
                if (p.right == 0) {
                    item.right = int16(bitmap->width < 64 ? bitmap->width : 64);
                    item.bottom = int16(bitmap->height < 64 ? bitmap->height : 64);
                }
                item.clip_top = p.clip_top;
                item.clip_bottom = p.clip_bottom;
                item.level = p.level;
                map_bitmap_rectangle(&destination.bitmap, &item, &resources);
            }
            // Only power-of-two bitmaps go to the triangle mapper. The corners pass the left,
            // right and bottom edges (x -5 and 70, y 80), so the triangle must be clipped on three
            // sides.
            if (bitmap->flags & _bitmap_power_of_two) {
                render_vertex v[3] = {};
                v[0].screen_x = -5, v[0].screen_y = 3;
                v[1].screen_x = 70, v[1].screen_y = 20;
                v[2].screen_x = 12, v[2].screen_y = 80;
                render_triangle_item t = {};
                t.header.kind = _render_item_triangle;
                t.header.subkind = _subkind_sprite_triangle;
                t.header.flags = _item_blended;
                t.corners[0] = {&v[0], 65472, 64};
                t.corners[1] = {&v[1], 65472, 65472};
                t.corners[2] = {&v[2], 64, 65472};
                const triangle_resources tr = {bitmap, shading, {transparency[0], transparency[1]}};
                map_textured_triangle(&destination.bitmap, &t, &tr, true);
            }
        }
        destination.check();
    }
}

} // namespace render_fuzzing
