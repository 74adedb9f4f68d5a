/*
 * Each test fills a vector through a table builder and compares entries with integer formulas
 * worked out in place, so rounding and the order of the shifts count as part of the result.
 * Transparency tables are indexed by level, destination and source; shading tables by shade times
 * 256 plus colour. The colours come from table_of, and pack_1555 gives expected 16-bit texels. The
 * builders receive a pointer without a length, so each buffer must be sized for the whole table
 * beforehand.
 */
#include "render/shading_tables.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vask;

namespace {

// The table starts zeroed, so entries past the count stay zero. The copy does not check for room:
// the list must fit in colors.
color_table table_of(std::initializer_list<rgb_color> colors)
{
    color_table t{};
    t.color_count = int32(colors.size());
    int i = 0;
    for (const rgb_color &c : colors)
        t.colors[i++] = c;
    return t;
}

// Low bits are dropped, not rounded: 65535, 32768, 0 gives 0x7C00 | 0x200 | 0 = 0x7E00.
uint16 pack_1555(uint32 r, uint32 g, uint32 b)
{
    return uint16(((r >> 1) & 0x7C00) | ((g >> 6) & 0x3E0) | ((b >> 11) & 31));
}

} // namespace

TEST(TransparencyTables, LevelsAndKinds)
{
    std::vector<uint8> plain(16384), weighted(16384);
    build_transparency_table(_transparency_plain_blend, plain.data());
    build_transparency_table(_transparency_source_weighted, weighted.data());
    // The source varies fastest: level 7, d 2, s 3 is entry 7 * 1024 + 2 * 32 + 3 = 7235.
    auto at = [](const std::vector<uint8> &t, int level, int d, int s) { return int(t[size_t(level * 1024 + d * 32 + s)]); };
    for (int d = 0; d < 32; ++d) {
        for (int s = 0; s < 32; ++s) {
            EXPECT_EQ(at(plain, 0, d, s), s);          // level 0 shows the source
            EXPECT_EQ(at(plain, 15, d, s), d);         // level 15 the destination
            EXPECT_EQ(at(weighted, 15, d, s), d);
            // The added 7 rounds to nearest: d 0, s 31 gives 255 / 15 = 17, where 248 / 15 alone
            // would give 16.
            EXPECT_EQ(at(plain, 7, d, s), (7 * d + 8 * s + 7) / 15);
            // 465 is 15 * 31, and the source weighs s * (15 - level), here 6s. For d 10, s 20:
            // (345 * 10 + 20 * 120 + 232) / 465 = 13.
            EXPECT_EQ(at(weighted, 9, d, s), ((465 - s * 6) * d + s * s * 6 + 232) / 465);
        }
        EXPECT_EQ(at(weighted, 0, d, 31), 31);          // a full source at level 0
        for (int level = 0; level < 16; ++level)
            EXPECT_EQ(at(weighted, level, d, 0), d);    // a black source leaves the destination
    }
    std::vector<uint8> untouched(16384, 0xA5);
    build_transparency_table(2, untouched.data());
    EXPECT_EQ(untouched, std::vector<uint8>(16384, 0xA5));
}

TEST(ShadingTables, ShadesFormatsAndCount)
{
    const color_table colors = table_of({{65535, 32768, 0, 0}, {1000, 2000, 3000, 0}});
    std::vector<uint16> sixteen(64 * 256, 0xBEEF);
    build_shading_table(16, _pixel_format_1555, 64, &colors, sixteen.data(), 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(sixteen[0], 0);                                          // shade 0 is black
    EXPECT_EQ(sixteen[63 * 256], pack_1555(65535, 32768, 0));          // the last the colour itself
    // The added 31 is half of 63, rounded down: red becomes 2097151 / 63 = 33288 before packing.
    EXPECT_EQ(sixteen[32 * 256], pack_1555((65535 * 32 + 31) / 63, (32768 * 32 + 31) / 63, 0));
    EXPECT_EQ(sixteen[2], 0xBEEF);                                     // past the count: not written
    EXPECT_EQ(sixteen[63 * 256 + 255], 0xBEEF);

    std::vector<uint16> five_six_five(256, 0);
    build_shading_table(16, _pixel_format_565, 1, &colors, five_six_five.data(), 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(five_six_five[0], (65535 & 0xF800) + ((32768 >> 5) & 0x7E0));

    std::vector<uint32> thirty_two(256, 0);
    build_shading_table(32, _pixel_format_8888, 1, &colors, thirty_two.data(), 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(thirty_two[0], 0x00FF8000u);    // plain tables: top byte 0
    EXPECT_EQ(thirty_two[1], uint32((1000 << 8) & 0xFF0000) + (2000 & 0xFF00) + ((3000 >> 8) & 0xFF));
}

TEST(ShadingTables, Tints)
{
    const color_table colors = table_of({{40000, 20000, 10000, 0}});
    const rgb_color red{65535, 0, 0, 0}, blue{0, 0, 65535, 0};
    std::vector<uint32> t(256);

    // Kind 1 mixes in the tint at a fixed weight: red is (40000 + 65535) * 128 >> 8 = 52767.
    build_shading_table(32, _pixel_format_8888, 1, &colors, t.data(), 1, 128, &red, 0, nullptr);
    uint32 r = (40000 * 128 + 65535 * 128) >> 8, g = (20000 * 128) >> 8, b = (10000 * 128) >> 8;
    EXPECT_EQ(t[0], ((r << 8) & 0xFF0000) + (g & 0xFF00) + ((b >> 8) & 0xFF));

    build_shading_table(32, _pixel_format_8888, 1, &colors, t.data(), 0, 128, &red, 64, &blue);
    // Kind 0 scales the tint by the colour's grey: 150000 / 5 = 30000 gives w = 58, while the
    // colour itself still keeps 128 of 256.
    uint32 grey = (2 * 40000 + 3 * 20000 + 10000) / 5, w = (128 * grey) >> 16;
    r = (40000 * 128 + w * 65535) >> 8, g = (20000 * 128) >> 8, b = (10000 * 128) >> 8;
    // The second tint takes its grey from the already tinted colour, so the order of the two
    // matters: grey is now 20938 and w is 20.
    grey = (2 * r + 3 * g + b) / 5, w = (64 * grey) >> 16;
    r = (r * 192) >> 8, g = (g * 192) >> 8, b = (b * 192 + w * 65535) >> 8;
    EXPECT_EQ(t[0], ((r << 8) & 0xFF0000) + (g & 0xFF00) + ((b >> 8) & 0xFF));

    build_shading_table(32, _pixel_format_8888, 1, &colors, t.data(), 5, 128, &red, 0, nullptr);
    EXPECT_EQ(t[0], 0x009C4E27u);   // any other kind: no first tint
}

TEST(ShadingTables, LitShades)
{
    const color_table colors = table_of({{40000, 20000, 10000, 0}});
    const rgb_color dark{0, 0, 0, 0}, bright{65535, 65535, 65535, 0};
    const uint32 unchanged = 0xFF000000u | 0x9C4E27u;
    std::vector<uint32> t(8 * 256);
    build_lit_shading_table(32, _pixel_format_8888, 8, &colors, t.data(), 200, &dark, 32768, 100, &bright);
    const int64 p = (int64(32768) * 7) >> 16;   // shade 3
    EXPECT_EQ(t[size_t(p) * 256], unchanged);    // the pivot keeps its colours, top byte 0xFF
    // The weight falls from 200 at shade 0 to nothing at the pivot, so shade 0 keeps 56 of 256:
    // red 40000 becomes 8750.
    const int64 w0 = 200 * (p - 0) / p;
    EXPECT_EQ(t[0], 0xFF000000u | ((uint32((40000 * (256 - w0)) >> 8) << 8) & 0xFF0000) |
                        (uint32((20000 * (256 - w0)) >> 8) & 0xFF00) | ((uint32((10000 * (256 - w0)) >> 8) >> 8) & 0xFF));
    const int64 w7 = 100 * (7 - p) / (7 - p);
    const uint32 r7 = uint32((40000 * (256 - w7) + w7 * 65535) >> 8);
    EXPECT_EQ(t[7 * 256] & 0xFF0000, (r7 << 8) & 0xFF0000);

    // A pivot at shade 0 divides by nothing; one shade keeps the colours.
    build_lit_shading_table(32, _pixel_format_8888, 8, &colors, t.data(), 200, &dark, 0, 100, &bright);
    EXPECT_EQ(t[0], unchanged);
    build_lit_shading_table(32, _pixel_format_8888, 1, &colors, t.data(), 200, &dark, 0, 100, &bright);
    EXPECT_EQ(t[0], unchanged);
}
