// The texture mappers of every software pixel format, the table that names them, the
// active set, and the three-pass rasterizer over a frame's item list. Each mapper
// writes only inside the destination's width and height; there is no depth buffer.
#include "render/texture_mappers.h"

#include "graphics/accelerator.h"
#include "graphics/drawing.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "render/pixel_rules.h"
#include "render/rectangle_mappers.h"
#include "render/render_maps.h"

#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vask {

namespace {

// Draws a frame's item list into a bitmap by software. rasterize_drawn_items sends each item
// through active_texture_mappers, which select_texture_mappers must have filled for the screen's
// pixel format; until then the slots hold a mapper that draws nothing. The triangle mappers work
// out constant texture steps per pixel, and walk_triangle clips the shape and hands them one span
// per row. Landscape spans sample 512 by 512 maps one pixel pair at a time. The map_ functions at
// the end skip the active set and choose by the destination's own format.
int32 saturating_truncate(float value)
{
    // The negated comparison is also true for NaN, which gives 0. Converting an out-of-range float
    // to an integer is undefined in C++, so both ends are caught before the cast.
    if (!(value > -2147483648.0f))
        return value != value ? 0 : INT32_MIN;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    return int32(value);
}

struct screen_corner {
    int32 x, y;
};

// Corner order, edges, the two parts, vertical clipping and horizontal limits shared
// by every triangle mapper. Calls span(y, xs, xe) for each row with xs < xe. Returns
// the top corner's index in *top, and the second and third in *second and *third.
template <typename Span>
void walk_triangle(const screen_corner c[3], int32 width, int32 height, int16 *top_out, int16 *second_out,
                   int16 *third_out, Span span)
{
    // The smallest y wins and a tie goes to the later corner: rows 5, 5, 9 make corner 1 the top,
    // corner 0 the second and corner 2 the third.
    int16 top = 0;
    for (int16 i = 1; i < 3; ++i)
        if (c[i].y <= c[top].y)
            top = i;
    // The second corner always bounds the left side and the third the right. A triangle wound the
    // other way has its left edge right of its right edge, so it yields no spans.
    const int16 second = int16((top + 2) % 3), third = int16((top + 1) % 3);
    *top_out = top;
    *second_out = second;
    *third_out = third;
    const screen_corner &t = c[top], &s = c[second], &r = c[third];
    // Change of x per row in 16.16: from (10, 0) to (13, 2) it is 98304, or 1.5. A flat edge gives
    // 0 instead of dividing by zero.
    auto slope = [](const screen_corner &a, const screen_corner &b) -> int64 {
        const int64 dy = b.y - a.y;
        return dy ? (int64(b.x - a.x) * 65536) / dy : 0;
    };
    int64 left = int64(t.x) * 65536, right = left;
    int64 left_slope = slope(t, s), right_slope = slope(t, r);
    // The middle corner splits the triangle into two parts. With the top at row 2, the third
    // corner at 5 and the second at 9, the parts have 3 and 4 rows.
    const bool second_lower = s.y > r.y;
    int32 rows[2];
    if (second_lower) {
        rows[0] = r.y - t.y;
        rows[1] = s.y - r.y;
    } else {
        rows[0] = s.y - t.y;
        rows[1] = r.y - s.y;
    }
    int32 y = t.y;
    for (int part = 0; part < 2; ++part) {
        // Only the side that reached the middle corner changes edge. It restarts from that
        // corner's exact x, which drops the rounding gathered on the way down, while the long edge
        // runs on. A flat top has no rows in part 0 and starts here at once.
        if (part == 1) {
            if (second_lower) {
                right = int64(r.x) * 65536;
                right_slope = slope(r, s);
            } else {
                left = int64(s.x) * 65536;
                left_slope = slope(s, r);
            }
        }
        int32 n = rows[part];
        // Rows above the bitmap are stepped over in one go, edges included: y = -3 with 5 rows
        // skips 3 and draws 2 from row 0. A part wholly above skips all its rows and leaves y
        // ready for the next.
        if (y < 0) {
            const int32 skip = -y < n ? -y : n;
            left += skip * left_slope;
            right += skip * right_slope;
            y += skip;
            n -= skip;
        }
        // Rows at or past the height are cut; a part that starts below the bitmap gets none rather
        // than a negative count.
        if (n > height - y)
            n = height - y < 0 ? 0 : height - y;
        for (int32 i = 0; i < n; ++i, ++y) {
            // An edge is stepped from its upper corner whichever side it bounds, so two triangles
            // sharing it find the same columns. Column xe is left out, which keeps both from
            // drawing it.
            int32 xs = int32(left >> 16), xe = int32(right >> 16);
            if (xs < 0)
                xs = 0;
            if (xe > width)
                xe = width;
            if (xs < xe)
                span(y, xs, xe);
            left += left_slope;
            right += right_slope;
        }
        if (rows[part] > n && y >= height)
            return;
    }
}

bool power_of_two(int32 n) { return n > 0 && (n & (n - 1)) == 0; }

// The smallest l with 2 to the power l at least n. It is the exact logarithm only for powers of
// two, which the caller has checked; 1 gives 0.
int16 log2_of(int32 n)
{
    int16 l = 0;
    while ((1 << l) < n)
        ++l;
    return l;
}

template <int Format>
void textured_triangle(bitmap_data *destination, const render_triangle_item *item, const triangle_resources *res,
                       bool sprite)
{
    using rules = pixel_rules<Format>;
    using pixel = typename rules::pixel;
    const bitmap_data *texture = res->texture;
    // This and the tests below draw nothing when a resource is missing or does not fit the mapper,
    // so the pixel loops can run without checks of their own.
    if (!texture || !res->shading_table || !texture->base)
        return;
    const int32 w = texture->width, h = texture->height;
    // Coordinates wrap round the texture by masking, which works only for power-of-two sizes.
    if (!power_of_two(w) || !power_of_two(h))
        return;
    const int16 lw = log2_of(w), lh = log2_of(h);
    // The index is cut from 16 bits of v, so with more than 16 bits of row and column together
    // v_shift would be negative.
    if (lw + lh > 16)
        return;
    if (sprite && !(texture->flags & _bitmap_power_of_two))
        return;
    bool wide_texels;
    if (sprite) {
        if (texture->flags & _bitmap_index_alpha)
            return;
        wide_texels = texture->flags & _bitmap_alpha_sprite;
    } else {
        // A texture of 16-bit texels marked only 0x08 is drawn as one marked 0x10:
        // table 0 at the larger of the two levels, held within the table's 16 levels.
        wide_texels = texture->flags & (_bitmap_alpha_sprite | _bitmap_index_alpha);
    }
    const uint32 texel_bytes = wide_texels ? 2 : 1;
    // A data_size of 0 skips the test. Otherwise a 64 by 32 texture of 16-bit texels must have at
    // least 4096 bytes.
    if (texture->data_size && texture->data_size < uint32(w) * uint32(h) * texel_bytes)
        return;
    const uint8 *table = nullptr;
    // Whether table ends up null selects the pixel loop later: 16-bit texels always blend, 8-bit
    // ones blend only when the item has a level or the blend flag, and the rest are copied.
    if (wide_texels) {
        table = res->transparency_tables[0];
        if (!table)
            return;
    } else if (item->level != 0 || (item->header.flags & _item_blended)) {
        table = res->transparency_tables[(item->header.flags & _item_second_table) ? 1 : 0];
        if (!table)
            return;
        // The top four bits of the level choose one of 16 blocks of 32 x 32 bytes: level 0x8000
        // starts 8192 bytes in. The level is fixed for the whole triangle here, unlike the 16-bit
        // texels, which choose a block per pixel.
        table += (item->level >> 12) * 1024;
    }
    const pixel *shading = static_cast<const pixel *>(res->shading_table);

    screen_corner c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = {item->corners[i].vertex->screen_x, item->corners[i].vertex->screen_y};
    int16 top, second, third;
    // Gradients need the corner order first; walk_triangle gives it, so compute the
    // order here the same way.
    top = 0;
    for (int16 i = 1; i < 3; ++i)
        if (c[i].y <= c[top].y)
            top = i;
    second = int16((top + 2) % 3);
    third = int16((top + 1) % 3);
    const int32 d1x = c[second].x - c[top].x, d1y = c[second].y - c[top].y;
    const int32 d2x = c[third].x - c[top].x, d2y = c[third].y - c[top].y;
    // Subtracted as unsigned so that coordinates far apart wrap instead of overflowing a signed
    // integer.
    const int32 du1 = int32(uint32(item->corners[second].u) - uint32(item->corners[top].u));
    const int32 du2 = int32(uint32(item->corners[third].u) - uint32(item->corners[top].u));
    const int32 dv1 = int32(uint32(item->corners[second].v) - uint32(item->corners[top].v));
    const int32 dv2 = int32(uint32(item->corners[third].v) - uint32(item->corners[top].v));
    // Twice the signed area of the triangle. Zero means the corners lie on one line, where the
    // gradients have no solution.
    const float d = float(int64(d1y) * d2x - int64(d2y) * d1x);
    if (d == 0.0f)
        return;
    const float inv = float(1.0 / double(d));
    // Solves the two edge equations for the coordinate's change per column and per row. With edges
    // (0, 4) and (4, 4), du1 = 0 and du2 = 65536, d is 16 and dudx is 16384, a quarter of the
    // texture per pixel. Float rounding depends on how the products are grouped, so regrouping
    // them can change the low bits.
    const int32 dudx = saturating_truncate((float(d1y) * inv) * float(du2) - (float(d2y) * inv) * float(du1));
    const int32 dudy = saturating_truncate((float(d2x) * inv) * float(du1) - (float(d1x) * inv) * float(du2));
    const int32 dvdx = saturating_truncate((float(d1y) * inv) * float(dv2) - (float(d2y) * inv) * float(dv1));
    const int32 dvdy = saturating_truncate((float(d2x) * inv) * float(dv1) - (float(d1x) * inv) * float(dv2));
    const uint32 top_u = uint32(item->corners[top].u), top_v = uint32(item->corners[top].v);
    const int32 top_x = c[top].x, top_y = c[top].y;

    // A coordinate of 65536 spans the whole texture. The v shift leaves the row already multiplied
    // by the width. For 64 by 32 the shifts are 10 and 5 and row_mask is 1984, so u = v = 32768
    // gives column 32 plus 1024, which is row 16.
    const int32 u_shift = 16 - lw, v_shift = 16 - lw - lh;
    const int32 column_mask = w - 1, row_mask = (h - 1) << lw;
    const uint8 *texels8 = texture->base;
    const uint16 *texels16 = reinterpret_cast<const uint16 *>(texture->base);
    const uint16 item_level = item->level;

    walk_triangle(c, destination->width, destination->height, &top, &second, &third,
                  [&](int32 y, int32 xs, int32 xe) {
                      // Each span is placed from the top corner, not from the row before, so
                      // clipped rows and columns need no correction. Unsigned arithmetic lets
                      // negative distances and large products wrap consistently.
                      uint32 u = top_u + uint32(y - top_y) * uint32(dudy) + uint32(xs - top_x) * uint32(dudx);
                      uint32 v = top_v + uint32(y - top_y) * uint32(dvdy) + uint32(xs - top_x) * uint32(dvdx);
                      pixel *p = reinterpret_cast<pixel *>(destination->row_addresses[y]) + xs;
                      pixel *const end = p + (xe - xs);
                      auto texel_index = [&]() {
                          return ((int32(v) >> v_shift) & row_mask) + ((int32(u) >> u_shift) & column_mask);
                      };
                      // The loop is chosen once per span, outside the pixels. The two 8-bit loops
                      // leave the destination alone where the index is 0; the 16-bit loop has no
                      // such index and relies on its level.
                      if (wide_texels) {
                          for (; p < end; ++p, u += uint32(dudx), v += uint32(dvdx)) {
                              const uint16 t = texels16[texel_index()];
                              // The low byte is the colour and bits 8 to 11 reach the top of the
                              // level: texel 0x0A25 has colour 0x25 and level 0xA250, hence block
                              // 10. An item level of 0x4000 would not change that, since the
                              // larger one counts.
                              const uint16 texel_level = uint16((t & 0xFFF) << 4);
                              const uint16 level = texel_level > item_level ? texel_level : item_level;
                              *p = rules::blend(shading[t & 0xFF], *p, table + (level >> 12) * 1024);
                          }
                      } else if (table) {
                          for (; p < end; ++p, u += uint32(dudx), v += uint32(dvdx)) {
                              const uint8 t = texels8[texel_index()];
                              if (t)
                                  *p = rules::blend(shading[t], *p, table);
                          }
                      } else {
                          for (; p < end; ++p, u += uint32(dudx), v += uint32(dvdx)) {
                              const uint8 t = texels8[texel_index()];
                              if (t)
                                  *p = shading[t];
                          }
                      }
                  });
}

// ---- Landscape triangles.

// What a landscape span reads: the volatile maps, the mixing table and the shade row
// of each shadow byte (the rule's form), and the maps' merged entries with the shading
// table they index (the form the mapper draws with).
template <typename pixel> struct landscape_span_sources {
    // The pointers are borrowed from the current landscape sources. mix may be null for a plain
    // span, as only dithering reads it.
    const uint8 *colors, *shadows, *mix;
    const pixel *const *shade_rows;
    const uint16 *texels;
    const pixel *shading;
};

// The shade row of each shadow byte, held to the shades the table has; made again
// only when the table changes (a frame draws thousands of landscape triangles). None
// when the sources cannot draw.
template <typename pixel> const pixel *const *landscape_shade_rows(const landscape_sources *sources)
{
    if (!sources->color_map || !sources->shadow_map || !sources->shading_table || sources->shade_count <= 0)
        return nullptr;
    // Each pixel type has its own copy of these statics. The rows depend on the table's address
    // and shade count, not on its contents, so new colours written into the same table need no
    // rebuild.
    static const pixel *shade_rows[256];
    static const void *rows_table = nullptr;
    static int32 rows_shade_count = 0;
    if (rows_table != sources->shading_table || rows_shade_count != sources->shade_count) {
        // A row is 256 pixels, so a shadow byte that maps to shade 3 points 768 pixels into the
        // table. All 256 bytes get a row, which lets the lookups go without a range test.
        for (int32 s = 0; s < 256; ++s)
            shade_rows[s] = static_cast<const pixel *>(sources->shading_table) +
                            landscape_shade_of(s, int32(sizeof(pixel)), sources->shade_count) * 256;
        rows_table = sources->shading_table;
        rows_shade_count = sources->shade_count;
    }
    return shade_rows;
}

// Everything a span reads, or false when the sources cannot draw.
template <typename pixel> bool get_landscape_span_sources(landscape_span_sources<pixel> *s, bool dithered)
{
    const landscape_sources *sources = get_landscape_sources();
    const pixel *const *shade_rows = landscape_shade_rows<pixel>(sources);
    // A missing mixing table stops only dithered drawing.
    if (!shade_rows || (dithered && !sources->mixing_table))
        return false;
    const uint16 *texels = get_landscape_texels(int32(sizeof(pixel)));
    if (!texels)
        return false;
    *s = {sources->color_map, sources->shadow_map, sources->mixing_table, shade_rows, texels,
          static_cast<const pixel *>(sources->shading_table)};
    return true;
}

// The map texel of a position; the quarter of the texel it lies in, and the offset of
// the neighbour the dither mixes in for each quarter (kept pointer-wide, so that the
// lookups index with it as it is).
inline uint32 landscape_texel(uint32 u, uint32 v) { return ((v >> 21) & 511) * 512 + ((u >> 21) & 511); }
// Bits 19 and 20 of a position give the quarter and bits 21 to 29 the texel, so higher bits fall
// away and the map repeats every 512 texels. Quarter column 3 in quarter row 2 is entry 11 of the
// offsets, 513: one texel down and one right.
inline uint32 landscape_quarter(uint32 u, uint32 v) { return ((v >> 19) & 3) * 4 + ((u >> 19) & 3); }
// A step of 512 is a row and a step of 1 a column; 0 mixes the texel with itself. The sum with the
// index is not wrapped, so the maps need readable entries up to 513 before the first texel and
// past the last.
constexpr intptr_t landscape_dither_offsets[16] = {-1, -512, -511, -512, -513, 0, 0,   1,
                                                   -1, 0,    0,    513,  512,  511, 512, 1};

template <typename pixel> pixel plain_landscape_texel(const landscape_span_sources<pixel> &s, uint32 index)
{
    return s.shade_rows[s.shadows[index]][s.colors[index]];
}

// The texel mixed with its neighbour at the offset, lit by the neighbour's shadow.
template <typename pixel>
pixel dithered_landscape_texel(const landscape_span_sources<pixel> &s, uint32 index, intptr_t offset)
{
    const uint8 *own = s.colors + index;
    // The mixing table is 256 by 256 with the neighbour's colour as the row, so swapping the two
    // colours would read a different entry.
    const uint32 mixed = s.mix[uint32(own[offset]) * 256 + own[0]];
    return s.shade_rows[s.shadows[index + offset]][mixed];
}

// The same two from the merged entries: the entry (or the neighbour's, with the mixed
// colour in its low byte) indexes the shading table as it is.
template <typename pixel> pixel plain_merged_texel(const landscape_span_sources<pixel> &s, uint32 index)
{
    // The high byte of an entry is the shade row and the low byte the colour: 0x0720 is pixel 1824
    // of the table, row 7 and colour 32. This saves the separate shadow lookup.
    return s.shading[s.texels[index]];
}

template <typename pixel>
pixel dithered_merged_texel(const landscape_span_sources<pixel> &s, uint32 index, intptr_t offset)
{
    const uint32 own = s.texels[index], neighbour = s.texels[intptr_t(index) + offset];
    const uint32 mixed = s.mix[((neighbour & 0xFF) << 8) | (own & 0xFF)];
    // Keeping the neighbour's high byte gives its shade, as dithered_landscape_texel does with the
    // shadow map.
    return s.shading[(neighbour & 0xFF00) | mixed];
}

// Both flags are template arguments, so the choice costs nothing per pixel.
template <typename pixel, bool dithered, bool merged>
pixel landscape_sample(const landscape_span_sources<pixel> &s, uint32 u, uint32 v)
{
    if (merged) {
        if (dithered)
            return dithered_merged_texel(s, landscape_texel(u, v), landscape_dither_offsets[landscape_quarter(u, v)]);
        return plain_merged_texel(s, landscape_texel(u, v));
    }
    if (dithered)
        return dithered_landscape_texel(s, landscape_texel(u, v), landscape_dither_offsets[landscape_quarter(u, v)]);
    return plain_landscape_texel(s, landscape_texel(u, v));
}

// The first pixel of a span stands alone (a plain sample) when its address is not a
// multiple of 4 or the span is one pixel long; the position steps past it.
template <typename pixel, bool merged>
pixel landscape_first_pixel(pixel *&p, pixel *const end, uint32 &u, uint32 &v, uint32 dudx, uint32 dvdx,
                            const landscape_span_sources<pixel> &s)
{
    // Returns 0 when nothing was drawn. That value is never stored, because a span left whole here
    // has at least two pixels and its first pair replaces it. For 2-byte pixels this puts the
    // pairs on 4-byte boundaries.
    if (!(reinterpret_cast<uintptr_t>(p) & 3) && end - p != 1)
        return 0;
    const pixel first = landscape_sample<pixel, false, merged>(s, u, v);
    *p++ = first;
    // A single step, as only one pixel was drawn; the pair steps begin after it.
    u += dudx;
    v += dvdx;
    return first;
}

// One sample for each pair of pixels from p on, and an odd last pixel repeating the
// pair before it (`last` when no pair is left).
template <typename pixel, bool dithered, bool merged>
void landscape_pairs(pixel *p, pixel *const end, uint32 u, uint32 v, uint32 pair_u, uint32 pair_v, pixel last,
                     const landscape_span_sources<pixel> &s)
{
    // Both pixels take the sample at the first one's position, and the position then moves on by
    // two pixels' worth.
    for (; end - p >= 2; p += 2, u += pair_u, v += pair_v) {
        last = landscape_sample<pixel, dithered, merged>(s, u, v);
        p[0] = last;
        p[1] = last;
    }
    if (p < end)
        *p = last;
}

// A span as the mapper's rules state it, a pair at a time, from the maps themselves.
// The vector form below must give the same bytes; the tests hold it against this one.
template <typename pixel, bool dithered>
void landscape_span_scalar(pixel *p, pixel *const end, uint32 u, uint32 v, uint32 dudx, uint32 dvdx,
                           const landscape_span_sources<pixel> &s)
{
    // An empty span must stop here, since landscape_first_pixel would draw a pixel for it at an
    // unaligned address.
    if (p == end)
        return;
    const pixel last = landscape_first_pixel<pixel, false>(p, end, u, v, dudx, dvdx, s);
    landscape_pairs<pixel, dithered, false>(p, end, u, v, dudx * 2, dvdx * 2, last, s);
}

#if defined(__SSE2__) && defined(__x86_64__)
// Four pairs a step from the merged entries: the texel indices of the four positions
// worked out side by side in the vector unit (the same shifts and masks, lane by
// lane), each lane holding its texel's index in its low 18 bits and its dither quarter
// from bit 20, taken out to the integer registers two lanes at a time; the eight
// pixels stored together; the pairs left over drawn one by one.
template <typename pixel, bool dithered>
void landscape_span_vector(pixel *p, pixel *const end, uint32 u, uint32 v, uint32 dudx, uint32 dvdx,
                           const landscape_span_sources<pixel> &s)
{
    if (p == end)
        return;
    pixel last = landscape_first_pixel<pixel, true>(p, end, u, v, dudx, dvdx, s);
    const uint32 pair_u = dudx * 2, pair_v = dvdx * 2;
    // Shorter spans go straight to the pair loop at the end, which needs no vector setup.
    if (end - p >= 8) {
        auto lanes = [](uint32 start, uint32 step) {
            // The intrinsic takes the highest lane first, so lane 0 holds the start and lane 3 the
            // position three pairs on.
            return _mm_set_epi32(int32(start + 3 * step), int32(start + 2 * step), int32(start + step), int32(start));
        };
        __m128i lane_u = lanes(u, pair_u), lane_v = lanes(v, pair_v);
        // Each turn draws eight pixels, so every lane moves on by four pairs.
        const __m128i step_u = _mm_set1_epi32(int32(4 * pair_u)), step_v = _mm_set1_epi32(int32(4 * pair_v));
        // The row mask is already in place for a row times 512: shifting v by 12 instead of 21
        // leaves the row number 9 bits higher.
        const __m128i columns = _mm_set1_epi32(511), rows = _mm_set1_epi32(511 << 9);
        const __m128i quarter_columns = _mm_set1_epi32(3 << 20), quarter_rows = _mm_set1_epi32(3 << 22);
        const uint16 *const texels = s.texels;
        const pixel *const shading = s.shading;
        const uint8 *const mix = s.mix;
        auto sample = [&](uint32 lane) -> pixel {
            // Cuts off the quarter bits, which lie above the 18-bit index; undithered lanes have
            // none set.
            const uint32 index = lane & 0x3FFFF;
            if (dithered) {
                const uint32 own = texels[index];
                const uint32 neighbour = texels[intptr_t(index) + landscape_dither_offsets[lane >> 20]];
                return shading[(neighbour & 0xFF00) | mix[((neighbour & 0xFF) << 8) | (own & 0xFF)]];
            }
            return shading[texels[index]];
        };
        do {
            const __m128i column = _mm_and_si128(_mm_srli_epi32(lane_u, 21), columns);
            const __m128i row = _mm_and_si128(_mm_srli_epi32(lane_v, 12), rows);
            __m128i lane = _mm_or_si128(row, column);
            if (dithered) {
                // Bits 19 and 20 of u move to 20 and 21, and those of v to 22 and 23. lane >> 20
                // is then the same row * 4 + column that landscape_quarter gives.
                const __m128i quarter_column = _mm_and_si128(_mm_slli_epi32(lane_u, 1), quarter_columns);
                const __m128i quarter_row = _mm_and_si128(_mm_slli_epi32(lane_v, 3), quarter_rows);
                lane = _mm_or_si128(lane, _mm_or_si128(quarter_row, quarter_column));
            }
            // The low half carries lanes 0 and 1. The high half has to be moved down first,
            // because the intrinsic reads only the low 64 bits.
            const uint64 low = uint64(_mm_cvtsi128_si64(lane));
            const uint64 high = uint64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lane, lane)));
            const pixel q0 = sample(uint32(low)), q1 = sample(uint32(low >> 32));
            const pixel q2 = sample(uint32(high)), q3 = sample(uint32(high >> 32));
            if constexpr (sizeof(pixel) == 4) {
                const __m128i four = _mm_set_epi32(int32(q3), int32(q2), int32(q1), int32(q0));
                // Interleaving the samples with themselves doubles them: q0 q0 q1 q1 in the first
                // store, q2 q2 q3 q3 in the second. The stores are the unaligned kind because p
                // need not lie on a 16-byte boundary.
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_unpacklo_epi32(four, four));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 4), _mm_unpackhi_epi32(four, four));
            } else {
                // Each pixel in a 32-bit lane of its own, copied into the lane's upper half.
                const __m128i single = _mm_set_epi32(q3, q2, q1, q0);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_or_si128(single, _mm_slli_epi32(single, 16)));
            }
            // Keeps the newest sample for an odd pixel that may be left after the last whole step.
            last = q3;
            p += 8;
            lane_u = _mm_add_epi32(lane_u, step_u);
            lane_v = _mm_add_epi32(lane_v, step_v);
        } while (end - p >= 8);
        // After the final step lane 0 holds the position of the next undrawn pair, where the
        // remaining pixels, at most seven, go on.
        u = uint32(_mm_cvtsi128_si32(lane_u));
        v = uint32(_mm_cvtsi128_si32(lane_v));
    }
    landscape_pairs<pixel, dithered, true>(p, end, u, v, pair_u, pair_v, last, s);
}
#endif

// The mapper's span: the vector form where the machine has one, else the pairs from
// the merged entries.
template <typename pixel, bool dithered>
void landscape_span(pixel *p, pixel *const end, uint32 u, uint32 v, uint32 dudx, uint32 dvdx,
                    const landscape_span_sources<pixel> &s)
{
#if defined(__SSE2__) && defined(__x86_64__)
    landscape_span_vector<pixel, dithered>(p, end, u, v, dudx, dvdx, s);
#else
    // Same guard as in the other span forms: the first-pixel step expects at least one pixel.
    if (p == end)
        return;
    const pixel last = landscape_first_pixel<pixel, true>(p, end, u, v, dudx, dvdx, s);
    landscape_pairs<pixel, dithered, true>(p, end, u, v, dudx * 2, dvdx * 2, last, s);
#endif
}

template <int Format>
void landscape_triangle(bitmap_data *destination, const render_triangle_item *item)
{
    using pixel = typename pixel_rules<Format>::pixel;
    const uint32 flags = item->header.flags;
    // An item marked both dithered and reflected is not drawn.
    if ((flags & _item_dithered) && (flags & _item_reflection))
        return;
    const bool dithered = flags & _item_dithered;
    landscape_span_sources<pixel> span_sources;
    if (!get_landscape_span_sources(&span_sources, dithered))
        return;

    screen_corner c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = {item->corners[i].vertex->screen_x, item->corners[i].vertex->screen_y};
    int16 top = 0;
    for (int16 i = 1; i < 3; ++i)
        if (c[i].y <= c[top].y)
            top = i;
    const int16 second = int16((top + 2) % 3), third = int16((top + 1) % 3);
    const int32 d1x = c[second].x - c[top].x, d1y = c[second].y - c[top].y;
    const int32 d2x = c[third].x - c[top].x, d2y = c[third].y - c[top].y;
    // The same signed double area as for textured triangles, but kept in integers; zero means no
    // area and would divide by zero below.
    const int64 denominator = int64(d1y) * d2x - int64(d2y) * d1x;
    if (denominator == 0)
        return;
    // The reciprocal with 24 fraction bits, cut toward zero: 16 gives 1048576. An area term beyond
    // 16777216 gives 0, and the texture then stays constant across the triangle.
    const uint32 k = uint32(int32(16777216 / denominator));
    // Keeping 16 signed bits takes the short way round when a coordinate wraps: 2 minus 65534
    // gives 4.
    auto diff16 = [&](int16 a, int16 b, bool use_v) {
        const int32 x = use_v ? item->corners[a].v : item->corners[a].u;
        const int32 y = use_v ? item->corners[b].v : item->corners[b].u;
        return int32(int16(uint16(uint32(x) - uint32(y))));
    };
    const int32 du1 = diff16(second, top, false), du2 = diff16(third, top, false);
    const int32 dv1 = diff16(second, top, true), dv2 = diff16(third, top, true);
    // The sums are formed in 64 bits and reduced to 32, where the product wraps like the
    // positions. Edges (0, 4) and (4, 4) with du1 = 0 and du2 = 1 give 4 * 1048576, or two texels
    // per pixel.
    const uint32 dudx = uint32(int64(d1y) * du2 - int64(d2y) * du1) * k;
    const uint32 dudy = uint32(int64(d2x) * du1 - int64(d1x) * du2) * k;
    const uint32 dvdx = uint32(int64(d1y) * dv2 - int64(d2y) * dv1) * k;
    const uint32 dvdy = uint32(int64(d2x) * dv1 - int64(d1x) * dv2) * k;
    // One coordinate unit becomes 1 << 24, which is 8 texels because a texel is 1 << 21: u = 3
    // lands on column 24. Only the low 8 bits of the coordinate survive the shift.
    const uint32 top_u = uint32(item->corners[top].u) << 24, top_v = uint32(item->corners[top].v) << 24;
    const int32 top_x = c[top].x, top_y = c[top].y;

    int16 t0, t1, t2;
    // The tag type turns the dither flag into a template argument, so it is tested once per
    // triangle and not in the spans.
    auto draw = [&](auto mode) {
        walk_triangle(c, destination->width, destination->height, &t0, &t1, &t2, [&](int32 y, int32 xs, int32 xe) {
            const uint32 u = top_u + uint32(y - top_y) * dudy + uint32(xs - top_x) * dudx;
            const uint32 v = top_v + uint32(y - top_y) * dvdy + uint32(xs - top_x) * dvdx;
            pixel *p = reinterpret_cast<pixel *>(destination->row_addresses[y]) + xs;
            landscape_span<pixel, decltype(mode)::value>(p, p + (xe - xs), u, v, dudx, dvdx, span_sources);
        });
    };
    if (dithered)
        draw(std::true_type{});
    else
        draw(std::false_type{});
}

template <int Format>
void landscape_row(bitmap_data *destination, int32 y, int32 x, int32 count, uint32 u, uint32 v, uint32 du, uint32 dv,
                   bool dithered, bool scalar)
{
    using pixel = typename pixel_rules<Format>::pixel;
    landscape_span_sources<pixel> s;
    // The count is compared with width - x because x + count could overflow. A row that does not
    // fit is refused whole, not clipped.
    if (!get_landscape_span_sources(&s, dithered) || y < 0 || y >= destination->height || x < 0 || count < 0 ||
        count > destination->width - x)
        return;
    pixel *p = reinterpret_cast<pixel *>(destination->row_addresses[y]) + x;
    // The scalar form reads the maps themselves and the other the merged entries, so a caller can
    // draw the same span both ways and compare.
    if (scalar)
        (dithered ? landscape_span_scalar<pixel, true> : landscape_span_scalar<pixel, false>)(p, p + count, u, v, du,
                                                                                             dv, s);
    else
        (dithered ? landscape_span<pixel, true> : landscape_span<pixel, false>)(p, p + count, u, v, du, dv, s);
}

// ---- The mapper table.

template <int Format> void model_triangle(bitmap_data *destination, render_item *item)
{
    // The list links item headers, so this cast holds only while the header is the first member of
    // the triangle item.
    const auto *t = reinterpret_cast<const render_triangle_item *>(item);
    // The resources are looked up anew for each item. A null among them is left for
    // textured_triangle, which draws nothing if it needs that one.
    triangle_resources res = {get_collection_bitmap(t->collection, t->bitmap_index),
                              get_collection_shading_table(t->collection, t->color_table, t->shade),
                              {get_transparency_table(0), get_transparency_table(1)}};
    textured_triangle<Format>(destination, t, &res, false);
}

template <int Format> void sprite_triangle(bitmap_data *destination, render_item *item)
{
    const auto *t = reinterpret_cast<const render_triangle_item *>(item);
    triangle_resources res = {get_collection_bitmap(t->collection, t->bitmap_index),
                              get_collection_shading_table(t->collection, t->color_table, t->shade),
                              {get_transparency_table(0), get_transparency_table(1)}};
    // The last argument turns on the sprite tests: the texture must carry the power-of-two flag
    // and must not carry the index-alpha one.
    textured_triangle<Format>(destination, t, &res, true);
}

template <int Format> void landscape_mapper(bitmap_data *destination, render_item *item)
{
    landscape_triangle<Format>(destination, reinterpret_cast<const render_triangle_item *>(item));
}

// Before a map picks its set, nothing is drawn.
void no_mapper(bitmap_data *, render_item *) {}

// The rows follow the format numbers used as template arguments: 0 is 1555, 1 is 565 and 2 is
// 8888.
constexpr texture_mapper rectangle_mappers[3][2] = {
    {map_bitmap_rectangle_1555, map_flat_rectangle_1555},
    {map_bitmap_rectangle_565, map_flat_rectangle_565},
    {map_bitmap_rectangle_8888, map_flat_rectangle_8888},
};

// The entries must stand in the order of the slots that slot_of_subkind returns, or items would
// reach the wrong mapper.
template <int Format> constexpr texture_mapper mapper_row[number_of_texture_mapper_slots] = {
    model_triangle<Format>, landscape_mapper<Format>, sprite_triangle<Format>, rectangle_mappers[Format][0],
    rectangle_mappers[Format][1]};

const texture_mapper *const texture_mapper_table[3] = {mapper_row<0>, mapper_row<1>, mapper_row<2>};

// Every slot starts with a callable entry because rasterize_drawn_items calls through it without a
// null test.
texture_mapper active_texture_mappers[number_of_texture_mapper_slots] = {no_mapper, no_mapper, no_mapper, no_mapper,
                                                                         no_mapper};

// An unknown subkind gives -1, and the rasterizer passes over that item.
int16 slot_of_subkind(int16 subkind)
{
    switch (subkind) {
    case _subkind_model_triangle: return _mapper_model_triangle;
    case _subkind_landscape_triangle: return _mapper_landscape_triangle;
    case _subkind_sprite_triangle: return _mapper_sprite_triangle;
    case _subkind_bitmap_rectangle: return _mapper_bitmap_rectangle;
    case _subkind_flat_rectangle: return _mapper_flat_rectangle;
    default: return -1;
    }
}

void clear_interface_area()
{
    // With an accelerator, the clearing is bracketed as a frame of its own.
    if (accelerator_is_ready())
        accelerator_begin_frame();
    screen_rectangle r;
    get_interface_rectangle(&r);
    // Moves the rectangle to the origin and keeps its size.
    offset_rectangle(&r, int16(-r.left), int16(-r.top));
    if (bitmap_data *screen = get_screen_bitmap(&r)) {
        // Clears by bytes_per_row, so any padding at the end of a row is zeroed too.
        for (int16 y = 0; y < screen->height && screen->row_addresses; ++y)
            std::memset(screen->row_addresses[y], 0, size_t(screen->bytes_per_row));
        // Released only when the bitmap was obtained, so the calls stay paired.
        release_screen_bitmap();
    }
    if (accelerator_is_ready())
        accelerator_end_frame(1);
}

} // namespace

void select_texture_mappers_for_format(int16 pixel_format)
{
    // An unknown format leaves the set as it was instead of reading past the table.
    if (pixel_format < 0 || pixel_format > 2)
        return;
    for (int16 i = 0; i < number_of_texture_mapper_slots; ++i)
        active_texture_mappers[i] = texture_mapper_table[pixel_format][i];
}

void select_texture_mappers()
{
    if (accelerator_is_ready())
        invalidate_panel_bitmaps();
    clear_interface_area();
    // The set follows the screen's format; drawing into a bitmap of another format needs
    // select_texture_mappers_for_format or the map_ functions.
    select_texture_mappers_for_format(get_screen_state()->pixel_format);
}

texture_mapper get_active_texture_mapper(int16 slot)
{
    return slot >= 0 && slot < number_of_texture_mapper_slots ? active_texture_mappers[slot] : nullptr;
}

void rasterize_drawn_items(view_data *view, render_item_list *list)
{
    // First-pass items are drawn first, then reflections, then items with neither flag. Later
    // drawing covers or blends over earlier drawing, so this order is what decides visibility. The
    // last 0 is a filler, as pass 2 tests both flags itself.
    static const uint32 pass_wants[3] = {_item_first_pass, _item_reflection, 0};
    for (int pass = 0; pass < 3; ++pass) {
        // The list is walked from tail to head, so within a pass the item nearest the head ends up
        // on top.
        for (render_item *item = list->tail; item; item = item->prev) {
            if (item->flags & _item_culled)
                continue;
            const bool drawn = pass < 2 ? (item->flags & pass_wants[pass]) != 0
                                        : !(item->flags & (_item_first_pass | _item_reflection));
            if (!drawn)
                continue;
            const int16 slot = slot_of_subkind(item->subkind);
            if (slot >= 0)
                active_texture_mappers[slot](view->destination, item);
        }
    }
}

void map_textured_triangle(bitmap_data *destination, const render_triangle_item *item,
                           const triangle_resources *resources, bool sprite)
{
    // Takes the caller's resources and the destination's format, so it works before any set is
    // selected. A format not listed draws nothing.
    switch (destination->pixel_format) {
    case _pixel_format_1555: textured_triangle<0>(destination, item, resources, sprite); break;
    case _pixel_format_565: textured_triangle<1>(destination, item, resources, sprite); break;
    case _pixel_format_8888: textured_triangle<2>(destination, item, resources, sprite); break;
    default: break;
    }
}

void map_landscape_span(bitmap_data *destination, int32 y, int32 x, int32 count, uint32 u, uint32 v, uint32 du,
                        uint32 dv, bool dithered, bool scalar)
{
    // Positions and steps have 21 fraction bits per texel, and the steps are per pixel; the span
    // code doubles them for its pairs.
    switch (destination->pixel_format) {
    case _pixel_format_1555: landscape_row<0>(destination, y, x, count, u, v, du, dv, dithered, scalar); break;
    case _pixel_format_565: landscape_row<1>(destination, y, x, count, u, v, du, dv, dithered, scalar); break;
    case _pixel_format_8888: landscape_row<2>(destination, y, x, count, u, v, du, dv, dithered, scalar); break;
    default: break;
    }
}

void map_landscape_triangle(bitmap_data *destination, const render_triangle_item *item)
{
    // Uses the current landscape sources, as the mapper in the active set does, but needs no
    // selected set.
    switch (destination->pixel_format) {
    case _pixel_format_1555: landscape_triangle<0>(destination, item); break;
    case _pixel_format_565: landscape_triangle<1>(destination, item); break;
    case _pixel_format_8888: landscape_triangle<2>(destination, item); break;
    default: break;
    }
}

} // namespace vask
