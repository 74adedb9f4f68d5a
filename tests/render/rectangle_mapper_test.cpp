// The bitmap-rectangle and flat-rectangle mappers in all three screen formats, into
// canvases ringed by guard bytes: hand-counted pictures, a per-pixel reference for the
// stretched, mirrored and clipped cases, and goldens.
#include "render/rectangle_mappers.h"
#include "render/shading_tables.h"
#include "render/texture_mappers.h"
#include "render_canvas.h"
#include "run_length_bitmap.h"

#include <gtest/gtest.h>

namespace vask {
namespace {

// The flat-rectangle and golden tests index their expected values with the same position, so
// adding or moving a format means changing those arrays in step.
constexpr int16 all_formats[3] = {_pixel_format_1555, _pixel_format_565, _pixel_format_8888};
// Equals the default fill of render_canvas. No shading entry built by rect_tables is 0, so a drawn
// opaque texel can't be mistaken for an untouched pixel.
constexpr uint32 background = 0;

// Shading entry i: a colour that differs per index, never 0.
struct rect_tables {
    std::vector<uint8> shading;
    std::vector<uint8> transparency[2];
    int bytes;
    explicit rect_tables(int16 format)
    {
        bytes = format == _pixel_format_8888 ? 4 : 2;
        shading.assign(256 * size_t(bytes), 0);
        for (int i = 0; i < 256; ++i) {
            // Green is 0 only where i is a multiple of 32, and there red is 1, so every index
            // keeps at least one channel set. Index 0 gives red 1, green 0, blue 5.
            const uint32 r = (i * 7 + 1) & 31, g = (i * 13) & 31, b = (i * 3 + 5) & 31;
            // The channels have five bits in every format: 565 shifts green by 6 and leaves its
            // lowest green bit clear, while 8888 fills the top five bits of each colour byte under
            // a full alpha byte.
            uint32 p;
            if (format == _pixel_format_1555)
                p = (r << 10) | (g << 5) | b;
            else if (format == _pixel_format_565)
                p = (r << 11) | (g << 6) | b;
            else
                p = 0xFF000000u | (r << 19) | (g << 11) | (b << 3);
            // Copies the first bytes of p, which for the 16-bit formats are its low half on a
            // little-endian machine.
            std::memcpy(shading.data() + size_t(i) * bytes, &p, size_t(bytes));
        }
        for (int k = 0; k < 2; ++k) {
            transparency[k].assign(16384, 0);
            build_transparency_table(int16(k), transparency[k].data());
        }
    }
    uint32 entry(int i) const
    {
        // Starts at 0 so that a 2-byte entry leaves the upper half clear and compares equal to
        // render_canvas::pixel, which widens its uint16 in the same way.
        uint32 p = 0;
        std::memcpy(&p, shading.data() + size_t(i) * bytes, size_t(bytes));
        return p;
    }
    // The result only borrows: it points into this object's vectors and at the caller's bitmap, so
    // both must outlive it. Flags changed on the bitmap afterwards are seen through the same
    // resources, which two tests below rely on.
    rectangle_resources resources(const bitmap_data *b) const
    {
        return {b, shading.data(), {transparency[0].data(), transparency[1].data()}};
    }
};

// Builds an item whose right and bottom edges are exclusive, so right - left is its width in
// pixels. The clip lines start at the int16 extremes, which leaves the canvas as the only vertical
// limit until a test narrows them. Coordinates are cut to int16 and have to fit it.
render_rectangle_item rectangle(int left, int top, int right, int bottom, uint32 flags = 0, uint16 level = 0)
{
    render_rectangle_item r = {};
    r.header.kind = _render_item_rectangle;
    r.header.subkind = _subkind_bitmap_rectangle;
    r.header.flags = flags;
    r.left = int16(left);
    r.top = int16(top);
    r.right = int16(right);
    r.bottom = int16(bottom);
    r.clip_top = -32768;
    r.clip_bottom = 32767;
    r.level = level;
    return r;
}

// A 6 x 4 bitmap of two runs per row with a hole at columns 2 and 3; texel (x, y) is
// 10 + 10y + x, texel 0 at (1, 2).
std::vector<test_run_row> holed_rows()
{
    std::vector<test_run_row> rows;
    for (int y = 0; y < 4; ++y) {
        // Texel 0 inside a run is a colour like any other; only columns that no run covers stay
        // undrawn. Row 2 therefore holds 30 and 0 here, and the 0 must appear as shading entry 0.
        test_run a = {0, {uint16(10 + 10 * y), uint16(y == 2 ? 0 : 11 + 10 * y)}};
        test_run b = {4, {uint16(14 + 10 * y), uint16(15 + 10 * y)}};
        rows.push_back({a, b});
    }
    return rows;
}

// What the bitmap holds at (column, row): its texel, or -1 in a hole.
int texel_at(const test_run_bitmap &, const std::vector<test_run_row> &rows, int column, int row)
{
    // A run covers first up to, but not including, first plus its length. At column 4 of row 1 the
    // first run stops at 2 and the second starts at 4, giving texel 24. A hole is reported as -1
    // because 0 is a real texel.
    for (const test_run &run : rows[size_t(row)])
        if (column >= run.first && column < run.first + int(run.texels.size()))
            return run.texels[size_t(column - run.first)];
    return -1;
}

TEST(BitmapRectangle, PlainMirroredAndUpsideDownAtNaturalSize)
{
    const auto rows = holed_rows();
    test_run_bitmap b(6, rows);
    ASSERT_TRUE(b.prepared);
    struct orientation_case {
        const char *name;
        uint32 flags;
        bool mirrored, flipped;
    };
    const orientation_case cases[] = {{"plain", 0, false, false},
                                      {"mirrored", _item_mirrored, true, false},
                                      {"upside down", _item_upside_down, false, true},
                                      {"both", _item_mirrored | _item_upside_down, true, true}};
    for (int16 format : all_formats)
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " format " << format);
            render_canvas canvas(16, 12, format);
            rect_tables tables(format);
            // Six by four pixels is the bitmap's own size, so each texel covers one pixel. The
            // canvas around it catches stray writes inside the picture, which the guard bytes
            // can't show.
            auto item = rectangle(3, 2, 9, 6, c.flags);
            const auto res = tables.resources(&b.bitmap);
            map_bitmap_rectangle(&canvas.bitmap, &item, &res);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x) {
                    int expected = -1;
                    if (x >= 3 && x < 9 && y >= 2 && y < 6) {
                        // Mirrored, x = 3 reads column 5, so with no flip pixel (3, 2) must show
                        // texel 15. Screen columns 5 and 6 fall in the hole in both directions.
                        const int column = c.mirrored ? 5 - (x - 3) : x - 3;
                        const int row = c.flipped ? 3 - (y - 2) : y - 2;
                        expected = texel_at(b, rows, column, row);
                    }
                    ASSERT_EQ(canvas.pixel(x, y), expected < 0 ? background : tables.entry(expected))
                        << "at " << x << "," << y;
                }
            EXPECT_TRUE(canvas.guards_intact());
        }
}

// The reference: every screen pixel of the rectangle inside the canvas and the clip
// lines takes the texel under its stepped column and row, when that lies in a run.
void expect_matches_reference(const render_canvas &canvas, const rect_tables &tables, const test_run_bitmap &b,
                              const std::vector<test_run_row> &rows, render_rectangle_item item)
{
    // Both sizes are divisors below, so the reference needs a rectangle of nonzero width and
    // height. The empty cases have a test of their own that doesn't come through here.
    const int64 w = item.right - item.left, h = item.bottom - item.top;
    const bool mirrored = item.header.flags & _item_mirrored, flipped = item.header.flags & _item_upside_down;
    // Steps in 16.16 fixed point, truncated. A 6-texel bitmap across 11 pixels steps 393216 / 11 =
    // 35746, a little over half a texel per pixel.
    int64 ustep = int64(b.bitmap.width) * 65536 / w, vstep = int64(b.bitmap.height) * 65536 / h;
    int64 u0 = 0, v0 = 0;
    // Starts on the last fraction inside the last column. With the step of 35746 the first pixel
    // reads 393215 >> 16 = 5 and the eleventh reads 35755 >> 16 = 0.
    if (mirrored)
        u0 = int64(b.bitmap.width) * 65536 - 1, ustep = -ustep;
    // The start comes from the truncated step, not from the bitmap height, and the difference
    // shows. For 12 rows the step is 21845 and v0 is 262139, so the fourth row reads 196604 >> 16
    // = 2; starting at 262143 would read 196608 >> 16 = 3. The final row always lands on step - 1,
    // which is still row 0.
    if (flipped)
        v0 = h * vstep - 1, vstep = -vstep;
    // The reference clamps the clip lines itself, so the item it receives must still hold the
    // values the test asked for.
    const int clip_top = item.clip_top < 0 ? 0 : item.clip_top;
    const int clip_bottom = item.clip_bottom > canvas.height ? canvas.height : item.clip_bottom;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            int expected = -1;
            if (x >= item.left && x < item.right && y >= item.top && y < item.bottom && y >= clip_top &&
                y < clip_bottom) {
                // Counts from the rectangle's own left edge even when that lies off the canvas, so
                // clipping must not shift the picture. With left = -5 and width 12, screen column
                // 0 is the sixth pixel and reads 5 * 32768 >> 16 = column 2, a hole.
                const int64 column = (u0 + (x - item.left) * ustep) >> 16;
                const int64 row = (v0 + (y - item.top) * vstep) >> 16;
                if (column >= 0 && column < b.bitmap.width && row >= 0 && row < b.bitmap.height)
                    expected = texel_at(b, rows, int(column), int(row));
            }
            ASSERT_EQ(canvas.pixel(x, y), expected < 0 ? background : tables.entry(expected))
                << "at " << x << "," << y;
        }
}

TEST(BitmapRectangle, StretchedShrunkAndClippedMatchTheReference)
{
    const auto rows = holed_rows();
    test_run_bitmap b(6, rows);
    ASSERT_TRUE(b.prepared);
    struct clip_case {
        const char *name;
        int left, top, right, bottom;
        uint32 flags;
        int clip_top, clip_bottom;
    };
    // Each case puts a different edge through the runs. At left = -4, for instance, the first run
    // and the hole are both off the canvas, and screen column 0 must begin with column 4, the
    // start of the second run.
    const clip_case cases[] = {
        {"twice the size", 2, 1, 14, 9, 0, -32768, 32767},
        {"half the size", 4, 4, 7, 6, 0, -32768, 32767},
        {"odd stretch", 1, 1, 12, 8, _item_mirrored, -32768, 32767},
        {"cut at the left edge", -5, 2, 7, 6, 0, -32768, 32767},
        {"cut at the left edge, mirrored", -5, 2, 7, 6, _item_mirrored, -32768, 32767},
        {"runs wholly left of the edge", -4, 0, 2, 4, 0, -32768, 32767},
        {"cut at the right edge", 10, 3, 22, 11, _item_upside_down, -32768, 32767},
        {"cut at the top and bottom", 3, -3, 9, 15, 0, -32768, 32767},
        {"cut by clip lines", 3, 0, 15, 12, _item_upside_down, 3, 7},
        {"all edges", -7, -9, 30, 21, _item_mirrored | _item_upside_down, 2, 10},
    };
    for (int16 format : all_formats)
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " format " << format);
            render_canvas canvas(16, 12, format);
            rect_tables tables(format);
            auto item = rectangle(c.left, c.top, c.right, c.bottom, c.flags);
            item.clip_top = int16(c.clip_top);
            item.clip_bottom = int16(c.clip_bottom);
            const auto res = tables.resources(&b.bitmap);
            map_bitmap_rectangle(&canvas.bitmap, &item, &res);
            // Built afresh because the mapper writes its clamped clip lines back into the item it
            // is given. Reusing that item would let the mapper's own clamping decide what the
            // reference expects.
            auto reference = rectangle(c.left, c.top, c.right, c.bottom, c.flags);
            reference.clip_top = int16(c.clip_top);
            reference.clip_bottom = int16(c.clip_bottom);
            expect_matches_reference(canvas, tables, b, rows, reference);
            EXPECT_TRUE(canvas.guards_intact());
        }
}

TEST(BitmapRectangle, ScaleTwoShowsEverySecondColumnAndHalfRepeatsEach)
{
    test_run_bitmap b = test_run_bitmap::filled(8, 1, [](int x, int) { return 1 + x; });
    ASSERT_TRUE(b.prepared);
    render_canvas canvas(20, 2, _pixel_format_8888);
    rect_tables tables(_pixel_format_8888);
    const auto res = tables.resources(&b.bitmap);
    // Eight texels in four pixels advance two columns per pixel, so columns 0, 2, 4 and 6 show
    // texels 1, 3, 5 and 7.
    auto shrunk = rectangle(0, 0, 4, 1);
    map_bitmap_rectangle(&canvas.bitmap, &shrunk, &res);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(canvas.pixel(x, 0), tables.entry(1 + 2 * x));
    // Sixteen pixels advance half a column each, so pixels 0 and 1 both show texel 1. It draws on
    // row 1 and leaves the first result alone.
    auto stretched = rectangle(0, 1, 16, 2);
    map_bitmap_rectangle(&canvas.bitmap, &stretched, &res);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(canvas.pixel(x, 1), tables.entry(1 + x / 2));
}

TEST(BitmapRectangle, ClipLinesAreWrittenBackAndLimitTheRows)
{
    test_run_bitmap b = test_run_bitmap::filled(4, 4, [](int x, int y) { return 1 + x + 4 * y; });
    render_canvas canvas(8, 8, _pixel_format_565);
    rect_tables tables(_pixel_format_565);
    const auto res = tables.resources(&b.bitmap);
    // The rectangle's bottom and the canvas height are both 8, so the written-back clip_bottom
    // doesn't tell which of the two limited it.
    auto item = rectangle(0, 0, 4, 8);
    map_bitmap_rectangle(&canvas.bitmap, &item, &res);
    EXPECT_EQ(item.clip_top, 0);
    EXPECT_EQ(item.clip_bottom, 8);
    render_canvas cut(8, 8, _pixel_format_565);
    auto clipped = rectangle(0, 0, 4, 8);
    clipped.clip_top = 3;
    clipped.clip_bottom = 5;
    map_bitmap_rectangle(&cut.bitmap, &clipped, &res);
    EXPECT_EQ(clipped.clip_top, 3);
    EXPECT_EQ(clipped.clip_bottom, 5);
    // Four bitmap rows over eight pixels give two pixels per row, and clipping must keep that
    // phase: y = 3 shows row 1, texel 5, and y = 4 shows row 2, texel 9.
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(cut.pixel(0, y), y >= 3 && y < 5 ? tables.entry(1 + (y / 2) * 4) : background) << y;
}

TEST(BitmapRectangle, EmptyAndOffScreenRectanglesDrawNothing)
{
    test_run_bitmap b = test_run_bitmap::filled(4, 4, [](int, int) { return 9; });
    struct empty_case {
        const char *name;
        int left, top, right, bottom, clip_top, clip_bottom;
    };
    // Most limits are touched exactly, which checks that the far edges are exclusive: a right edge
    // of 0, a left edge of 16 on a 16-wide canvas, a bottom equal to clip_top. The zero-width case
    // would also divide by zero in a step worked out as in the reference.
    const empty_case cases[] = {
        {"right at left", 5, 2, 5, 6, -32768, 32767},  {"bottom above top", 2, 6, 6, 5, -32768, 32767},
        {"left of column 0", -6, 2, 0, 6, -32768, 32767}, {"right of the canvas", 16, 2, 20, 6, -32768, 32767},
        {"above clip top", 2, 0, 6, 4, 4, 32767},       {"below clip bottom", 2, 6, 6, 9, -32768, 6},
        {"clip lines crossed", 2, 0, 6, 9, 5, 4},       {"below the canvas", 2, 12, 6, 16, -32768, 32767},
    };
    for (int16 format : all_formats)
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            render_canvas canvas(16, 12, format);
            rect_tables tables(format);
            const auto res = tables.resources(&b.bitmap);
            auto item = rectangle(c.left, c.top, c.right, c.bottom);
            item.clip_top = int16(c.clip_top);
            item.clip_bottom = int16(c.clip_bottom);
            map_bitmap_rectangle(&canvas.bitmap, &item, &res);
            EXPECT_EQ(canvas.count_changed(background), 0);
            EXPECT_TRUE(canvas.guards_intact());
        }
}

TEST(BitmapRectangle, MissingOrUnencodedBitmapsDrawNothing)
{
    render_canvas canvas(8, 8, _pixel_format_1555);
    rect_tables tables(_pixel_format_1555);
    auto item = rectangle(0, 0, 8, 8);
    const auto none = tables.resources(nullptr);
    map_bitmap_rectangle(&canvas.bitmap, &item, &none);
    test_run_bitmap b = test_run_bitmap::filled(4, 4, [](int, int) { return 9; });
    // Only the flag changes, not the data, so a refusal can only come from the flag test. The
    // resources built next hold a pointer to this bitmap and also see the flags set after them.
    b.bitmap.flags &= uint16(~_bitmap_run_length_encoded);
    const auto plain = tables.resources(&b.bitmap);
    map_bitmap_rectangle(&canvas.bitmap, &item, &plain);
    b.bitmap.flags |= _bitmap_run_length_encoded | _bitmap_alpha_sprite;   // wide texels claimed, 1-byte rows
    map_bitmap_rectangle(&canvas.bitmap, &item, &plain);
    // One check serves all three calls, since nothing clears the canvas between them and anything
    // drawn by one would still be there.
    EXPECT_EQ(canvas.count_changed(background), 0);
}

TEST(BitmapRectangle, TranslucentItemsAndSixteenBitTexelsBlend)
{
    for (int16 format : all_formats) {
        SCOPED_TRACE(format);
        rect_tables tables(format);
        // White with only the top five bits of each channel set, so a blend working in five-bit
        // channels can return the destination bit for bit.
        const uint32 white = format == _pixel_format_8888 ? 0xFFF8F8F8u : format == _pixel_format_565 ? 0xFFDFu : 0x7FFFu;
        // 8-bit texels at level 15 of table 0 leave the destination.
        test_run_bitmap narrow = test_run_bitmap::filled(2, 1, [](int, int) { return 7; });
        render_canvas canvas(4, 3, format);
        // Painted by hand because the canvas constructor fills with a single repeated byte, which
        // can't express 0xFFDF or 0x7FFF.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                std::memcpy(canvas.rows[size_t(y)] + x * canvas.pixel_bytes, &white, size_t(canvas.pixel_bytes));
        const auto res = tables.resources(&narrow.bitmap);
        // The level sits in the top four bits, so 0xF000 is level 15.
        auto hidden = rectangle(0, 0, 2, 1, _item_blended, 0xF000);
        map_bitmap_rectangle(&canvas.bitmap, &hidden, &res);
        EXPECT_EQ(canvas.pixel(0, 0), white);
        // 16-bit texels: level 0 writes the colour at full strength, level 15 leaves
        // the destination; an item level above the texel's wins unless both flags are set.
        test_run_bitmap wide = test_run_bitmap::filled(2, 1, [](int x, int) { return x == 0 ? 7 : 0xF07; },
                                                       _bitmap_alpha_sprite);
        const auto wide_res = tables.resources(&wide.bitmap);
        // The first texel, 7, carries level 0 and the second, 0xF07, carries level 15 above the
        // same index 7. One draw thus shows both ends of the scale side by side.
        auto opaque = rectangle(0, 1, 2, 2);
        map_bitmap_rectangle(&canvas.bitmap, &opaque, &wide_res);
        EXPECT_NE(canvas.pixel(0, 1), white);
        EXPECT_EQ(canvas.pixel(1, 1), white);
        auto faded = rectangle(0, 2, 2, 3, 0, 0xFFFF);
        map_bitmap_rectangle(&canvas.bitmap, &faded, &wide_res);
        EXPECT_EQ(canvas.pixel(0, 2), white);
        // Set on the bitmap that wide_res already points to, so no new resources are needed.
        wide.bitmap.flags |= _bitmap_index_alpha;
        // Uses the untouched white half of row 2 with the same item level as the faded draw. Only
        // the new flag differs, and the first texel must come out as it did at full strength on
        // row 1.
        auto own_level = rectangle(2, 2, 4, 3, 0, 0xFFFF);
        map_bitmap_rectangle(&canvas.bitmap, &own_level, &wide_res);
        EXPECT_EQ(canvas.pixel(2, 2), canvas.pixel(0, 1));
        EXPECT_TRUE(canvas.guards_intact());
    }
}

TEST(FlatRectangle, FillsTheClippedRectangleInEachFormat)
{
    const rgb_color blue = {0, 0, 65535, 0};
    const uint32 expected[3] = {0x1F, 0x1F, 0xFF0000F8u};
    for (int i = 0; i < 3; ++i) {
        const int16 format = all_formats[i];
        SCOPED_TRACE(format);
        rect_tables tables(format);
        render_canvas canvas(10, 10, format);
        // Crosses the left edge and both clip lines, leaving columns 0 to 3 of rows 2 to 5: 16
        // pixels.
        auto item = rectangle(-3, 1, 4, 12);
        item.header.subkind = _subkind_flat_rectangle;
        item.color = blue;
        item.clip_top = 2;
        item.clip_bottom = 6;
        map_flat_rectangle(&canvas.bitmap, &item, tables.transparency[0].data());
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(canvas.pixel(x, y), x < 4 && y >= 2 && y < 6 ? expected[i] : background) << x << "," << y;
        EXPECT_TRUE(canvas.guards_intact());
        // Half transparent over black: half the channel.
        render_canvas half(2, 1, format);
        auto halfway = rectangle(0, 0, 2, 1, 0, 0x8000);
        halfway.color = {65535, 65535, 65535, 0};
        map_flat_rectangle(&half.bitmap, &halfway, tables.transparency[0].data());
        const uint32 h = half.pixel(0, 0);
        // Brings blue back to five bits: 8888 keeps it in the top of its byte, the 16-bit formats
        // in their lowest bits.
        const uint32 blue_channel = format == _pixel_format_8888 ? (h >> 3) & 31 : h & 31;
        // 0x8000 is level 8, which leaves 15 - 8 = 7 fifteenths of the colour: (217 + 7) / 15 =
        // 14. The black destination adds nothing.
        EXPECT_EQ(blue_channel, uint32((31 * 7 + 7) / 15));
    }
}

// The goldens: a stretched, mirrored and clipped picture with holes and 16-bit
// texels, the flat rectangle over it, in each format.
TEST(RectangleMappers, Goldens)
{
    // In the order of all_formats. The CRC runs over the stored pixel bytes, so each format needs
    // its own value.
    const uint32 goldens[3] = {0x94E7FFDCu, 0x9BB8C222u, 0x5E524842u};
    for (int i = 0; i < 3; ++i) {
        const int16 format = all_formats[i];
        rect_tables tables(format);
        render_canvas canvas(40, 30, format);
        const auto rows = holed_rows();
        test_run_bitmap b(6, rows);
        // The high byte is the level, x + y, running from 0 in one corner to 8 in the opposite
        // one; the low byte is the colour index, 40 to 44.
        test_run_bitmap wide = test_run_bitmap::filled(5, 5, [](int x, int y) { return ((x + y) << 8) | (40 + x); },
                                                       _bitmap_alpha_sprite);
        const auto res = tables.resources(&b.bitmap), wide_res = tables.resources(&wide.bitmap);
        auto a = rectangle(-4, 2, 20, 20, _item_mirrored);
        map_bitmap_rectangle(&canvas.bitmap, &a, &res);
        // Runs off the top and right edges, and its clip line cuts it at 24, above its own bottom.
        // It overlaps the first rectangle in columns 15 to 19 and blends over it there, so
        // swapping the two draws changes the CRC.
        auto c = rectangle(15, -5, 45, 26, _item_upside_down);
        c.clip_bottom = 24;
        map_bitmap_rectangle(&canvas.bitmap, &c, &wide_res);
        // Drawn last, at level 6, so that it blends over pixels of both bitmaps as well as over
        // bare background.
        auto flat = rectangle(5, 10, 35, 16, 0, 0x6000);
        flat.color = {65535, 30000, 0, 0};
        map_flat_rectangle(&canvas.bitmap, &flat, tables.transparency[0].data());
        EXPECT_TRUE(canvas.guards_intact());
        EXPECT_TRUE(canvas.matches_golden(goldens[i], "rectangle_golden_" + std::to_string(format)));
    }
}

} // namespace
} // namespace vask
