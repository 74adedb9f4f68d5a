// The triangle mappers and the landscape mapper drawn by hand-checked cases in all
// three pixel formats, into canvases ringed by guard bytes.
#include "render/render_maps.h"
#include "render/shading_tables.h"
#include "render/texture_mappers.h"
#include "render_canvas.h"

#include <gtest/gtest.h>

#include <array>

namespace vask {
namespace {

constexpr int16 mapper_formats[3] = {_pixel_format_1555, _pixel_format_565, _pixel_format_8888};

// A texture of width x height texels (8-bit, or 16-bit with the alpha flags).
struct test_texture {
    std::vector<uint8> texels;
    bitmap_data bitmap = {};
    test_texture(int16 w, int16 h, uint16 flags, int texel_bytes = 1)
    {
        texels.assign(size_t(w) * h * texel_bytes, 0);
        bitmap.width = w;
        bitmap.height = h;
        bitmap.flags = flags;
        bitmap.base = texels.data();
        bitmap.data_size = uint32(texels.size());
    }
};

// Shading entry i of each format: a colour that differs per index, full channels.
struct test_tables {
    std::vector<uint8> shading;
    std::vector<uint8> transparency[2];
    explicit test_tables(int16 format)
    {
        const int bytes = format == _pixel_format_8888 ? 4 : 2;
        shading.assign(256 * size_t(bytes), 0);
        for (int i = 0; i < 256; ++i) {
            const uint32 r = (i * 7) & 31, g = (i * 13) & 31, b = (i * 3 + 5) & 31;
            uint32 p;
            if (format == _pixel_format_1555)
                p = (r << 10) | (g << 5) | b;
            else if (format == _pixel_format_565)
                p = (r << 11) | (g << 6) | 0x20 | b;   // the low green bit set
            else
                p = 0xFF000000u | (r << 19) | (7u << 16) | (g << 11) | (7u << 8) | (b << 3) | 7u;
            std::memcpy(shading.data() + size_t(i) * bytes, &p, size_t(bytes));
        }
        for (int k = 0; k < 2; ++k) {
            transparency[k].assign(16384, 0);
            build_transparency_table(int16(k), transparency[k].data());
        }
    }
    triangle_resources resources(const bitmap_data *texture) const
    {
        return {texture, shading.data(), {transparency[0].data(), transparency[1].data()}};
    }
};

struct test_triangle {
    render_vertex vertices[3] = {};
    render_triangle_item item = {};
    test_triangle(std::array<std::array<int, 4>, 3> corners, uint16 level = 0, uint32 flags = 0)
    {
        for (int i = 0; i < 3; ++i) {
            vertices[i].screen_x = int16(corners[i][0]);
            vertices[i].screen_y = int16(corners[i][1]);
            item.corners[i] = {&vertices[i], corners[i][2], corners[i][3]};
        }
        item.header.kind = _render_item_triangle;
        item.level = level;
        item.header.flags = flags;
    }
};

TEST(TriangleMapper, HandCountedTriangleAndEmptyOnes)
{
    for (int16 format : mapper_formats) {
        test_texture texture(4, 4, _bitmap_power_of_two);
        std::fill(texture.texels.begin(), texture.texels.end(), 1);
        test_tables tables(format);
        const triangle_resources res = tables.resources(&texture.bitmap);
        struct {
            std::array<std::array<int, 4>, 3> corners;
            int pixels;
        } cases[] = {
            {{{{0, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}}, 45},    // rows 0..9, y pixels each
            {{{{0, 0, 0, 0}, {0, 10, 0, 0}, {10, 10, 0, 0}}}, 0},     // counter-clockwise
            {{{{0, 5, 0, 0}, {10, 5, 0, 0}, {20, 5, 0, 0}}}, 0},      // one row: zero area
            {{{{0, 0, 0, 0}, {5, 5, 0, 0}, {10, 10, 0, 0}}}, 0},      // collinear
            {{{{0, -5, 0, 0}, {10, 5, 0, 0}, {0, 5, 0, 0}}}, 35},     // clipped at the top
            {{{{30, 0, 0, 0}, {50, 20, 0, 0}, {30, 20, 0, 0}}}, 55 + 5 * 10},   // cut at x 40 and row 16
        };
        for (const auto &c : cases) {
            render_canvas canvas(40, 16, format);
            test_triangle t(c.corners);
            map_textured_triangle(&canvas.bitmap, &t.item, &res, false);
            EXPECT_EQ(canvas.count_changed(0), c.pixels) << "format " << format;
            EXPECT_TRUE(canvas.guards_intact());
        }
    }
}

// A textured triangle cut by the top edge draws the rows a taller canvas shows for
// the same triangle, texture and all; the middle corner above row 0 included.
TEST(TriangleMapper, TopClippingContinuesTheTexture)
{
    for (int16 format : mapper_formats) {
        test_texture texture(16, 16, _bitmap_power_of_two);
        for (size_t i = 0; i < texture.texels.size(); ++i)
            texture.texels[i] = uint8(1 + (i * 37) % 200);
        test_tables tables(format);
        const triangle_resources res = tables.resources(&texture.bitmap);
        for (int shift : {6, 14}) {
            const std::array<std::array<int, 4>, 3> tall = {
                {{3, 0, 0, 0}, {30, 10, 65535, 20000}, {8, 24, 8000, 65535}}};
            render_canvas whole(40, 40, format), cut(40, 40 - shift, format);
            test_triangle a(tall);
            auto lifted = tall;
            for (auto &corner : lifted)
                corner[1] -= shift;
            test_triangle b(lifted);
            map_textured_triangle(&whole.bitmap, &a.item, &res, false);
            map_textured_triangle(&cut.bitmap, &b.item, &res, false);
            for (int y = 0; y < cut.height; ++y)
                for (int x = 0; x < 40; ++x)
                    ASSERT_EQ(cut.pixel(x, y), whole.pixel(x, y + shift)) << x << "," << y << " shift " << shift;
            EXPECT_TRUE(cut.guards_intact());
        }
    }
}

TEST(TriangleMapper, HolesWrapAndRefusedTextures)
{
    const int16 format = _pixel_format_565;
    test_tables tables(format);
    test_texture holes(8, 8, _bitmap_power_of_two);
    const std::array<std::array<int, 4>, 3> corners = {{{0, 0, 0, 0}, {20, 20, 65535, 65535}, {0, 20, 0, 65535}}};
    {
        render_canvas canvas(24, 24, format, 0x11);
        test_triangle t(corners, 0x8000, _item_blended);
        const triangle_resources res = tables.resources(&holes.bitmap);
        map_textured_triangle(&canvas.bitmap, &t.item, &res, false);
        EXPECT_EQ(canvas.count_changed(0x1111), 0) << "texel 0 is a hole, also on a translucent item";
    }
    // Coordinates a whole texture further on draw the same pixels.
    test_texture solid(8, 8, _bitmap_power_of_two);
    for (size_t i = 0; i < solid.texels.size(); ++i)
        solid.texels[i] = uint8(1 + i);
    const triangle_resources res = tables.resources(&solid.bitmap);
    render_canvas plain(24, 24, format), wrapped(24, 24, format);
    test_triangle a(corners);
    auto moved = corners;
    for (auto &c : moved)
        c[2] += 65536 * 3, c[3] -= 65536;
    test_triangle b(moved);
    map_textured_triangle(&plain.bitmap, &a.item, &res, false);
    map_textured_triangle(&wrapped.bitmap, &b.item, &res, false);
    EXPECT_EQ(plain.crc(), wrapped.crc());
    EXPECT_GT(plain.count_changed(0), 100);

    // Refused: no texture, sides not powers of two, too many texels, a sprite without
    // the power-of-two flag, a sprite of 0x08 texels.
    test_texture odd(6, 8, _bitmap_power_of_two), huge(512, 256, _bitmap_power_of_two);
    std::fill(odd.texels.begin(), odd.texels.end(), 1);
    std::fill(huge.texels.begin(), huge.texels.end(), 1);
    test_texture unflagged(8, 8, 0), index_alpha(8, 8, _bitmap_power_of_two | _bitmap_index_alpha, 2);
    std::fill(unflagged.texels.begin(), unflagged.texels.end(), 1);
    std::fill(index_alpha.texels.begin(), index_alpha.texels.end(), 1);
    struct {
        const bitmap_data *texture;
        bool sprite;
        int pixels_when_model;
    } refused[] = {{nullptr, false, 0}, {&odd.bitmap, false, 0}, {&huge.bitmap, false, 0},
                   {&unflagged.bitmap, true, 0}, {&index_alpha.bitmap, true, 0}};
    for (const auto &r : refused) {
        render_canvas canvas(24, 24, format);
        test_triangle t(corners);
        const triangle_resources rr = tables.resources(r.texture);
        map_textured_triangle(&canvas.bitmap, &t.item, &rr, r.sprite);
        EXPECT_EQ(canvas.count_changed(0), 0);
    }
    // The model mapper draws the unflagged power-of-two texture all the same.
    render_canvas canvas(24, 24, format);
    test_triangle t(corners);
    const triangle_resources ru = tables.resources(&unflagged.bitmap);
    map_textured_triangle(&canvas.bitmap, &t.item, &ru, false);
    EXPECT_GT(canvas.count_changed(0), 100);
}

TEST(TriangleMapper, BlendedPixelsKeepTheirFormatsBits)
{
    test_texture texture(8, 8, _bitmap_power_of_two);
    std::fill(texture.texels.begin(), texture.texels.end(), 9);
    const std::array<std::array<int, 4>, 3> corners = {{{0, 0, 0, 0}, {16, 16, 0, 0}, {0, 16, 0, 0}}};
    for (int16 format : mapper_formats) {
        test_tables tables(format);
        const triangle_resources res = tables.resources(&texture.bitmap);
        render_canvas canvas(16, 16, format, 0xFF);
        test_triangle t(corners, 0x7000, 0);
        map_textured_triangle(&canvas.bitmap, &t.item, &res, false);
        const uint32 p = canvas.pixel(1, 10);
        if (format == _pixel_format_565) {
            EXPECT_EQ(p & 0x20, 0u) << "the lowest green bit of a blended 5-6-5 pixel";
        }
        if (format == _pixel_format_1555) {
            EXPECT_EQ(p & 0x8000, 0u);
        }
        if (format == _pixel_format_8888) {
            EXPECT_EQ(p & 0xFF000000u, 0xFF000000u);
            EXPECT_EQ(p & 0x070707u, 0u);
        }
        // Level 0 and no blend flag: opaque, the shading entry unchanged.
        render_canvas opaque(16, 16, format, 0xFF);
        test_triangle o(corners);
        map_textured_triangle(&opaque.bitmap, &o.item, &res, false);
        uint32 entry = 0;
        std::memcpy(&entry, tables.shading.data() + 9 * opaque.pixel_bytes, size_t(opaque.pixel_bytes));
        EXPECT_EQ(opaque.pixel(1, 10), entry);
    }
}

// 16-bit texels blend through table 0 at the larger level; a 0x08-only texture on an
// opaque item gets table 0 too, its level held within the table.
TEST(TriangleMapper, SixteenBitTexelLevels)
{
    const int16 format = _pixel_format_1555;
    test_tables tables(format);
    const std::array<std::array<int, 4>, 3> corners = {{{0, 0, 0, 0}, {16, 16, 0, 0}, {0, 16, 0, 0}}};
    for (uint16 flags : {uint16(_bitmap_alpha_sprite), uint16(_bitmap_index_alpha)}) {
        test_texture texture(4, 4, uint16(_bitmap_power_of_two | flags), 2);
        auto *texels = reinterpret_cast<uint16 *>(texture.texels.data());
        for (int i = 0; i < 16; ++i)
            texels[i] = uint16(0x0F00 | 3);   // level 15: invisible through table 0
        const triangle_resources res = tables.resources(&texture.bitmap);
        render_canvas canvas(16, 16, format, 0x22);
        test_triangle t(corners);
        map_textured_triangle(&canvas.bitmap, &t.item, &res, false);
        EXPECT_EQ(canvas.count_changed(0x2222), 0);
        for (int i = 0; i < 16; ++i)
            texels[i] = 3;   // level 0 on an item of level 0: the colour unchanged
        render_canvas shown(16, 16, format, 0x22);
        map_textured_triangle(&shown.bitmap, &t.item, &res, false);
        uint16 entry;
        std::memcpy(&entry, tables.shading.data() + 6, 2);
        EXPECT_EQ(shown.pixel(1, 10), entry);
    }
}

// ---- Landscape.

struct landscape_fixture : ::testing::Test {
    std::vector<uint8> shading;
    std::vector<uint8> mixing;
    void SetUp() override
    {
        allocate_volatile_maps();
        const landscape_sources *s = get_landscape_sources();
        for (int i = -volatile_map_margin; i < volatile_map_size * volatile_map_size + volatile_map_margin; ++i) {
            s->color_map[i] = uint8(1 + ((i & 511) + (i >> 9)) % 8);
            s->shadow_map[i] = uint8(255);
        }
        mixing.assign(65536, 0);
        for (int n = 0; n < 256; ++n)
            for (int o = 0; o < 256; ++o)
                mixing[size_t(n * 256 + o)] = uint8(n == o ? o : 100 + (n + o) % 50);
    }
    void TearDown() override { set_landscape_tables(nullptr, 0, nullptr); }
    // The table's shades: 0 gives every shade a screen of the format tells apart.
    void use_format(int16 format, int shade_count = 0)
    {
        const int bytes = format == _pixel_format_8888 ? 4 : 2;
        const int shades = shade_count ? shade_count : bytes == 4 ? 256 : 64;
        shading.assign(size_t(shades) * 256 * bytes, 0);
        for (int s = 0; s < shades; ++s)
            for (int c = 0; c < 256; ++c) {
                const uint32 p = uint32(s * 1000 + c + 1);
                std::memcpy(shading.data() + (size_t(s) * 256 + c) * bytes, &p, size_t(bytes));
            }
        set_landscape_tables(shading.data(), shades, mixing.data());
    }
};

TEST_F(landscape_fixture, SpansPairsAndSinglePixels)
{
    for (int16 format : mapper_formats) {
        use_format(format);
        // One row four pixels wide starting at x = 1: in 16 bits the first pixel stands
        // alone (its address is not a multiple of 4), then a pair, then one repeat.
        render_canvas canvas(16, 8, format);
        test_triangle t({{{1, 0, 0, 0}, {41, 40, 4, 4}, {1, 40, 0, 4}}});
        map_landscape_triangle(&canvas.bitmap, &t.item);
        EXPECT_TRUE(canvas.guards_intact());
        EXPECT_EQ(canvas.pixel(0, 0), 0u);
        // Row 1: left edge x = 1, right edge x = 1 + 1 = 2: a one-pixel span.
        EXPECT_NE(canvas.pixel(1, 1), 0u);
        EXPECT_EQ(canvas.pixel(2, 1), 0u);
        // Pairs: in row 6 (x 1..6) the pixels after the first come in equal pairs.
        const int y = 6;
        const bool single_first = format != _pixel_format_8888;
        const int from = single_first ? 2 : 1;
        for (int x = from; x + 1 < 7; x += 2)
            EXPECT_EQ(canvas.pixel(x, y), canvas.pixel(x + 1, y)) << "format " << format << " x " << x;
        if (single_first) {
            EXPECT_EQ(canvas.pixel(6, y), canvas.pixel(5, y)) << "the odd last pixel repeats the pair before";
        }
    }
}

TEST_F(landscape_fixture, DitheredSamplesMixAndReadTheMargins)
{
    for (int16 format : mapper_formats) {
        use_format(format);
        render_canvas plain(64, 64, format), dithered(64, 64, format);
        // Coordinates in cells; corner v -1 reaches the row above the map (the margin).
        test_triangle a({{{0, 0, 0, -1}, {64, 64, 8, 7}, {0, 64, 0, 7}}});
        test_triangle b({{{0, 0, 0, -1}, {64, 64, 8, 7}, {0, 64, 0, 7}}}, 0, _item_dithered);
        map_landscape_triangle(&plain.bitmap, &a.item);
        map_landscape_triangle(&dithered.bitmap, &b.item);
        EXPECT_NE(plain.crc(), dithered.crc());
        EXPECT_TRUE(dithered.guards_intact());
        // Dithered together with the reflection flag: nothing.
        render_canvas none(64, 64, format);
        test_triangle c({{{0, 0, 0, 0}, {64, 64, 8, 8}, {0, 64, 0, 8}}}, 0, _item_dithered | _item_reflection);
        map_landscape_triangle(&none.bitmap, &c.item);
        EXPECT_EQ(none.count_changed(0), 0);
    }
}

TEST_F(landscape_fixture, CoordinatesWrapEverySixtyFourCells)
{
    use_format(_pixel_format_8888);
    render_canvas a(48, 48, _pixel_format_8888), b(48, 48, _pixel_format_8888);
    test_triangle t1({{{0, 0, 3, 5}, {48, 48, 9, 11}, {0, 48, 3, 11}}});
    test_triangle t2({{{0, 0, 3 + 64, 5 + 128}, {48, 48, 9 + 64, 11 + 128}, {0, 48, 3 + 64, 11 + 128}}});
    map_landscape_triangle(&a.bitmap, &t1.item);
    map_landscape_triangle(&b.bitmap, &t2.item);
    EXPECT_EQ(a.crc(), b.crc());
}

// The mapper draws its spans four pairs at a time in the vector unit; the pair-by-pair
// form is the rule it must follow to the byte: every span length up to 17 (a lone first
// pixel, whole groups of four pairs and every remainder), every alignment in 16 bytes,
// starts whose dither reaches into the margins before and after the maps, steps across
// the 64-cell wrap in both directions, and steps from a small part of a quarter texel
// to several texels a pixel.
TEST_F(landscape_fixture, TheVectorSpanDrawsTheBytesOfThePairByPairSpan)
{
    const landscape_sources *sources = get_landscape_sources();
    uint32 seed = 0x2468ACE1;
    for (int i = -volatile_map_margin; i < volatile_map_size * volatile_map_size + volatile_map_margin; ++i) {
        seed = seed * 1103515245u + 12345u;
        sources->color_map[i] = uint8(seed >> 24);
        sources->shadow_map[i] = uint8(seed >> 16);
    }
    for (int n = 0; n < 256; ++n)
        for (int o = 0; o < 256; ++o)
            mixing[size_t(n * 256 + o)] = uint8(n * 31 + o * 7 + 3);
    constexpr uint32 texel = 1u << 21, quarter = 1u << 19;
    const struct {
        uint32 u, v, du, dv;
        const char *where;
    } starts[] = {
        {5 * texel + 12345, 7 * texel + 600001, texel / 3, texel / 9, "inside the maps"},
        {quarter / 2, quarter / 3, uint32(-int32(texel / 5)), texel / 7, "the first row and column (margin before)"},
        {511 * texel + 3 * quarter + 77, 511 * texel + 3 * quarter + 5, texel / 4, texel / 6,
         "the last row and column (margin after)"},
        {0xFFF00000u, 0xFFE00000u, texel / 2, texel / 3, "forward across the 64-cell wrap"},
        {quarter, 2 * quarter, uint32(-int32(texel / 2)), uint32(-int32(texel / 3)), "backward across the wrap"},
        {100 * texel, 200 * texel, 3 * texel + texel / 3, uint32(-int32(5 * texel / 2)), "several texels a pixel"},
        {300 * texel + 1, 40 * texel + 1, quarter / 16, quarter / 32, "a small part of a quarter a pixel"},
        {7 * texel, 9 * texel, quarter / 2, 0, "quarter by quarter along a row"},
    };
    for (int16 format : mapper_formats) {
        use_format(format);
        for (const bool dithered : {false, true})
            for (const auto &start : starts)
                for (int32 count = 0; count <= 17; ++count)
                    for (int32 x = 0; x < 8; ++x) {
                        // Filled with a value no shading entry of the fixture has.
                        render_canvas scalar(32, 1, format, 0xFF), vector(32, 1, format, 0xFF);
                        map_landscape_span(&scalar.bitmap, 0, x, count, start.u, start.v, start.du, start.dv, dithered,
                                           true);
                        map_landscape_span(&vector.bitmap, 0, x, count, start.u, start.v, start.du, start.dv, dithered,
                                           false);
                        ASSERT_EQ(std::memcmp(scalar.rows[0], vector.rows[0], size_t(32 * scalar.pixel_bytes)), 0)
                            << "format " << format << (dithered ? " dithered" : " plain") << ", " << start.where
                            << ", " << count << " pixels from x = " << x;
                        ASSERT_TRUE(vector.guards_intact());
                        ASSERT_EQ(scalar.count_changed(format == _pixel_format_8888 ? ~0u : 0xFFFFu), count);
                    }
    }
}

// The mapper draws from entries merged from the two maps; the pair-by-pair form reads
// the maps themselves. They agree for tables with fewer shades than the shadows ask
// for (rows held to the last), and after the maps change: written directly (and
// said so), or by a shadow stamped into them.
TEST_F(landscape_fixture, TheMergedTexelsFollowTheMapsAndTheTablesShades)
{
    const landscape_sources *sources = get_landscape_sources();
    uint32 seed = 0x13579BDF;
    auto fill_maps = [&] {
        for (int i = -volatile_map_margin; i < volatile_map_size * volatile_map_size + volatile_map_margin; ++i) {
            seed = seed * 1103515245u + 12345u;
            sources->color_map[i] = uint8(seed >> 24);
            sources->shadow_map[i] = uint8(seed >> 16);
        }
        set_landscape_maps_changed();
    };
    constexpr uint32 texel = 1u << 21;
    auto spans_agree = [&](int16 format, const char *what) {
        for (const bool dithered : {false, true})
            for (uint32 row = 0; row < 24; ++row) {
                render_canvas scalar(64, 1, format, 0xFF), vector(64, 1, format, 0xFF);
                const uint32 u = 10 * texel + row * 977, v = (20 + row) * texel + row * 5003;
                map_landscape_span(&scalar.bitmap, 0, 1, 61, u, v, texel / 3, texel / 11, dithered, true);
                map_landscape_span(&vector.bitmap, 0, 1, 61, u, v, texel / 3, texel / 11, dithered, false);
                ASSERT_EQ(std::memcmp(scalar.rows[0], vector.rows[0], size_t(64 * scalar.pixel_bytes)), 0)
                    << "format " << format << (dithered ? " dithered" : " plain") << ", row " << row << ", " << what;
            }
    };
    for (int16 format : mapper_formats)
        for (const int shades : {1, 7, 33, 0}) {
            fill_maps();
            use_format(format, shades);
            spans_agree(format, ("shades " + std::to_string(shades)).c_str());
            // New maps after a draw: the next draw reads them.
            fill_maps();
            spans_agree(format, "maps written again");
        }
    // A shadow stamped over the texels the spans read after they were drawn.
    use_format(_pixel_format_8888);
    for (int32 y = 16; y < 48; ++y)
        std::memset(sources->shadow_map + y * volatile_map_size, 200, volatile_map_size);
    set_landscape_maps_changed();
    spans_agree(_pixel_format_8888, "before the shadow");
    std::vector<uint8> dark(16 * 16, 255);
    bitmap_data shadow = {};
    shadow.width = shadow.height = shadow.bytes_per_row = 16;
    shadow.bit_depth = 8;
    shadow.base = dark.data();
    stamp_shadow_bitmap(&shadow, 10 * 64, 20 * 64, 65535, _shadow_darkens, "test");
    ASSERT_EQ(sources->shadow_map[25 * volatile_map_size + 14], 64);
    spans_agree(_pixel_format_8888, "after the shadow");
}

} // namespace
} // namespace vask
