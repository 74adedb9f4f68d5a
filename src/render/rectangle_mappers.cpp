// The bitmap-rectangle and flat-rectangle mappers of every screen format. The bitmap
// mapper works run by run: holes between runs cost nothing and the first and last
// screen column of each run are found by division, not by stepping.
#include "render/rectangle_mappers.h"

#include "cseries/byte_swapping.h"
#include "graphics/drawing.h"
#include "graphics/shapes.h"
#include "render/pixel_rules.h"

namespace vask {

namespace {

// Draws one item as a stretched bitmap or a plain blended fill, with one template instance for
// each screen format. The entry points taking a render_item fetch the collection bitmap, shading
// table and transparency tables themselves; the two at the end take them ready-made and pick the
// instance from the destination's pixel format. Both roads meet in the same two templates, which
// clip first and then write straight into the destination's rows through pixel_rules. Texel
// positions are 16.16 fixed point, stepped from the unclipped size so that clipping does not
// change the scale.
constexpr int32 run_header_size = 4;
// A row begins with a header whose first two bytes are the run count, then a start and an end
// column of 16 bits for each run, then the texels of all runs packed together. With 3 runs the
// texels begin at byte 4 + 3 * 4 = 16.
constexpr int32 run_span_size = 4;

int64 min64(int64 a, int64 b) { return a < b ? a : b; }
int64 max64(int64 a, int64 b) { return a > b ? a : b; }
// Division in C++ cuts toward zero, so a negative inexact quotient needs one less: -7 / 2 gives
// -3, and the floor is -4. The divisor must not be zero.
int64 floor_div(int64 a, int64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// Negating on both sides turns the floor into a ceiling: for 7 and 2, the floor of -7 / 2 is -4,
// which gives 4.
int64 ceil_div(int64 a, int64 b) { return -floor_div(-a, b); }

template <int Format>
void bitmap_rectangle(bitmap_data *destination, render_rectangle_item *item, const rectangle_resources *res)
{
    using rules = pixel_rules<Format>;
    using pixel = typename rules::pixel;
    const bitmap_data *bitmap = res->bitmap;
    if (!bitmap || !res->shading_table || !bitmap->row_addresses || !(bitmap->flags & _bitmap_run_length_encoded) ||
        bitmap->width <= 0 || bitmap->height <= 0)
        return;
    // Texels of 16 bits carry their own level. One marked only 0x08 is drawn as one
    // marked 0x10, at the larger of its level and the item's, so the level stays within
    // one table's 16 and an opaque item still has a table.
    const bool wide = bitmap->flags & (_bitmap_alpha_sprite | _bitmap_index_alpha);
    // The loops below choose one-byte or two-byte reads from wide alone, so the bitmap's own texel
    // size has to agree with it.
    if (bitmap->pixel_shift != (wide ? 1 : 0))
        return;
    const bool texel_level_only = (bitmap->flags & _bitmap_alpha_sprite) && (bitmap->flags & _bitmap_index_alpha);
    const uint32 flags = item->header.flags;
    const uint8 *table = nullptr;
    if (wide) {
        table = res->transparency_tables[0];
        if (!table)
            return;
    } else if (item->level != 0 || (flags & _item_blended)) {
        // The item's second-table flag counts for 8-bit texels only; wide texels use table 0. An
        // opaque item leaves table null, which selects the plain copy loop.
        table = res->transparency_tables[(flags & _item_second_table) ? 1 : 0];
        if (!table)
            return;
        // The top four bits of the level pick one of 16 tables of 32 * 32 bytes: level 0x8000
        // skips 8 * 1024 = 8192 bytes.
        table += (item->level >> 12) * 1024;
    }
    const pixel *shading = static_cast<const pixel *>(res->shading_table);

    if (item->clip_top < 0)
        item->clip_top = 0;
    if (item->clip_bottom > destination->height)
        item->clip_bottom = destination->height;
    const int32 clip_top = item->clip_top, clip_bottom = item->clip_bottom;
    int32 left = item->left, right = item->right, top = item->top, bottom = item->bottom;
    int32 w = right - left, h = bottom - top;
    // An empty width or height must leave here, because both are divisors just below.
    if (w <= 0 || h <= 0 || left >= destination->width || right <= 0 || top >= clip_bottom || bottom <= clip_top ||
        clip_top >= clip_bottom)
        return;

    const bool mirrored = flags & _item_mirrored;
    // A 64-texel bitmap over 128 columns steps 32768, half a texel a column. The quotient is cut
    // down, so the last column never steps past the bitmap.
    int64 ustep = (int64(bitmap->width) * 65536) / w;
    int64 vstep = (int64(bitmap->height) * 65536) / h;
    int64 uL = 0, v = 0;
    if (mirrored) {
        // One below the right edge, as the upside-down start is one below the bottom,
        // so that the leftmost column shows the bitmap's last column.
        uL = int64(bitmap->width) * 65536 - 1;
        ustep = -ustep;
    }
    if (flags & _item_upside_down) {
        // The start is built from h * vstep, not from the bitmap's height, so that the rounding
        // lost in vstep cannot carry the last row below zero. With 64 texel rows over 128 screen
        // rows, v starts at 4194303 (row 63) and ends at 32767 (row 0).
        v = h * vstep - 1;
        vstep = -vstep;
    }
    // A rectangle more than 65536 times the bitmap's size rounds the step to zero, which would
    // then divide the run ends.
    if (ustep == 0 || vstep == 0)
        return;
    if (right > destination->width)
        right = destination->width;
    if (left < 0) {
        // left is negative here, so this moves uL forward by the hidden columns: 10 of them at
        // 32768 advance it 5 texels. A mirrored step is negative and moves it back instead.
        uL -= left * ustep;
        left = 0;
    }
    // Rows cut at the bottom leave v alone, since drawing starts at the top. This has to follow
    // the upside-down start, which needs the full height.
    if (bottom > clip_bottom)
        h -= bottom - clip_bottom;
    if (top < clip_top) {
        v += (clip_top - top) * vstep;
        h -= clip_top - top;
        top = clip_top;
    }
    if (h <= 0)
        return;

    const uint16 item_level = item->level;
    for (int32 y = top; y < top + h; ++y, v += vstep) {
        const int64 row = v >> 16;
        if (row < 0 || row >= bitmap->height)
            continue;
        const uint8 *row_bytes = bitmap->row_addresses[row];
        const int16 runs = read_unaligned<int16>(row_bytes);
        const uint8 *texels = row_bytes + run_header_size + run_span_size * runs;
        pixel *const line = reinterpret_cast<pixel *>(destination->row_addresses[y]);
        int32 offset = 0;   // texels of the runs before this one
        for (int16 k = 0; k < runs; ++k) {
            const int32 s = read_unaligned<int16>(row_bytes + run_header_size + run_span_size * k);
            const int32 e = read_unaligned<int16>(row_bytes + run_header_size + run_span_size * k + 2);
            // Holes take no room in the texels, so a run's place is the summed length of the runs
            // before it. After a run [2, 5), column 9 of a run [8, 10) is texel 3 + 9 - 8 = 4.
            const int32 run_offset = offset;
            offset += e - s;
            // The screen columns whose stepped texel column lies in [s, e): one division
            // for each end of the run.
            int64 first, end_offset;
            if (ustep > 0) {
                // For a run [3, 5) with uL 0 and a step of 32768 this gives columns 6 up to 10,
                // which show texels 3, 3, 4, 4.
                first = ceil_div(int64(s) * 65536 - uL, ustep);
                end_offset = ceil_div(int64(e) * 65536 - uL, ustep);
            } else {
                // Going backwards, the run's end is met first and is excluded, hence the floor
                // plus one. With 4 texels over 8 columns, uL is 262143 and the run [3, 4) covers
                // columns 0 and 1.
                first = floor_div(uL - int64(e) * 65536, -ustep) + 1;
                end_offset = floor_div(uL - int64(s) * 65536, -ustep) + 1;
            }
            const int64 xs = left + max64(first, 0), xe = left + min64(end_offset, right - left);
            if (xs >= xe)
                continue;
            // Computed afresh from uL for each run, so columns skipped in holes need no stepping.
            int64 us = uL + (xs - left) * ustep;
            pixel *p = line + xs;
            pixel *const end = line + xe;
            if (wide) {
                for (; p < end; ++p, us += ustep) {
                    const uint16 t = read_unaligned<uint16>(texels + 2 * (run_offset + (us >> 16) - s));
                    // The low byte is the shading index and bits 8 to 11 choose the table: texel
                    // 0x0A25 has index 0x25 and level 0xA250, so table 10.
                    uint16 level = uint16((t & 0xFFF) << 4);
                    if (!texel_level_only && item_level > level)
                        level = item_level;
                    *p = rules::blend(shading[t & 0xFF], *p, table + (level >> 12) * 1024);
                }
            } else if (table) {
                const uint8 *run = texels + run_offset;
                for (; p < end; ++p, us += ustep)
                    *p = rules::blend(shading[run[(us >> 16) - s]], *p, table);
            } else {
                const uint8 *run = texels + run_offset;
                for (; p < end; ++p, us += ustep)
                    *p = shading[run[(us >> 16) - s]];
            }
        }
    }
}

template <int Format> uint32 flat_source(const rgb_color &c);
template <> uint32 flat_source<_pixel_format_1555>(const rgb_color &c)
{
    // Each colour channel has 16 bits; its top five land in bits 10 to 14, 5 to 9 and 0 to 4.
    return ((c.red >> 1) & 0x7C00) | ((c.green >> 6) & 0x3E0) | (c.blue >> 11);
}
template <> uint32 flat_source<_pixel_format_565>(const rgb_color &c)
{
    return (c.red & 0xF800) | ((c.green >> 5) & 0x7E0) | (c.blue >> 11);
}
template <> uint32 flat_source<_pixel_format_8888>(const rgb_color &c)
{
    // The top byte stays zero; the blend reads just the three colour channels and sets that byte
    // to 0xFF itself.
    return ((uint32(c.red) << 8) & 0xFF0000) | (c.green & 0xFF00) | (c.blue >> 8);
}

template <int Format>
void flat_rectangle(bitmap_data *destination, const render_rectangle_item *item, const uint8 *transparency)
{
    using rules = pixel_rules<Format>;
    using pixel = typename rules::pixel;
    if (!transparency)
        return;
    const uint8 *table = transparency + (item->level >> 12) * 1024;
    auto larger = [](int32 a, int32 b) { return a > b ? a : b; };
    auto smaller = [](int32 a, int32 b) { return a < b ? a : b; };
    const int32 x0 = larger(item->left, 0), x1 = smaller(item->right, destination->width);
    const int32 y0 = larger(larger(item->top, 0), item->clip_top);
    const int32 y1 = smaller(smaller(item->bottom, destination->height), item->clip_bottom);
    if (x1 <= x0 || y1 <= y0)
        return;
    const pixel s = pixel(flat_source<Format>(item->color));
    for (int32 y = y0; y < y1; ++y) {
        pixel *p = reinterpret_cast<pixel *>(destination->row_addresses[y]) + x0;
        for (pixel *const end = p + (x1 - x0); p < end; ++p)
            *p = rules::blend(s, *p, table);
    }
}

template <int Format> void collection_bitmap_rectangle(bitmap_data *destination, render_item *item)
{
    // The cast relies on the rectangle item beginning with the common item header, and the item
    // must be of the rectangle kind. Null resources are left to bitmap_rectangle to turn away.
    auto *r = reinterpret_cast<render_rectangle_item *>(item);
    const rectangle_resources res = {get_collection_bitmap(r->collection, r->bitmap_index),
                                     get_collection_shading_table(r->collection, r->color_table, r->shade),
                                     {get_transparency_table(0), get_transparency_table(1)}};
    bitmap_rectangle<Format>(destination, r, &res);
}

template <int Format> void table_flat_rectangle(bitmap_data *destination, render_item *item)
{
    flat_rectangle<Format>(destination, reinterpret_cast<const render_rectangle_item *>(item), get_transparency_table(0));
}

} // namespace

// These six do not look at the destination's pixel format, so the caller must pick the one that
// matches it.
void map_bitmap_rectangle_1555(bitmap_data *d, render_item *i) { collection_bitmap_rectangle<_pixel_format_1555>(d, i); }
void map_bitmap_rectangle_565(bitmap_data *d, render_item *i) { collection_bitmap_rectangle<_pixel_format_565>(d, i); }
void map_bitmap_rectangle_8888(bitmap_data *d, render_item *i) { collection_bitmap_rectangle<_pixel_format_8888>(d, i); }
void map_flat_rectangle_1555(bitmap_data *d, render_item *i) { table_flat_rectangle<_pixel_format_1555>(d, i); }
void map_flat_rectangle_565(bitmap_data *d, render_item *i) { table_flat_rectangle<_pixel_format_565>(d, i); }
void map_flat_rectangle_8888(bitmap_data *d, render_item *i) { table_flat_rectangle<_pixel_format_8888>(d, i); }

void map_bitmap_rectangle(bitmap_data *destination, render_rectangle_item *item, const rectangle_resources *resources)
{
    // A format with no case here draws nothing.
    switch (destination->pixel_format) {
    case _pixel_format_1555: bitmap_rectangle<_pixel_format_1555>(destination, item, resources); break;
    case _pixel_format_565: bitmap_rectangle<_pixel_format_565>(destination, item, resources); break;
    case _pixel_format_8888: bitmap_rectangle<_pixel_format_8888>(destination, item, resources); break;
    default: break;
    }
}

void map_flat_rectangle(bitmap_data *destination, const render_rectangle_item *item, const uint8 *transparency_table)
{
    switch (destination->pixel_format) {
    case _pixel_format_1555: flat_rectangle<_pixel_format_1555>(destination, item, transparency_table); break;
    case _pixel_format_565: flat_rectangle<_pixel_format_565>(destination, item, transparency_table); break;
    case _pixel_format_8888: flat_rectangle<_pixel_format_8888>(destination, item, transparency_table); break;
    default: break;
    }
}

} // namespace vask
