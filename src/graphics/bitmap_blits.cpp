// Bitmap blits: draw_bitmap with one inner loop per mode (chosen once per call),
// draw_shape and the nine-piece draw_shape_frame over collection sequences, the
// doubling copy of the low-detail view and the in-place mirror. Called by the
// interface, the dialog toolkit, the cursor and the frame presentation.
#include "graphics/bitmap_blits.h"

#include "graphics/accelerator.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"

#include <algorithm>
#include <cstring>

namespace vask {

namespace {

// Pictures are copied pixel by pixel into a destination bitmap. draw_bitmap classifies the source,
// clips the target into a blit_geometry and picks draw_with_depth for the destination's format;
// that chooses one per-pixel operation, and blit_rows runs it over the visible pixels of plain or
// run-length rows. draw_shape and draw_shape_frame find frames in a collection, work out their
// places and end in draw_bitmap; the colour table they build lives in one shared buffer that the
// next build overwrites. The doubling copy and the mirror work on rows directly, outside that
// path.
template <typename T>
T load(const uint8 *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void store(uint8 *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

enum source_kind {
    _source_not_drawn,
    _source_plain,
    _source_alpha_sprite,
};

// A source with neither flag is plain. An alpha sprite is accepted only without the
// transparent-zero and not-drawable flags; with either of them it is refused, not drawn as plain.
source_kind kind_of(const bitmap_data *source)
{
    if (!(source->flags & (_bitmap_alpha_sprite | _bitmap_not_drawable)))
        return _source_plain;
    if ((source->flags & _bitmap_alpha_sprite) &&
        !(source->flags & (_bitmap_transparent_index_zero | _bitmap_not_drawable)))
        return _source_alpha_sprite;
    return _source_not_drawn;
}

// Where a call draws: target rectangle in the destination, first source column and
// row (in halved units at half size), and the source step.
struct blit_geometry {
    bitmap_data *destination;
    const bitmap_data *source;
    int32 left, top, right, bottom;   // target, destination pixels
    // Counted in target pixels: with step 2 a source_left of 3 means source column 6. Not
    // negative, since the target's left is at least point.x.
    int32 source_left, source_top;
    int32 step;                       // 2 at half size
};

// Runs op(destination pixel, source pixel) over every visible source pixel.
template <int destination_bytes, typename operation>
void blit_rows(const blit_geometry &g, operation op)
{
    const bitmap_data *source = g.source;
    const int32 source_bytes = 1 << source->pixel_shift;
    const int32 width = g.right - g.left;
    const bool run_length = (source->flags & _bitmap_run_length_encoded) != 0;
    for (int32 y = g.top; y < g.bottom; ++y) {
        const int32 source_row = (g.source_top + (y - g.top)) * g.step;
        const uint8 *row = bitmap_pixel_address(source, 0, int16(source_row));
        uint8 *out = bitmap_pixel_address(g.destination, int16(g.left), int16(y));
        if (!run_length) {
            const uint8 *in = row + int64(g.source_left) * g.step * source_bytes;
            const int32 stride = g.step * source_bytes;
            for (int32 x = 0; x < width; ++x, in += stride, out += destination_bytes)
                op(out, in);
            continue;
        }
        // Spans of a run-length row are in full-size source columns; at half size
        // only the even columns are drawn.
        const int16 span_count = load<int16>(row);
        // The row opens with its span count, and the spans start four bytes in. Each is two 16-bit
        // columns, first and end (end not included); the pixels of all spans follow the last one,
        // packed without the gaps.
        const uint8 *span = row + 4;
        const uint8 *pixels = span + 4 * span_count;
        const int32 first_column = g.source_left * g.step;
        const int32 end_column = (g.source_left + width) * g.step;
        for (int16 i = 0; i < span_count; ++i, span += 4) {
            const int32 first = load<int16>(span), end = load<int16>(span + 2);
            // Cuts the span to the wanted columns, then moves an odd start to the next even column
            // at half size. A span from 5 to 12 with source_left 0 and step 2 starts at 6 and
            // writes target pixel 3 from the span's pixel 1. If nothing is left, the loop does not
            // run.
            int32 visible = max_of(first, first_column);
            const int32 visible_end = min_of(end, end_column);
            if (g.step == 2 && (visible & 1))
                ++visible;
            uint8 *o = out + (visible / g.step - g.source_left) * destination_bytes;
            const uint8 *in = pixels + (visible - first) * source_bytes;
            const int32 in_stride = g.step * source_bytes;
            for (int32 c = visible; c < visible_end; c += g.step, o += destination_bytes, in += in_stride)
                op(o, in);
            // Steps over the whole span, clipped or not, because the stored pixels include the
            // ones not drawn.
            pixels += (end - first) * source_bytes;
        }
    }
}

template <typename pixel>
struct shaded_index {
    const pixel *table;
    bool skip_zero;
    void operator()(uint8 *out, const uint8 *in) const
    {
        if (skip_zero && *in == 0)
            return;
        store<pixel>(out, table[*in]);
    }
};

// A translucent plain source: every pixel is read as a colour index (its low byte).
template <typename pixel, int16 format, typename source_pixel>
struct blended_index {
    const pixel *table;
    const uint8 *level;
    bool skip_zero;
    void operator()(uint8 *out, const uint8 *in) const
    {
        const uint8 index = uint8(load<source_pixel>(in));
        if (skip_zero && index == 0)
            return;
        store<pixel>(out, pixel(blend_in_format<format>(load<pixel>(out), table[index], level)));
    }
};

// Each 16-bit source word holds a colour index in its low byte and a blend level in bits 8 to 11.
// Level 0, or a missing blend table, stores the shaded colour unmixed.
template <typename pixel, int16 format>
struct alpha_sprite {
    const pixel *table;
    transparency_table blend_table;
    uint16 translucency_floor;   // t >> 4
    void operator()(uint8 *out, const uint8 *in) const
    {
        const uint16 word = load<uint16>(in);
        const pixel c = table[word & 0xFF];
        // The floor carries the call's level in bits 8 to 11, so the larger value decides.
        // Translucency 0x8000 gives the floor 0x0800: word 0x0345 is raised to level 8, while
        // 0x0A45 keeps 10. A word with one of its top four bits set exceeds every floor and keeps
        // its own level.
        const int32 level = (max_of(word, translucency_floor) >> 8) & 15;
        if (level == 0 || !blend_table)
            store<pixel>(out, c);
        else
            store<pixel>(out, pixel(blend_in_format<format>(load<pixel>(out), c, blend_table + level * 1024)));
    }
};

template <typename pixel>
struct copy_pixel {
    void operator()(uint8 *out, const uint8 *in) const { store<pixel>(out, load<pixel>(in)); }
};

template <typename source_pixel, typename pixel, pixel (*convert)(source_pixel)>
struct convert_pixel {
    void operator()(uint8 *out, const uint8 *in) const { store<pixel>(out, convert(load<source_pixel>(in))); }
};

// Green grows from five bits to six by repeating its lowest bit: 0x0020 becomes 0x0060, and white
// 0x7FFF becomes 0xFFFF. The source's top bit is dropped.
uint16 convert_1555_to_565(uint16 p) { return uint16((p & 0x3F) | ((p & 0x7FE0) << 1)); }
uint16 convert_565_to_1555(uint16 p) { return uint16((p & 0x1F) | ((p >> 1) & 0x7FE0)); }
// Keeps the upper five bits of each colour and ignores the top byte: 0x00FF8040 becomes 0x7E08.
uint16 convert_8888_to_1555(uint32 p) { return uint16(((p >> 9) & 0x7C00) | ((p >> 6) & 0x3E0) | ((p >> 3) & 0x1F)); }
uint16 convert_8888_to_565(uint32 p) { return uint16(((p >> 8) & 0xF800) | ((p >> 5) & 0x7C0) | ((p >> 3) & 0x1F)); }
// Each colour's upper five bits move to the top of its byte and the low three stay zero, so 0xFFFF
// becomes 0xFFF8F8F8. The top byte is set to 0xFF.
uint32 convert_565_to_8888(uint16 p)
{
    return 0xFF000000u | (uint32(p & 0xF800) << 8) | (uint32(p & 0x7C0) << 5) | (uint32(p & 0x1F) << 3);
}
uint32 convert_1555_to_8888(uint16 p)
{
    return 0xFF000000u | (uint32(p & 0x7C00) << 9) | (uint32(p & 0x3E0) << 6) | (uint32(p & 0x1F) << 3);
}

// One instance per destination format, so that the per-pixel operations below know
// the format (and its blend) where they are compiled.
template <typename pixel, int16 format>
void draw_with_depth(const blit_geometry &g, source_kind kind, const void *shading_table, uint16 translucency,
                     transparency_table table)
{
    constexpr int destination_bytes = int(sizeof(pixel));
    const bitmap_data *source = g.source;
    const pixel *shades = static_cast<const pixel *>(shading_table);
    const bool skip_zero = (source->flags & _bitmap_transparent_index_zero) != 0;

    // Tested before translucency because these pixels carry their own levels and the call's value
    // is just a floor. Without a shading table, or with pixels not two bytes wide, nothing is
    // drawn.
    if (kind == _source_alpha_sprite) {
        if (shades && source->pixel_shift == 1)
            blit_rows<destination_bytes>(g, alpha_sprite<pixel, format>{shades, table, uint16(translucency >> 4)});
        return;
    }
    if (translucency != 0 && table) {
        if (!shades)
            return;
        // The top four bits are the level: 0x8000 gives 8, so its part of the table starts at byte
        // 8192. Values from 1 to 0x0FFF still blend, with level 0.
        const uint8 *level = table + (translucency >> 12) * 1024;
        switch (source->pixel_shift) {
        case 0: blit_rows<destination_bytes>(g, blended_index<pixel, format, uint8>{shades, level, skip_zero}); break;
        case 1: blit_rows<destination_bytes>(g, blended_index<pixel, format, uint16>{shades, level, skip_zero}); break;
        default: blit_rows<destination_bytes>(g, blended_index<pixel, format, uint32>{shades, level, skip_zero}); break;
        }
        return;
    }
    switch (source->bit_depth) {
    case 8:
        if (shades)
            blit_rows<destination_bytes>(g, shaded_index<pixel>{shades, skip_zero});
        break;
    case 16:
        if constexpr (destination_bytes == 2) {
            if (source->pixel_format == _pixel_format_1555 && format == _pixel_format_565)
                blit_rows<2>(g, convert_pixel<uint16, uint16, convert_1555_to_565>{});
            else if (source->pixel_format == _pixel_format_565 && format == _pixel_format_1555)
                blit_rows<2>(g, convert_pixel<uint16, uint16, convert_565_to_1555>{});
            else
                blit_rows<2>(g, copy_pixel<uint16>{});
        } else {
            if (source->pixel_format == _pixel_format_565)
                blit_rows<4>(g, convert_pixel<uint16, uint32, convert_565_to_8888>{});
            else
                blit_rows<4>(g, convert_pixel<uint16, uint32, convert_1555_to_8888>{});
        }
        break;
    case 32:
        if constexpr (destination_bytes == 2) {
            if (format == _pixel_format_1555)
                blit_rows<2>(g, convert_pixel<uint32, uint16, convert_8888_to_1555>{});
            else
                blit_rows<2>(g, convert_pixel<uint32, uint16, convert_8888_to_565>{});
        } else {
            blit_rows<4>(g, copy_pixel<uint32>{});
        }
        break;
    default:
        break;
    }
}

// Checks what blit_rows relies on before it touches a row: a base, pixels of 1, 2 or 4 bytes,
// sizes that are not negative, and a way to find the rows.
bool source_rows_usable(const bitmap_data *source)
{
    if (!source->base || source->pixel_shift < 0 || source->pixel_shift > 2 || source->width < 0 || source->height < 0)
        return false;
    // Rows are found through the row table unless they follow each other from base
    // (run-length rows always need the table).
    if (source->flags & _bitmap_run_length_encoded)
        return source->row_addresses != nullptr;
    return (source->flags & _bitmap_single_base_address) || source->row_addresses;
}

// The table draw_shape and draw_shape_frame build for a call: one buffer, reused
// (drawing is on the main thread only), instead of an allocation per call.
alignas(4) uint8 call_shading_table[interface_shading_table_size];

// Returns the shared buffer, or null when the table could not be filled. The contents hold until
// the next call, so a caller must finish drawing with them first.
const void *call_table(int16 collection, const rgb_color *replacements)
{
    return fill_interface_shading_table(collection, replacements, true, call_shading_table) ? call_shading_table
                                                                                             : nullptr;
}

} // namespace

void draw_bitmap(bitmap_data *destination, point2d point, const bitmap_data *source, const screen_rectangle *clip,
                 const void *shading_table, uint16 translucency, transparency_table table)
{
    if (!destination || !source)
        return;
    if (pixel_format_is_accelerated(destination->pixel_format)) {
        accelerator_draw_bitmap(destination, point, source, clip, shading_table, translucency);
        return;
    }
    // A destination with one of these flags is refused, because the operations store whole pixels
    // at computed addresses in plain rows.
    constexpr uint16 refused = _bitmap_run_length_encoded | _bitmap_index_alpha | _bitmap_alpha_sprite |
                               _bitmap_not_drawable;
    const source_kind kind = kind_of(source);
    if ((destination->flags & refused) || kind == _source_not_drawn || !source_rows_usable(source))
        return;

    int32 left = 0, top = 0, right = destination->width, bottom = destination->height;
    if (clip) {
        left = max_of<int32>(left, clip->left);
        top = max_of<int32>(top, clip->top);
        right = min_of<int32>(right, clip->right);
        bottom = min_of<int32>(bottom, clip->bottom);
    }
    // Half size applies when exactly one of the two bitmaps is marked so; two full-size or two
    // half-size bitmaps are drawn one to one.
    const bool half = ((destination->flags ^ source->flags) & _bitmap_half_size) != 0;
    const int32 step = half ? 2 : 1;
    const int32 width = source->width / step, height = source->height / step;
    blit_geometry g{destination, source, max_of<int32>(point.x, left), max_of<int32>(point.y, top),
                    min_of<int32>(point.x + width, right), min_of<int32>(point.y + height, bottom), 0, 0, step};
    if (g.left >= g.right || g.top >= g.bottom)
        return;
    // What was cut off at the left and top is skipped in the source: with point.x at -5 and the
    // bound at 0, drawing starts at 5.
    g.source_left = g.left - point.x;
    g.source_top = g.top - point.y;

    switch (destination->pixel_format) {
    case _pixel_format_1555:
        draw_with_depth<uint16, _pixel_format_1555>(g, kind, shading_table, translucency, table);
        break;
    case _pixel_format_565:
        draw_with_depth<uint16, _pixel_format_565>(g, kind, shading_table, translucency, table);
        break;
    case _pixel_format_8888:
        draw_with_depth<uint32, _pixel_format_8888>(g, kind, shading_table, translucency, table);
        break;
    default:
        break;
    }
}

void draw_shape(bitmap_data *destination, int16 collection, int16 sequence, int16 view, int16 frame,
                screen_rectangle *rectangle, const screen_rectangle *clip, const void *colors, uint16 translucency,
                int16 transparency_table_index, uint16 flags, int16 inset)
{
    point2d key_point{0, 0};
    const bitmap_data *bitmap = get_shape_bitmap(collection, sequence, view, frame, &key_point, nullptr);
    if (!bitmap)
        return;
    const void *table = (flags & _shape_shading_table_given)
                            ? colors
                            : call_table(collection, static_cast<const rgb_color *>(colors));
    if (!table)
        return;
    const int32 width = bitmap->width, height = bitmap->height;
    // Without a side flag the bitmap is centred by whole-number halves: in a rectangle 100 wide
    // from 10, a bitmap 31 wide goes to 10 + 50 - 15 = 45. The inset counts only from a flagged
    // edge.
    int32 x, y;
    if (flags & _shape_right)
        x = rectangle->right - width - inset;
    else if (flags & _shape_left)
        x = rectangle->left + inset;
    else
        x = rectangle->left + rectangle_width(rectangle) / 2 - width / 2;
    if (flags & _shape_top)
        y = rectangle->top + inset;
    else if (flags & _shape_bottom)
        y = rectangle->bottom - height - inset;
    else
        y = rectangle->top + rectangle_height(rectangle) / 2 - height / 2;
    // With width 40 and a key point at 5, x grows by 15, so the key point at x + 5 lands where the
    // centre, x + 20, was before.
    if (flags & _shape_at_key_point) {
        x += width / 2 - key_point.x;
        y += height / 2 - key_point.y;
    }
    if (flags & _shape_return_rectangle)
        set_rectangle(rectangle, int16(x), int16(y), int16(x + width), int16(y + height));
    draw_bitmap(destination, point2d{int16(x), int16(y)}, bitmap, clip, table, translucency,
                get_transparency_table(transparency_table_index));
}

void draw_shape_frame(bitmap_data *destination, int16 collection, int16 sequence, int16 view,
                      const screen_rectangle *rectangle, const screen_rectangle *clip, const rgb_color *colors,
                      uint16 translucency, int16 transparency_table_index)
{
    // One entry per frame, in drawing order: centre, four corners, then top, left, bottom and
    // right edges. The corners must precede the edges because they set the limits the edges are
    // fitted to. 0x35, for example, is limited, corner, top and left.
    static const uint16 piece_flags[9] = {0, 0x35, 0x36, 0x39, 0x3A, 0x24, 0x21, 0x28, 0x22};
    enum : uint16 { at_left = 0x1, at_right = 0x2, at_top = 0x4, at_bottom = 0x8, corner = 0x10, limited = 0x20 };

    const void *table = call_table(collection, colors);
    if (!table)
        return;
    // Pieces are placed against the full rectangle and only cut to area when drawn, so a different
    // clip does not shift the pattern.
    screen_rectangle area = *rectangle;
    if (clip && !intersect_rectangles(rectangle, clip, &area))
        return;
    if (area.left >= area.right || area.top >= area.bottom)
        return;
    const transparency_table blend = get_transparency_table(transparency_table_index);

    // The corners, as drawn so far, limit the edges drawn after them.
    int32 top_left = rectangle->left, top_right = rectangle->right;
    int32 bottom_left = rectangle->left, bottom_right = rectangle->right;
    int32 left_top = rectangle->top, left_bottom = rectangle->bottom;
    int32 right_top = rectangle->top, right_bottom = rectangle->bottom;

    const int16 frames = min_of<int16>(9, get_sequence_frame_count(collection, sequence, _count_frames_per_view));
    for (int16 k = 0; k < frames; ++k) {
        const bitmap_data *bitmap = get_shape_bitmap(collection, sequence, view, k, nullptr, nullptr);
        // Skipping a piece without pixels also keeps w and h from being zero in the divisions
        // below. A missing corner leaves its limits at the rectangle's edges.
        if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0)
            continue;
        const int32 w = bitmap->width, h = bitmap->height;
        const uint16 f = piece_flags[k];
        int32 left = rectangle->left, top = rectangle->top, right = rectangle->right, bottom = rectangle->bottom;
        if (f & at_top)
            bottom = top + h;
        if (f & at_bottom)
            top = bottom - h;
        if (f & at_left)
            right = left + w;
        if (f & at_right)
            left = right - w;
        // In a 100-wide rectangle at 0, corners 16 wide take 0 to 16 and 84 to 100, which leaves
        // 16 to 84 for the top edge. The side edges fit between the corner heights in the same
        // way.
        if (f & limited) {
            if (f & corner) {
                // Corners are placed whole; they only record limits.
            } else if (f & at_top) {
                left = top_left, right = top_right;
            } else if (f & at_bottom) {
                left = bottom_left, right = bottom_right;
            } else if (f & at_left) {
                top = left_top, bottom = left_bottom;
            } else if (f & at_right) {
                top = right_top, bottom = right_bottom;
            }
        }
        if (f & corner) {
            if ((f & at_top) && (f & at_left))
                top_left = right, left_top = bottom;
            else if ((f & at_top) && (f & at_right))
                top_right = left, right_top = bottom;
            else if ((f & at_bottom) && (f & at_left))
                bottom_left = right, left_bottom = top;
            else if ((f & at_bottom) && (f & at_right))
                bottom_right = left, right_bottom = top;
        }
        // In a rectangle too small for its corners the limits cross, and the edge between them is
        // left out.
        if (right <= left || bottom <= top)
            continue;
        // Rounds up so that the last tile covers the remainder: an edge 68 long with pieces 16
        // wide takes (68 + 15) / 16 = 5. Only area cuts a tile that reaches past the end.
        const int32 columns = (right - left + w - 1) / w, rows = (bottom - top + h - 1) / h;
        for (int32 row = 0; row < rows; ++row)
            for (int32 column = 0; column < columns; ++column)
                draw_bitmap(destination, point2d{int16(left + column * w), int16(top + row * h)}, bitmap, &area, table,
                            translucency, blend);
    }
}

namespace {

template <typename pixel>
void double_rows(const bitmap_data *source, bitmap_data *destination, int32 width, int32 height)
{
    // Top row first and left to right, so that a source lying in the bottom-right
    // quarter of its own destination is read before it is overwritten.
    for (int32 y = 0; y < height; ++y) {
        const pixel *in = reinterpret_cast<const pixel *>(bitmap_pixel_address(source, 0, int16(y)));
        pixel *out0 = reinterpret_cast<pixel *>(bitmap_pixel_address(destination, 0, int16(2 * y)));
        pixel *out1 = reinterpret_cast<pixel *>(bitmap_pixel_address(destination, 0, int16(2 * y + 1)));
        for (int32 x = 0; x < width; ++x) {
            const pixel p = in[x];
            out0[2 * x] = p;
            out0[2 * x + 1] = p;
            out1[2 * x] = p;
            out1[2 * x + 1] = p;
        }
    }
}

template <int bytes>
void reverse_row(uint8 *row, int32 width)
{
    // The pointers walk towards each other and stop when they meet, so the middle pixel of an odd
    // width stays put: 5 pixels need two swaps.
    uint8 *a = row, *b = row + (width - 1) * bytes;
    for (; a < b; a += bytes, b -= bytes) {
        uint8 t[bytes];
        std::memcpy(t, a, bytes);
        std::memcpy(a, b, bytes);
        std::memcpy(b, t, bytes);
    }
}

} // namespace

void blit_bitmap_doubled(const bitmap_data *source, bitmap_data *destination)
{
    if (!source || !destination || source->bit_depth != destination->bit_depth)
        return;
    const int32 width = min_of<int32>(source->width, destination->width / 2);
    const int32 height = min_of<int32>(source->height, destination->height / 2);
    if (width <= 0 || height <= 0)
        return;
    // Pixels are copied without conversion, which is why the depths had to match. Other depths
    // than these two draw nothing.
    if (source->bit_depth == 32)
        double_rows<uint32>(source, destination, width, height);
    else if (source->bit_depth == 16)
        double_rows<uint16>(source, destination, width, height);
}

void mirror_bitmap_horizontally(bitmap_data *bitmap)
{
    // Run-length rows are refused because swapping them end for end would mix span headers with
    // pixels. Depths other than 8 and 16 leave the rows unchanged.
    if (!bitmap || (bitmap->flags & _bitmap_run_length_encoded) || !bitmap->base)
        return;
    for (int16 y = 0; y < bitmap->height; ++y) {
        uint8 *row = bitmap_pixel_address(bitmap, 0, y);
        if (bitmap->bit_depth == 8)
            reverse_row<1>(row, bitmap->width);
        else if (bitmap->bit_depth == 16)
            reverse_row<2>(row, bitmap->width);
    }
}

} // namespace vask
