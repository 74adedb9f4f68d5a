/*
 * Checks the drawing routines by their results: rectangle arithmetic and colour conversion are
 * compared as numbers, drawn shapes as sets of pixel positions. A drawing test makes a bitmap,
 * draws into it, reads it back with painted and compares that set with box, a written list or
 * another drawing. This works because a new bitmap reads as zero everywhere and white is non-zero
 * in the formats used. A set does not show a pixel's value, so the translucency tests read single
 * pixels with pixel_at. The tests share no changing state and can run in any order.
 */
#include "graphics/drawing.h"

#include "cseries/machine.h"
#include "graphics/accelerator.h"
#include "graphics/bitmap_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

using namespace vask;
using namespace shapes_test;

namespace {

// The expected sets below rely on the default 16 by 12 size, for example box(0, 0, 16, 12) for a
// full fill. Width and height differ, so swapping x and y changes the result.
bitmap_pointer make(int16 format, int16 width = 16, int16 height = 12)
{
    return make_bitmap(format, width, height);
}

using point_set = std::set<std::pair<int, int>>;

// Any non-zero pixel counts as painted, so a colour whose pixel value is 0 would go unseen.
// Painting a pixel twice leaves one entry.
point_set painted(const bitmap_data *b)
{
    point_set s;
    for (int16 y = 0; y < b->height; ++y)
        for (int16 x = 0; x < b->width; ++x)
            if (pixel_at(b, x, y))
                s.insert({x, y});
    return s;
}

// Right and bottom are exclusive, so box(3, 3, 4, 4) is the single pixel (3, 3). The arguments run
// left, top, right, bottom as in set_rectangle, while a braced screen_rectangle starts with top.
point_set box(int left, int top, int right, int bottom)
{
    point_set s;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            s.insert({x, y});
    return s;
}

rgb_color white()
{
    rgb_color c;
    set_rgb_color(&c, 0xFFFF, 0xFFFF, 0xFFFF);
    return c;
}

// The 8-bit index format is left out because rectangle and polygon fills draw nothing there, as
// RefusedDestinationsAndFormats checks.
const int16 filled_formats[] = {_pixel_format_1555, _pixel_format_565, _pixel_format_8888};

} // namespace

TEST(Rectangles, Utilities)
{
    screen_rectangle a, b, out;
    set_rectangle(&a, 0, 0, 10, 10);
    set_rectangle(&b, 0, 10, 10, 20);
    // Starts from ones so that the zero check below proves a failed intersection clears the
    // output.
    out = {1, 1, 1, 1};
    EXPECT_FALSE(intersect_rectangles(&a, &b, &out));   // touching edges
    EXPECT_EQ(out.top | out.left | out.bottom | out.right, 0);
    set_rectangle(&b, 5, -5, 20, 7);
    ASSERT_TRUE(intersect_rectangles(&a, &b, &a));   // may write over an input
    EXPECT_EQ(a.left, 5);
    EXPECT_EQ(a.top, 0);
    EXPECT_EQ(a.right, 10);
    EXPECT_EQ(a.bottom, 7);

    set_rectangle(&a, 0, 0, 10, 10);
    // Left and top edges belong to the rectangle, right and bottom do not: (9, 9) is inside a 10
    // by 10 rectangle, (10, 5) is not.
    const std::pair<point2d, bool> points[] = {
        {{0, 0}, true}, {{9, 9}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-1, 5}, false}};
    for (auto &p : points)
        EXPECT_EQ(point_in_rectangle(&a, &p.first), p.second) << p.first.x << "," << p.first.y;

    // The inset applies to both sides, so 10 by 10 becomes 10 - 4 = 6 wide and 10 - 6 = 4 high,
    // with its corner at (2, 3). The offset then moves that corner to (0, 8).
    inset_rectangle(&a, 2, 3);
    EXPECT_EQ(rectangle_width(&a), 6);
    EXPECT_EQ(rectangle_height(&a), 4);
    offset_rectangle(&a, -2, 5);
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(a.top, 8);
}

TEST(Rectangles, CenteringAndFitting)
{
    screen_rectangle outer, inner, out;
    set_rectangle(&outer, 10, 20, 111, 120);   // 101 x 100
    set_rectangle(&inner, 0, 0, 30, 41);
    // With 0, each size is halved and truncated on its own before subtracting. The odd height
    // shows it: 20 + 50 - 20 = 50, whereas halving the difference of 59 would give 49.
    center_rectangle_in_rectangle(&outer, &inner, &out, 0);
    EXPECT_EQ(out.left, 10 + 50 - 15);
    EXPECT_EQ(out.top, 20 + 50 - 20);
    EXPECT_EQ(rectangle_width(&out), 30);
    EXPECT_EQ(rectangle_height(&out), 41);
    // With 1, the vertical gap is split in thirds, placing the rectangle above the middle: 59 / 3
    // = 19, so top is 39. The horizontal gap is still halved.
    center_rectangle_in_rectangle(&outer, &inner, &out, 1);
    EXPECT_EQ(out.left, 10 + (101 - 30) / 2);
    EXPECT_EQ(out.top, 20 + (100 - 41) / 3);
    // A value other than 0 or 1 must give a zero corner. The output still holds 45 and 39 from the
    // previous call, so leaving it untouched would fail.
    center_rectangle_in_rectangle(&outer, &inner, &out, 7);
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.top, 0);

    // A 4:3 picture in a wide rectangle is limited by the height; scale 128 halves it.
    set_rectangle(&outer, 0, 0, 800, 300);
    set_rectangle(&inner, 0, 0, 640, 480);
    // Height 300 allows a width of 300 * 640 / 480 = 400, and the spare 400 columns are shared
    // equally, hence left = 200.
    fit_rectangle_in_rectangle(&outer, &inner, &out, 256);
    EXPECT_EQ(rectangle_width(&out), 400);
    EXPECT_EQ(rectangle_height(&out), 300);
    EXPECT_EQ(out.left, 200);
    fit_rectangle_in_rectangle(&outer, &inner, &out, 128);
    EXPECT_EQ(rectangle_width(&out), 200);
    EXPECT_EQ(rectangle_height(&out), 150);
    // Now the width is the limit: 320 * 480 / 640 = 240.
    set_rectangle(&outer, 0, 0, 320, 1000);
    fit_rectangle_in_rectangle(&outer, &inner, &out, 256);
    EXPECT_EQ(rectangle_width(&out), 320);
    EXPECT_EQ(rectangle_height(&out), 240);
    // An empty picture has no proportions to keep; the result must have zero width.
    set_rectangle(&inner, 0, 0, 0, 0);
    fit_rectangle_in_rectangle(&outer, &inner, &out, 256);
    EXPECT_EQ(rectangle_width(&out), 0);
}

TEST(Drawing, PixelValuesByFormat)
{
    rgb_color c;
    // Three different channels expose swapped or wrongly shifted fields. Low bits are cut, not
    // rounded: blue 0x0842 >> 11 is 1, and the whole 1555 value is 0x7E01.
    set_rgb_color(&c, 0xFFFF, 0x8421, 0x0842);
    EXPECT_EQ(pixel_value_for_color(_pixel_format_1555, &c, 0), 0x7C00u | (0x8421 >> 6 & 0x3E0) | (0x0842 >> 11));
    EXPECT_EQ(pixel_value_for_color(_pixel_format_565, &c, 0), 0xF800u | (0x8421 >> 5 & 0x7E0) | 1u);
    EXPECT_EQ(pixel_value_for_color(_pixel_format_8888, &c, 0), 0xFF8408u);
    EXPECT_EQ(pixel_value_for_color(_pixel_format_index, &c, 0), 0xFFu);
    // The top byte here comes from the last argument: 0xFFFF - 0x8000 = 0x7FFF, whose high byte is
    // 0x7F. The 8888 case above keeps that byte 0.
    EXPECT_EQ(pixel_value_for_color(5, &c, 0x8000), 0x7FFF8408u);
    const rgb_color w = white();
    EXPECT_EQ(pixel_value_for_color(_pixel_format_1555, &w, 0), 0x7FFFu);
    EXPECT_EQ(pixel_value_for_color(_pixel_format_565, &w, 0), 0xFFFFu);
}

TEST(Drawing, LinesWalkTopToBottomAndDrawBothEnds)
{
    const rgb_color c = white();
    for (int16 format : {int16(_pixel_format_1555), int16(_pixel_format_565), int16(_pixel_format_8888),
                         int16(_pixel_format_index)}) {
        struct line_case {
            point2d p0, p1;
            point_set expected;
        };
        // Both end points are painted, so the vertical line from row 9 up to row 2 needs a box
        // with bottom 10. The sloped line is listed in both directions with one expected set,
        // since swapping the ends must not move a pixel. Each step takes the nearest position: at
        // x = 4 the exact y is 12 / 7 = 1.71, so row 2 is painted.
        const line_case cases[] = {
            {{5, 9}, {5, 2}, box(5, 2, 6, 10)},
            {{3, 3}, {3, 3}, box(3, 3, 4, 4)},
            {{0, 0}, {7, 3}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}}},
            {{7, 3}, {0, 0}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}}},
            {{2, 0}, {4, 6}, {{2, 0}, {2, 1}, {3, 2}, {3, 3}, {3, 4}, {4, 5}, {4, 6}}},
        };
        for (const line_case &l : cases) {
            bitmap_pointer b = make(format);
            draw_line(b.get(), &c, 0, nullptr, nullptr, l.p0, l.p1);
            EXPECT_EQ(painted(b.get()), l.expected) << "format " << format << " from " << l.p0.x << "," << l.p0.y;
        }
    }
}

TEST(Drawing, ClippedLinesKeepTheirPixels)
{
    const rgb_color c = white();
    // Both ends lie outside the 16 by 12 bitmap, but shifted by (24, 16) they become (4, 9) and
    // (54, 35), inside the 64 by 48 one. The large drawing therefore gives the unclipped pixels. A
    // clipped line must keep the original slope and rounding; restarting from a rounded entry
    // point could shift pixels.
    const point2d from{-20, -7}, to{30, 19};
    bitmap_pointer large = make(_pixel_format_565, 64, 48);
    screen_rectangle whole;
    set_rectangle(&whole, -40, -40, 100, 100);
    // Drawn into a larger bitmap shifted by (24, 16), then compared inside.
    draw_line(large.get(), &c, 0, nullptr, nullptr, {int16(from.x + 24), int16(from.y + 16)},
              {int16(to.x + 24), int16(to.y + 16)});
    bitmap_pointer small = make(_pixel_format_565);
    draw_line(small.get(), &c, 0, nullptr, nullptr, from, to);
    point_set inside;
    for (auto &p : painted(large.get())) {
        const int x = p.first - 24, y = p.second - 16;
        if (x >= 0 && x < 16 && y >= 0 && y < 12)
            inside.insert({x, y});
    }
    // Without this, two empty sets would compare equal and the test would prove nothing.
    EXPECT_FALSE(inside.empty());
    EXPECT_EQ(painted(small.get()), inside);

    // A clip rectangle keeps the same positions too.
    bitmap_pointer clipped = make(_pixel_format_565);
    screen_rectangle clip;
    set_rectangle(&clip, 4, 3, 11, 9);
    // draw_line takes its clip after the translucency and table, whereas draw_polygon and
    // draw_rectangle take it before them.
    draw_line(clipped.get(), &c, 0, nullptr, &clip, from, to);
    point_set expected;
    for (auto &p : inside)
        if (p.first >= 4 && p.first < 11 && p.second >= 3 && p.second < 9)
            expected.insert(p);
    EXPECT_EQ(painted(clipped.get()), expected);
}

TEST(Drawing, LineStepperRuns)
{
    line_stepper line;
    begin_line(&line, {0, 0}, {9, 2});
    // x-major with a negative error: a run goes up to the next change of y.
    ASSERT_LT(line.error, 0);
    // The run stops on the last pixel of row 0, where the error is no longer negative. The next
    // single step must then advance both x and y.
    EXPECT_TRUE(step_line(&line, _line_step_run));
    EXPECT_EQ(line.y, 0);
    EXPECT_GE(line.error, 0);
    const int32 x = line.x;
    EXPECT_TRUE(step_line(&line, _line_step_one));
    EXPECT_EQ(line.y, 1);
    EXPECT_EQ(line.x, x + 1);
    // step_line returns false once the line is finished, which ends the loop; the position must
    // then be the end point.
    while (step_line(&line, _line_step_run)) {
    }
    EXPECT_EQ(line.x, 9);
    EXPECT_EQ(line.y, 2);
}

TEST(Drawing, FrameRectangleDrawsCornersTwice)
{
    const rgb_color c = white();
    bitmap_pointer one = make(_pixel_format_565);
    screen_rectangle r;
    set_rectangle(&r, 4, 5, 5, 6);
    frame_rectangle(one.get(), &c, &r, nullptr, 0, nullptr);
    EXPECT_EQ(painted(one.get()), box(4, 5, 5, 6));

    // Translucent: a corner blends twice, an edge once.
    const std::vector<uint8> table = average_transparency_table();
    bitmap_pointer b = make(_pixel_format_1555);
    set_rectangle(&r, 2, 2, 10, 8);
    // Blending a pixel twice brings it closer to white, so the corner (2, 2) differs from the edge
    // pixel (5, 2). By the blend formula in TranslucencyLevels, level 8 over black gives channel
    // 14 once and 22 twice. Column 9 is the right edge because right = 10 is exclusive.
    frame_rectangle(b.get(), &c, &r, nullptr, 0x8000, table.data());
    EXPECT_NE(pixel_at(b.get(), 2, 2), pixel_at(b.get(), 5, 2));
    EXPECT_EQ(pixel_at(b.get(), 5, 2), pixel_at(b.get(), 9, 4));
    EXPECT_EQ(pixel_at(b.get(), 5, 5), 0u);
}

TEST(Drawing, PolygonsFillTheSamePixelsEitherWay)
{
    const rgb_color c = white();
    // The same vertices in both orders check that winding does not matter. Vertices at x = 10 and
    // y = 8 bound the fill without being painted, unlike the end points of draw_line.
    const point2d square[] = {{2, 2}, {10, 2}, {10, 8}, {2, 8}};
    const point2d square_reversed[] = {{2, 8}, {10, 8}, {10, 2}, {2, 2}};
    const point2d triangle[] = {{1, 1}, {13, 1}, {7, 10}};   // horizontal top edge
    const point2d triangle_reversed[] = {{7, 10}, {13, 1}, {1, 1}};
    for (int16 format : filled_formats) {
        bitmap_pointer a = make(format), b = make(format);
        draw_polygon(a.get(), &c, nullptr, 0, nullptr, square, 4);
        EXPECT_EQ(painted(a.get()), box(2, 2, 10, 8)) << format;
        draw_polygon(b.get(), &c, nullptr, 0, nullptr, square_reversed, 4);
        EXPECT_EQ(painted(b.get()), box(2, 2, 10, 8)) << format;

        bitmap_pointer t = make(format), u = make(format);
        draw_polygon(t.get(), &c, nullptr, 0, nullptr, triangle, 3);
        draw_polygon(u.get(), &c, nullptr, 0, nullptr, triangle_reversed, 3);
        EXPECT_EQ(painted(t.get()), painted(u.get())) << format;
        point_set top_row;
        for (auto &p : painted(t.get()))
            if (p.second == 1)
                top_row.insert(p);
        EXPECT_EQ(top_row, box(1, 1, 13, 2)) << format;
        EXPECT_EQ(painted(t.get()).count({7, 10}), 0u) << "the bottom vertex row is not filled";
    }
}

TEST(Drawing, PolygonClippedAtTheTopFillsTheSameRowsBelow)
{
    const rgb_color c = white();
    // The first vertex is above the bitmap and the clip begins at row 4, partway down the edges.
    // Edges must be advanced to the first visible row without changing their x positions, so the
    // rows below match the unclipped drawing.
    const point2d shape[] = {{3, -4}, {14, 2}, {9, 11}, {0, 6}};
    bitmap_pointer whole = make(_pixel_format_8888), clipped = make(_pixel_format_8888);
    draw_polygon(whole.get(), &c, nullptr, 0, nullptr, shape, 4);
    screen_rectangle clip;
    set_rectangle(&clip, 0, 4, 16, 12);
    draw_polygon(clipped.get(), &c, &clip, 0, nullptr, shape, 4);
    point_set expected;
    for (auto &p : painted(whole.get()))
        if (p.second >= 4)
            expected.insert(p);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(painted(clipped.get()), expected);

    // Clipped left and right as well.
    set_rectangle(&clip, 4, 4, 9, 12);
    bitmap_pointer narrow = make(_pixel_format_8888);
    draw_polygon(narrow.get(), &c, &clip, 0, nullptr, shape, 4);
    point_set narrow_expected;
    for (auto &p : expected)
        if (p.first >= 4 && p.first < 9)
            narrow_expected.insert(p);
    EXPECT_EQ(painted(narrow.get()), narrow_expected);
}

TEST(Drawing, PolygonsWithTooManyEdgesOrNoneDrawNothing)
{
    const rgb_color c = white();
    std::vector<point2d> zigzag;
    // Neighbouring vertices alternate between rows 10 and 1, so none of the 40 edges is horizontal
    // and all of them count towards the limit.
    for (int16 i = 0; i < 40; ++i)
        zigzag.push_back({int16(i % 16), int16(i % 2 ? 1 : 10)});
    bitmap_pointer b = make(_pixel_format_565);
    draw_polygon(b.get(), &c, nullptr, 0, nullptr, zigzag.data(), int16(zigzag.size()));
    EXPECT_TRUE(painted(b.get()).empty());
    // All three vertices are on row 3, so there are only horizontal edges and no row to fill. The
    // bitmap can be reused because the check above found it empty.
    const point2d flat[] = {{1, 3}, {9, 3}, {4, 3}};
    draw_polygon(b.get(), &c, nullptr, 0, nullptr, flat, 3);
    EXPECT_TRUE(painted(b.get()).empty());
}

TEST(Drawing, Rectangles)
{
    const rgb_color c = white();
    struct rectangle_case {
        screen_rectangle r;
        bool clipped;
        point_set expected;
    };
    // The braces run top, left, bottom, right, so {2, 3, 5, 9} covers columns 3 to 8 and rows 2 to
    // 4. The second case overlaps the bitmap's rows, so only its columns keep it out.
    const rectangle_case cases[] = {
        {{2, 3, 5, 9}, false, box(3, 2, 9, 5)},
        {{-4, -8, 3, -1}, false, {}},                 // entirely left of the bitmap
        {{2, 5, 6, 5}, false, {}},                    // right = left
        {{-3, -3, 40, 40}, false, box(0, 0, 16, 12)}, // held to the bitmap
        {{0, 0, 12, 16}, true, box(4, 3, 11, 9)},     // the clip {3, 4, 9, 11}
    };
    screen_rectangle clip;
    set_rectangle(&clip, 4, 3, 11, 9);
    for (int16 format : filled_formats)
        for (const rectangle_case &rc : cases) {
            bitmap_pointer b = make(format);
            draw_rectangle(b.get(), &c, &rc.r, rc.clipped ? &clip : nullptr, 0, nullptr);
            EXPECT_EQ(painted(b.get()), rc.expected) << format;
        }
}

TEST(Drawing, TranslucencyLevels)
{
    const std::vector<uint8> table = average_transparency_table();
    rgb_color c;
    set_rgb_color(&c, 0x1234, 0xFEDC, 0x8888);
    struct translucency_case {
        int16 format;
        uint32 before;
        uint32 after_level_15;
    };
    // At level 15 the drawn colour adds nothing, but the stored pixel may still lose low bits. In
    // 565, 0xB5A7 becomes 0xB587; in 8888, A5, B6 and C7 become A0, B0 and C0, and the top byte
    // becomes FF.
    const translucency_case cases[] = {
        {_pixel_format_1555, 0x5AB3, 0x5AB3},                // unchanged
        {_pixel_format_565, 0xB5A7, 0xB5A7 & ~0x20u},       // the lowest green bit becomes 0
        {_pixel_format_8888, 0x00A5B6C7, 0xFFA0B0C0},        // three low bits of each channel 0
    };
    screen_rectangle r;
    set_rectangle(&r, 0, 0, 16, 12);
    for (const translucency_case &t : cases) {
        bitmap_pointer b = make(t.format);
        for (int16 y = 0; y < 12; ++y)
            for (int16 x = 0; x < 16; ++x) {
                uint8 *p = bitmap_pixel_address(b.get(), x, y);
                if (t.format == _pixel_format_8888)
                    *reinterpret_cast<uint32 *>(p) = t.before;
                else
                    *reinterpret_cast<uint16 *>(p) = uint16(t.before);
            }
        // The level is the top four bits of the translucency: 61440 is 0xF000, level 15. The next
        // call passes 0 and must replace the pixel entirely, even with a table given.
        draw_rectangle(b.get(), &c, &r, nullptr, 61440, table.data());
        EXPECT_EQ(pixel_at(b.get(), 7, 7), t.after_level_15) << t.format;
        draw_rectangle(b.get(), &c, &r, nullptr, 0, table.data());
        EXPECT_EQ(pixel_at(b.get(), 7, 7), pixel_value_for_color(t.format, &c, 0)) << t.format;
    }

    // Level 0 shows the source; a level between blends per channel.
    bitmap_pointer b = make(_pixel_format_1555);
    const rgb_color w = white();
    // 0x0FFF is the highest value that still falls in level 0.
    draw_rectangle(b.get(), &w, &r, nullptr, 0x0FFF, table.data());
    EXPECT_EQ(pixel_at(b.get(), 0, 0), 0x7FFFu);
    bitmap_pointer half = make(_pixel_format_1555);
    draw_rectangle(half.get(), &w, &r, nullptr, 0x7000, table.data());   // level 7 over black
    // The level weighs the destination and 15 minus the level weighs the source; adding 7 rounds
    // to nearest. Here 255 / 15 = 17 for each channel.
    const uint32 channel = (7 * 0 + 8 * 31 + 7) / 15;
    EXPECT_EQ(pixel_at(half.get(), 3, 3), (channel << 10) | (channel << 5) | channel);
}

TEST(Drawing, RefusedDestinationsAndFormats)
{
    const rgb_color c = white();
    screen_rectangle r;
    set_rectangle(&r, 0, 0, 16, 12);
    const point2d triangle[] = {{0, 0}, {15, 0}, {0, 11}};
    // Each flag alone must make all three routines refuse the bitmap. The rectangle covers it
    // completely, so an accepted call would show.
    for (uint16 flag : {uint16(_bitmap_run_length_encoded), uint16(_bitmap_index_alpha), uint16(_bitmap_alpha_sprite),
                        uint16(_bitmap_not_drawable)}) {
        bitmap_pointer b = make(_pixel_format_565);
        b->flags |= flag;
        draw_rectangle(b.get(), &c, &r, nullptr, 0, nullptr);
        draw_polygon(b.get(), &c, nullptr, 0, nullptr, triangle, 3);
        draw_line(b.get(), &c, 0, nullptr, nullptr, {0, 0}, {15, 11});
        // The flag is removed before painted reads the pixels. The cast is needed because ~ widens
        // the value to int.
        b->flags &= uint16(~flag);
        EXPECT_TRUE(painted(b.get()).empty()) << flag;
    }
    // 8-bit destinations take lines (the red field's low byte) but not fills.
    bitmap_pointer indices = make(_pixel_format_index);
    rgb_color index;
    // The low byte 0x34 is non-zero, so a fill that did draw here would be seen by painted.
    set_rgb_color(&index, 0x1234, 0, 0);
    draw_rectangle(indices.get(), &index, &r, nullptr, 0, nullptr);
    draw_polygon(indices.get(), &index, nullptr, 0, nullptr, triangle, 3);
    EXPECT_TRUE(painted(indices.get()).empty());
    draw_line(indices.get(), &index, 0, nullptr, nullptr, {0, 0}, {3, 0});
    EXPECT_EQ(pixel_at(indices.get(), 2, 0), 0x34u);
    // A translucent call without a table draws opaque.
    bitmap_pointer opaque = make(_pixel_format_565);
    // With a table, 0x9000 would mix in the black background; the full 0xFFFF shows that no
    // blending took place.
    draw_rectangle(opaque.get(), &c, &r, nullptr, 0x9000, nullptr);
    EXPECT_EQ(pixel_at(opaque.get(), 5, 5), 0xFFFFu);
}
