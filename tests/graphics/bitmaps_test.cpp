/*
 * Checks bitmaps, run-length rows, colour matching and byte-order conversion against numbers
 * worked out by hand. Run-length input comes from encode_rows, which turns a flat image into valid
 * rows in this machine's byte order, or from words and bytes spelled out in the test for damaged
 * and big-endian rows. Either kind goes into an rle_bitmap, whose header has to be prepared before
 * its rows decode. Stored big-endian rows must be swapped before that step, because preparation
 * reads the counts and spans as native 16-bit words. The tests share no state, and the two random
 * generators have fixed seeds, so a failure repeats on the next run.
 */
#include "graphics/bitmaps.h"

#include "cseries/machine.h"
#include "graphics/bitmap_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace vask;
using shapes_test::bitmap_pointer;

namespace {

// Appends the low 16 bits of v in the machine's order. Negative values pass through as two's
// complement, which the damaged-row cases use: -1 becomes the bytes FF FF.
void put16(std::vector<uint8> &out, int32 v)
{
    const int16 value = int16(v);
    uint8 bytes[2];
    std::memcpy(bytes, &value, 2);
    out.insert(out.end(), bytes, bytes + 2);
}

// Run-length rows (this machine's byte order) of a flat image of pixel_bytes-wide
// pixels, where a zero pixel is transparent.
std::vector<uint8> encode_rows(const std::vector<uint32> &image, int32 width, int32 height, int32 pixel_bytes,
                               bool padded)
{
    // Each row is written as a span count, a pixel count, the {first, end} pairs and then the
    // pixels of the spans with nothing between them. The 8-bit row 0 5 5 0 0 9 becomes 2, 3, {1,
    // 3}, {5, 6} and the bytes 5 5 9, which makes 4 + 8 + 3 = 15 bytes.
    std::vector<uint8> out;
    for (int32 y = 0; y < height; ++y) {
        std::vector<std::pair<int32, int32>> spans;
        for (int32 x = 0; x < width;) {
            if (!image[y * width + x]) {
                ++x;
                continue;
            }
            // end is the first column after the run, so a span's length is end - first. Jumping x
            // to end makes the spans ascending and separated by at least one transparent pixel.
            int32 end = x;
            while (end < width && image[y * width + end])
                ++end;
            spans.push_back({x, end});
            x = end;
        }
        // The pixel count is the sum of the span lengths and not the row's width; a row whose
        // count disagrees with its spans is refused, as the damaged cases show.
        int32 pixels = 0;
        for (auto &s : spans)
            pixels += s.second - s.first;
        const size_t start = out.size();
        put16(out, int32(spans.size()));
        put16(out, pixels);
        for (auto &s : spans) {
            put16(out, s.first);
            put16(out, s.second);
        }
        for (auto &s : spans)
            for (int32 x = s.first; x < s.second; ++x) {
                const uint32 p = image[y * width + x];
                uint8 bytes[4];
                std::memcpy(bytes, &p, 4);
                if (pixel_bytes == 1)
                    out.push_back(uint8(p));
                else if (pixel_bytes == 2) {
                    // Narrowing to 16 bits before the copy takes the low half on either byte
                    // order. The first two bytes of the 32-bit value would be its high half on a
                    // big-endian machine.
                    const uint16 w = uint16(p);
                    std::memcpy(bytes, &w, 2);
                    out.insert(out.end(), bytes, bytes + 2);
                } else
                    out.insert(out.end(), bytes, bytes + 4);
            }
        // Padding makes the row's own length even, counted from start and not from the beginning
        // of the data. An 11-byte row gets one filler byte; a 14-byte row gets none.
        if (padded && ((out.size() - start) & 1))
            out.push_back(0xAB);
    }
    return out;
}

// A run-length bitmap over rows held by the caller.
struct rle_bitmap {
    // Starts zeroed, so base and data_size are empty until something sets them. The byte-order
    // tests fill in both by hand, because they swap the pixels before calling prepare.
    bitmap_data header{};
    std::vector<uint8> data;
    std::vector<uint8 *> rows;

    rle_bitmap(int16 width, int16 height, int16 format, uint16 extra_flags, std::vector<uint8> bytes)
        : data(std::move(bytes)), rows(size_t(height))
    {
        header.width = width;
        header.height = height;
        header.flags = uint16(_bitmap_run_length_encoded | extra_flags);
        header.pixel_format = format;
        header.bit_depth = int16(8 * bitmap_pixel_format_bytes[format]);
        // The shift is the base-two logarithm of the pixel's size in bytes: 4 gives 2, 2 gives 1
        // and 1 gives 0.
        header.pixel_shift = bitmap_pixel_format_bytes[format] == 4 ? 2 : bitmap_pixel_format_bytes[format] == 2 ? 1 : 0;
    }
    // On success the header refers to this object's own vectors. Do not resize data or rows, or
    // copy the object, while the header is in use: a copied header would still point into the
    // original's rows.
    bool prepare() { return prepare_bitmap(&header, data.data(), uint32(data.size()), rows.data()); }
};

} // namespace

TEST(Bitmaps, PowerOfTwoSizesAndTextureSizes)
{
    struct expected {
        int16 width, height;
        bool power_of_two;
        int16 log2_width, log2_height, texture_width, texture_height;
    };
    // Both sides have to be powers of two for the flag and the logarithms to be set. 64x60 fails
    // on its height alone, and then log2_width is 0 as well, although 64 is a power of two. The
    // texture sizes round each side up separately, so 100x60 gives 128x64.
    const expected cases[] = {
        {1, 1, true, 0, 0, 1, 1},
        {64, 32, true, 6, 5, 64, 32},
        {100, 60, false, 0, 0, 128, 64},
        {64, 60, false, 0, 0, 64, 64},
    };
    for (const expected &c : cases) {
        bitmap_pointer b(new_bitmap(c.width, c.height, int16(c.width * 2), _pixel_format_565, 0));
        ASSERT_TRUE(b);
        EXPECT_EQ((b->flags & _bitmap_power_of_two) != 0, c.power_of_two) << c.width << "x" << c.height;
        EXPECT_EQ(b->log2_width, c.log2_width);
        EXPECT_EQ(b->log2_height, c.log2_height);
        EXPECT_EQ(b->texture_width, c.texture_width);
        EXPECT_EQ(b->texture_height, c.texture_height);
        EXPECT_EQ(b->log2_texture_width, integer_log2(c.texture_width));
        EXPECT_EQ(b->bit_depth, 16);
        EXPECT_EQ(b->pixel_shift, 1);
    }

    // A run-length bitmap never counts as a power of two, whatever its size.
    rle_bitmap r(4, 4, _pixel_format_index, _bitmap_power_of_two, encode_rows(std::vector<uint32>(16, 0), 4, 4, 1, false));
    // The flag was passed in with the header, so the checks below show that preparing the bitmap
    // clears it, not just that it is left unset.
    ASSERT_TRUE(r.prepare());
    EXPECT_FALSE(r.header.flags & _bitmap_power_of_two);
    EXPECT_EQ(r.header.log2_width, 0);
    EXPECT_EQ(r.header.log2_height, 0);
}

TEST(Bitmaps, PowerOfTwoHelpers)
{
    // Zero is a defined input for both helpers: next_power_of_two(0) is 1 and integer_log2(0) is
    // 0. Exact powers stay as they are, and integer_log2 rounds down, so 1023 gives 9.
    const int32 powers[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {100, 128}, {1024, 1024}, {1025, 2048}};
    for (auto &p : powers)
        EXPECT_EQ(next_power_of_two(p[0]), p[1]) << p[0];
    const int32 logs[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {1024, 10}, {1023, 9}};
    for (auto &l : logs)
        EXPECT_EQ(integer_log2(l[0]), l[1]) << l[0];
}

TEST(Bitmaps, HeaderSizesAndRowAddresses)
{
    // The second size is 36 bytes larger, which is four bytes for each of the ten rows after the
    // first. With a single base address no row entries are needed.
    EXPECT_EQ(bitmap_header_size(10, _bitmap_single_base_address), 52);
    EXPECT_EQ(bitmap_header_size(10, 0), 88);

    bitmap_pointer b(new_bitmap(5, 3, 20, _pixel_format_8888, 0));
    ASSERT_TRUE(b);
    // An address is base + y * stride + x * pixel size. Here the stride is 20 and a pixel takes 4
    // bytes, so column 2 lies 8 bytes into its row.
    for (int16 y = 0; y < 3; ++y)
        EXPECT_EQ(bitmap_pixel_address(b.get(), 2, y), b->base + y * 20 + 8);
    bitmap_pointer single(new_bitmap(5, 3, 10, _pixel_format_1555, _bitmap_single_base_address));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->row_addresses, nullptr);
    // Without row addresses the same sum is made from the base alone: 2 * 10 + 4 * 2 = 28.
    EXPECT_EQ(bitmap_pixel_address(single.get(), 4, 2), single->base + 28);

    // A stride wider than a row of pixels still gives every row its own memory.
    bitmap_pointer wide(new_bitmap(4, 6, 64, _pixel_format_index, 0));
    ASSERT_TRUE(wide);
    // Fills the whole last row, bytes 320 to 383. The allocation has to be sized from the stride,
    // 6 * 64 bytes; sized from the width it would hold only 24 bytes of pixels and this write
    // would run past its end.
    std::memset(bitmap_pixel_address(wide.get(), 0, 5), 0xEE, 64);

    // A negative width and a pixel format of 9 both give a null bitmap, so there is nothing to
    // free here.
    EXPECT_FALSE(new_bitmap(-1, 3, 8, _pixel_format_565, 0));
    EXPECT_FALSE(new_bitmap(3, 3, 8, 9, 0));
}

TEST(RunLengthRows, RowSizes)
{
    // No spans: 4 bytes; one span of 3 8-bit pixels: 11 bytes, 12 with padding.
    std::vector<uint32> empty(8, 0), three(8, 0);
    // Columns 2 to 4 form the single span {2, 5}.
    three[2] = three[3] = three[4] = 7;
    struct row_case {
        const std::vector<uint32> *row;
        int16 format;
        uint16 flags;
        int32 size;
    };
    // A row takes 4 bytes, plus 4 for each span, plus its pixels. Three 16-bit pixels give 4 + 4 +
    // 6 = 14, which is already even, so the padded flag adds nothing; three 32-bit pixels give 4 +
    // 4 + 12 = 20.
    const row_case cases[] = {
        {&empty, _pixel_format_index, 0, 4},
        {&three, _pixel_format_index, 0, 11},
        {&three, _pixel_format_index, _bitmap_padded_rows, 12},
        {&three, _pixel_format_565, 0, 14},
        {&three, _pixel_format_565, _bitmap_padded_rows, 14},
        {&three, _pixel_format_8888, 0, 20},
    };
    for (const row_case &c : cases) {
        const int32 bytes = bitmap_pixel_format_bytes[c.format];
        rle_bitmap r(8, 1, c.format, c.flags, encode_rows(*c.row, 8, 1, bytes, c.flags & _bitmap_padded_rows));
        EXPECT_EQ(int32(r.data.size()), c.size);
        ASSERT_TRUE(r.prepare());
        EXPECT_EQ(run_length_row_size(&r.header, r.data.data(), uint32(r.data.size())), c.size);
    }
}

TEST(RunLengthRows, EncodeDecodeRoundTrips)
{
    std::mt19937 random(1234);
    for (int16 format : {int16(_pixel_format_index), int16(_pixel_format_index_alpha)}) {
        for (uint16 padded : {uint16(0), uint16(_bitmap_padded_rows)}) {
            const int16 width = 37, height = 23;
            std::vector<uint32> image(size_t(width * height));
            // About a third of the pixels are transparent. The others lie between 1 and 255, so
            // none becomes zero by chance and each fits the single byte that _decode_indices
            // writes, even when the source pixels are 16 bits wide.
            for (auto &p : image)
                p = (random() % 3 == 0) ? 0 : 1 + random() % 255;
            const int32 bytes = bitmap_pixel_format_bytes[format];
            const uint16 kind = format == _pixel_format_index_alpha ? uint16(_bitmap_index_alpha) : uint16(0);
            rle_bitmap r(width, height, format, uint16(padded | kind), encode_rows(image, width, height, bytes, padded));
            ASSERT_TRUE(r.prepare());

            // Destination rows wider and more numerous than the bitmap's: the rest is zero.
            const int16 rows = height + 3, stride = width + 5;
            // The 0xCC fill shows that the decoder itself writes the zeros. That covers
            // transparent pixels, the five extra bytes of each 42-byte row and the three rows
            // below the image.
            std::vector<uint8> out(size_t(rows * stride), 0xCC);
            ASSERT_TRUE(decode_rle_bitmap(nullptr, &r.header, out.data(), width, rows, stride, _decode_indices));
            for (int16 y = 0; y < rows; ++y)
                for (int16 x = 0; x < stride; ++x) {
                    const uint8 expected = (y < height && x < width) ? uint8(image[y * width + x]) : 0;
                    ASSERT_EQ(out[y * stride + x], expected) << "format " << format << " at " << x << "," << y;
                }
        }
    }
}

TEST(RunLengthRows, PlainAndRunLengthDecodeAlike)
{
    const int16 width = 6, height = 3;
    const std::vector<uint32> image = {0, 5, 5, 0, 0, 9, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0};
    rle_bitmap r(width, height, _pixel_format_index, 0, encode_rows(image, width, height, 1, false));
    ASSERT_TRUE(r.prepare());
    bitmap_pointer plain(new_bitmap(width, height, width, _pixel_format_index, 0));
    // The stride equals the width, so the rows touch and one running index reaches every pixel.
    for (int32 i = 0; i < width * height; ++i)
        plain->base[i] = uint8(image[size_t(i)]);
    std::vector<uint8> a(size_t(width * height)), b(size_t(width * height));
    ASSERT_TRUE(decode_rle_bitmap(nullptr, &r.header, a.data(), width, height, width, _decode_indices));
    ASSERT_TRUE(decode_rle_bitmap(nullptr, plain.get(), b.data(), width, height, width, _decode_indices));
    EXPECT_EQ(a, b);
}

TEST(RunLengthRows, IndexAlphaWordsAndNeighbourFill)
{
    // 16-bit index-plus-alpha source: nibble 0 opaque, 15 invisible.
    const int16 width = 4, height = 2;
    const std::vector<uint32> image = {0x0005, 0x0F06, 0, 0, 0, 0, 0x0307, 0};
    // The words are non-zero even where they are invisible, so 0x0F06 is stored in a span like any
    // other pixel. Only zero words are left out of the row and filled from a neighbour.
    rle_bitmap r(width, height, _pixel_format_index_alpha, _bitmap_index_alpha, encode_rows(image, width, height, 2, false));
    ASSERT_TRUE(r.prepare());
    std::vector<uint16> out(size_t(width * height), 0xBEEF);
    ASSERT_TRUE(decode_rle_bitmap(nullptr, &r.header, out.data(), width, height, width * 2, _decode_index_alpha));
    // Opaque pixels keep index | alpha << 8; a transparent pixel takes the index of the
    // first non-zero neighbour (right, below, left, above, wrapping), alpha 0.
    EXPECT_EQ(out[0], 5 | 255 << 8);
    // The nibble 15 gives alpha 0, but the pixel keeps its own index 6, because it was present in
    // the source.
    EXPECT_EQ(out[1], 6);
    // Alpha is (15 - nibble) * 17, which spreads 0 to 15 over 0 to 255. Nibble 3 gives 12 * 17 =
    // 204.
    EXPECT_EQ(out[6], 7 | (12 * 17) << 8);
    // (2,0): right (3,0) is 0, below (2,1) is 7 -> 7.
    EXPECT_EQ(out[2], 0x0007);
    // (3,0): right wraps to (0,0) = 5.
    EXPECT_EQ(out[3], 0x0005);
    // (0,1): right (1,1) is 0, below wraps to (0,0) = 5.
    EXPECT_EQ(out[4], 0x0005);
    // (1,1): right (2,1) = 7.
    EXPECT_EQ(out[5], 0x0007);
    // (3,1): right wraps to (0,1), filled earlier in the pass with 5.
    EXPECT_EQ(out[7], 0x0005);

    // An all-transparent image stays all zero.
    rle_bitmap clear(width, height, _pixel_format_index, 0, encode_rows(std::vector<uint32>(8, 0), width, height, 1, false));
    ASSERT_TRUE(clear.prepare());
    std::vector<uint16> none(8, 0x1234);
    ASSERT_TRUE(decode_rle_bitmap(nullptr, &clear.header, none.data(), width, height, width * 2, _decode_index_alpha));
    // With no non-zero neighbour anywhere, the fill has no index to take, and the earlier 0x1234
    // must still be overwritten.
    EXPECT_EQ(none, std::vector<uint16>(8, 0));
}

TEST(RunLengthRows, AlphaFromBrightness)
{
    color_table table{};
    table.color_count = 3;
    set_rgb_color(&table.colors[1], 0x1000, 0x8000, 0x2000);
    set_rgb_color(&table.colors[2], 0xFFFF, 0, 0);
    bitmap_pointer b(new_bitmap(2, 1, 2, _pixel_format_index, _bitmap_alpha_from_brightness));
    b->base[0] = 1;
    b->base[1] = 2;
    uint16 out[2];
    // This mode needs the colour table, where the other decoding tests pass null. The alpha is the
    // high byte of the entry's largest component: 0x8000 gives 0x80 for entry 1, and 0xFFFF gives
    // 0xFF for entry 2 although its green and blue are zero.
    ASSERT_TRUE(decode_rle_bitmap(&table, b.get(), out, 2, 1, 4, _decode_index_alpha));
    EXPECT_EQ(out[0], 1 | 0x80 << 8);
    EXPECT_EQ(out[1], 2 | 0xFF << 8);
}

TEST(RunLengthRows, DamagedRowsAreRefused)
{
    // One 8-bit row of a width-8 bitmap, spans given as {first, end}.
    struct damaged {
        const char *what;
        std::vector<int32> words;   // span count, pixel count, spans...
        // The number of bytes appended after the words. In encode_rows the same name means the
        // size of one pixel.
        int32 pixel_bytes;
    };
    // Where a span itself is the subject, the other numbers mostly agree, so that the span is what
    // gets refused. In the first case {6, 9} holds 3 pixels and 3 bytes follow, but column 9 lies
    // past the width of 8. The last case claims 300 spans, 1200 bytes, in a row of 11.
    const damaged cases[] = {
        {"span past the width", {1, 3, 6, 9}, 3},
        {"spans overlapping", {2, 4, 0, 3, 2, 3}, 4},
        {"spans out of order", {2, 2, 5, 6, 1, 2}, 2},
        {"span ending before it starts", {1, 0, 4, 3}, 0},
        {"negative first column", {1, 2, -1, 1}, 2},
        {"pixel count not the spans' sum", {1, 5, 0, 3}, 5},
        {"negative span count", {-1, 0}, 0},
        {"row longer than the data", {1, 3, 0, 3}, 1},
        {"span count past the data", {300, 3, 0, 3}, 3},
    };
    for (const damaged &c : cases) {
        std::vector<uint8> bytes;
        for (int32 w : c.words)
            put16(bytes, w);
        bytes.insert(bytes.end(), size_t(c.pixel_bytes), 9);
        rle_bitmap r(8, 1, _pixel_format_index, 0, bytes);
        EXPECT_FALSE(r.prepare()) << c.what;
        // Zero means refused and cannot be mistaken for a size, since even a row without spans
        // takes 4 bytes.
        EXPECT_EQ(run_length_row_size(&r.header, r.data.data(), uint32(r.data.size())), 0) << c.what;
        // Decoding refuses it and writes nothing.
        r.rows[0] = r.data.data();
        std::vector<uint8> out(8, 0x55);
        EXPECT_FALSE(decode_rle_bitmap(nullptr, &r.header, out.data(), 8, 1, 8, _decode_indices)) << c.what;
        EXPECT_EQ(out, std::vector<uint8>(8, 0x55)) << c.what;
    }

    // A second row missing from the data.
    std::vector<uint8> one_row;
    // Two zero words are a complete, valid row without spans. Only the height of 2 makes these 4
    // bytes too few.
    put16(one_row, 0);
    put16(one_row, 0);
    rle_bitmap short_data(8, 2, _pixel_format_index, 0, one_row);
    EXPECT_FALSE(short_data.prepare());
}

TEST(RunLengthRows, DecodingRefusesADestinationTooNarrow)
{
    bitmap_pointer b(new_bitmap(16, 16, 16, _pixel_format_index, 0));
    std::vector<uint8> out(16 * 16);
    // The mode decides how many bytes a destination row needs: 16 pixels take 16 bytes as indices
    // and 32 as index and alpha words. So a stride of 15 is refused for the first, and 16 for the
    // second.
    EXPECT_TRUE(decode_rle_bitmap(nullptr, b.get(), out.data(), 16, 16, 16, _decode_indices));
    EXPECT_FALSE(decode_rle_bitmap(nullptr, b.get(), out.data(), 16, 16, 15, _decode_indices));
    EXPECT_FALSE(decode_rle_bitmap(nullptr, b.get(), out.data(), 16, 16, 16, _decode_index_alpha));
    // 16-bit words read from 8-bit pixels would run past them.
    b->flags |= _bitmap_index_alpha;
    EXPECT_FALSE(decode_rle_bitmap(nullptr, b.get(), out.data(), 16, 16, 16, _decode_indices));
}

TEST(Colors, FindClosestColor)
{
    color_table table{};
    // An empty table has no closest entry, and callers get NONE instead of index 0.
    EXPECT_EQ(find_closest_color(&table, &table.colors[0]), NONE);
    table.color_count = 4;
    set_rgb_color(&table.colors[0], 0, 0, 0);
    set_rgb_color(&table.colors[1], 0x8000, 0, 0);
    set_rgb_color(&table.colors[2], 0, 0, 0x8000);
    set_rgb_color(&table.colors[3], 0, 0, 0x8000);
    rgb_color c;
    set_rgb_color(&c, 0x7000, 0x0100, 0);
    EXPECT_EQ(find_closest_color(&table, &c), 1);
    // Equally distant entries: the lower index wins.
    set_rgb_color(&c, 0, 0, 0x7000);
    EXPECT_EQ(find_closest_color(&table, &c), 2);
    // Green weighs more than red, red more than blue.
    table.color_count = 3;
    set_rgb_color(&table.colors[0], 0x1000, 0, 0);
    set_rgb_color(&table.colors[1], 0, 0x1000, 0);
    set_rgb_color(&table.colors[2], 0, 0, 0x1000);
    set_rgb_color(&c, 0, 0, 0);
    // Each entry differs from black by 0x1000 in one channel, so unweighted distances would tie
    // and the lower index 0 would win. The answer is 2 because blue counts least.
    EXPECT_EQ(find_closest_color(&table, &c), 2);
    // A count beyond 256 (damaged data) reads only the table's entries.
    table.color_count = 100000;
    EXPECT_GE(find_closest_color(&table, &c), 0);
    // 256 entries of 8 bytes make 2048, and 32 bytes come before them.
    EXPECT_EQ(color_table_size(256), 2080);
}

TEST(Colors, HsvConversions)
{
    struct conversion {
        uint16 r, g, b, hue, saturation, value;
    };
    // The result reuses rgb_color: red holds the hue, green the saturation and blue the value. The
    // hue circle spans 16 bits, so green lies a third of the way round at 21845 and blue at 43690.
    // Greys and black have no hue, and both hue and saturation are set to 0 for them.
    const conversion cases[] = {
        {65535, 0, 0, 0, 65535, 65535},
        {0, 65535, 0, 21845, 65535, 65535},
        {0, 0, 65535, 43690, 65535, 65535},
        {32768, 32768, 32768, 0, 0, 32768},
        {0, 0, 0, 0, 0, 0},
    };
    for (const conversion &c : cases) {
        rgb_color rgb, hsv;
        set_rgb_color(&rgb, c.r, c.g, c.b);
        // The flags are not part of the colour and have to come through the conversion unchanged.
        rgb.flags = 0x5;
        rgb_to_hsv(&rgb, &hsv);
        EXPECT_EQ(hsv.red, c.hue);
        EXPECT_EQ(hsv.green, c.saturation);
        EXPECT_EQ(hsv.blue, c.value);
        EXPECT_EQ(hsv.flags, 0x5);
    }
    // Back and forth stays within a few steps of truncation (the hue keeps 16 bits).
    std::mt19937 random(99);
    for (int i = 0; i < 500; ++i) {
        rgb_color rgb, hsv, back;
        set_rgb_color(&rgb, uint16(random()), uint16(random()), uint16(random()));
        // rgb_to_hsv returns its result's address, so the two conversions can be nested.
        hsv_to_rgb(rgb_to_hsv(&rgb, &hsv), &back);
        EXPECT_NEAR(back.red, rgb.red, 8);
        EXPECT_NEAR(back.green, rgb.green, 8);
        EXPECT_NEAR(back.blue, rgb.blue, 8);
    }
}

TEST(Colors, RemapBitmap)
{
    color_table from{}, to{};
    from.color_count = 3;
    set_rgb_color(&from.colors[1], 0xFFFF, 0, 0);
    set_rgb_color(&from.colors[2], 0, 0, 0xFFFF);
    to.color_count = 4;
    set_rgb_color(&to.colors[1], 0, 0, 0xF000);
    set_rgb_color(&to.colors[2], 0, 0, 0);
    set_rgb_color(&to.colors[3], 0xF000, 0, 0);
    bitmap_pointer b(new_bitmap(4, 2, 4, _pixel_format_index, 0));
    const uint8 pixels[8] = {0, 1, 2, 1, 2, 0, 7, 1};
    std::memcpy(b->base, pixels, 8);
    // Each index is replaced by the entry of the new table closest to its old colour: red moves
    // from 1 to 3 and blue from 2 to 1. Index 0 stays 0 although entry 2 is black too, and 7 stays
    // because the old table has only 3 entries.
    remap_bitmap(b.get(), &from, &to);
    const uint8 expected[8] = {0, 3, 1, 3, 1, 0, 7, 3};
    EXPECT_EQ(std::memcmp(b->base, expected, 8), 0);

    // A 16-bit bitmap is left as it is.
    bitmap_pointer wide(new_bitmap(2, 1, 4, _pixel_format_565, 0));
    wide->base[0] = 1;
    remap_bitmap(wide.get(), &from, &to);
    EXPECT_EQ(wide->base[0], 1);
}

TEST(ByteOrder, HeaderAndColorTableDefinitionsCoverTheirRecords)
{
    EXPECT_EQ(byte_swap_definition_size(bitmap_data_definition), 52);
    EXPECT_EQ(byte_swap_definition_size(color_table_definition), 2080);
    if (machine_is_big_endian)
        GTEST_SKIP() << "nothing is converted on a big-endian machine";

    bitmap_data header{};
    header.width = 0x0102;
    header.pixel_format = 0x0304;
    header.owner_collection = 0x0506;   // run time: not converted
    // This field is not converted either, as the last check on the header shows.
    header.texture_word = 0x0708090A;
    byte_swap_bitmap_header(&header);
    EXPECT_EQ(header.width, 0x0201);
    EXPECT_EQ(header.pixel_format, 0x0403);
    EXPECT_EQ(header.owner_collection, 0x0506);
    EXPECT_EQ(header.texture_word, 0x0708090Au);

    color_table table{};
    table.color_count = 0x01000000;
    table.colors[255].flags = 0x0100;
    byte_swap_color_table(&table);
    EXPECT_EQ(table.color_count, 1);
    // The last entry is converted although the count is only 1: the swap covers the whole
    // fixed-size record, not just the entries in use.
    EXPECT_EQ(table.colors[255].flags, 1);
}

// Swapping keeps each run-length row's address as it checks the row, and the bitmap is
// then prepared without walking its rows again: the rows, the spans and the pixels are
// what the walk after the swap finds, for 8- and 16-bit rows; a row whose pixels run
// past the data is refused; unpadded 16-bit plain rows convert whole.
TEST(ByteOrder, SwappedRowsKeepTheirAddressesForThePreparation)
{
    if (machine_is_big_endian)
        GTEST_SKIP() << "nothing is converted on a big-endian machine";
    const struct {
        int16 format;
        std::vector<uint8> stored;   // two big-endian rows, four pixels wide
        size_t second_row;
    } cases[] = {
        {_pixel_format_index, {0, 1, 0, 2, 0, 0, 0, 2, 5, 6, 0, 2, 0, 3, 0, 0, 0, 1, 0, 2, 0, 4, 7, 8, 9}, 10},
        {_pixel_format_565, {0, 1, 0, 2, 0, 1, 0, 3, 0x12, 0x34, 0xAB, 0xCD, 0, 1, 0, 1, 0, 0, 0, 1, 0x56, 0x78}, 12},
    };
    for (const auto &c : cases) {
        // Each bitmap gets its own copy of the stored bytes, because swapping works in place and a
        // second swap would undo the first.
        rle_bitmap kept(4, 2, c.format, 0, c.stored), walked(4, 2, c.format, 0, c.stored);
        for (rle_bitmap *r : {&kept, &walked}) {
            r->header.base = r->data.data();
            r->header.data_size = uint32(r->data.size());
        }
        // Passing the row array makes the swap record each row's address while it checks the row,
        // and prepare_swapped_bitmap then relies on those addresses. The other bitmap swaps
        // without the array, so its prepare has to find the rows by walking them.
        ASSERT_TRUE(byte_swap_bitmap_pixels(&kept.header, kept.rows.data())) << "format " << c.format;
        ASSERT_TRUE(prepare_swapped_bitmap(&kept.header, kept.rows.data()));
        ASSERT_TRUE(byte_swap_bitmap_pixels(&walked.header));
        ASSERT_TRUE(walked.prepare());
        EXPECT_EQ(kept.data, walked.data);
        EXPECT_EQ(kept.rows[0], kept.data.data());
        EXPECT_EQ(kept.rows[1], kept.data.data() + c.second_row);
        EXPECT_EQ(kept.header.row_addresses, kept.rows.data());
        EXPECT_EQ(kept.header.log2_width, walked.header.log2_width);
        EXPECT_EQ(kept.header.texture_word, walked.header.texture_word);
        int16 spans;
        std::memcpy(&spans, kept.rows[1], 2);
        // The second row has two spans in the 8-bit case and one in the 16-bit case. Reading the
        // count as a native word also shows that the row was converted.
        EXPECT_EQ(spans, 1 + (c.format == _pixel_format_index));
    }
    // The row needs 4 + 4 + 2 * 2 = 12 bytes, and the data stop after 11.
    std::vector<uint8> short_pixels = {0, 1, 0, 2, 0, 1, 0, 3, 0x12, 0x34, 0xAB};
    rle_bitmap bad(4, 1, _pixel_format_565, 0, short_pixels);
    bad.header.base = bad.data.data();
    bad.header.data_size = uint32(bad.data.size());
    EXPECT_FALSE(byte_swap_bitmap_pixels(&bad.header, bad.rows.data()));

    bitmap_pointer plain(new_bitmap(2, 2, 4, _pixel_format_565, 0));
    const uint8 rows[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    std::memcpy(plain->base, rows, 8);
    ASSERT_TRUE(byte_swap_bitmap_pixels(plain.get()));
    EXPECT_EQ(*reinterpret_cast<uint16 *>(bitmap_pixel_address(plain.get(), 0, 0)), 0x1234);
    EXPECT_EQ(*reinterpret_cast<uint16 *>(bitmap_pixel_address(plain.get(), 1, 1)), 0xDEF0);
}

TEST(ByteOrder, RunLengthPixelsFromStoredRows)
{
    if (machine_is_big_endian)
        GTEST_SKIP() << "nothing is converted on a big-endian machine";
    // One stored (big-endian) row: 1 span {1, 3}, 2 pixels 0x1234 0xABCD.
    std::vector<uint8> stored = {0, 1, 0, 2, 0, 1, 0, 3, 0x12, 0x34, 0xAB, 0xCD};
    rle_bitmap r(4, 1, _pixel_format_565, 0, stored);
    r.header.base = r.data.data();
    r.header.data_size = uint32(r.data.size());
    ASSERT_TRUE(byte_swap_bitmap_pixels(&r.header));
    ASSERT_TRUE(r.prepare());
    uint16 pixels[2];
    // The pixels start at byte 8, after the two counts and the one span. The row has to be swapped
    // word by word for them to read as 0x1234 and 0xABCD here.
    std::memcpy(pixels, r.data.data() + 8, 4);
    EXPECT_EQ(pixels[0], 0x1234);
    EXPECT_EQ(pixels[1], 0xABCD);

    // A stored row whose span count runs past the data is refused.
    std::vector<uint8> damaged = {0x7F, 0, 0, 2, 0, 1, 0, 3};
    rle_bitmap bad(4, 1, _pixel_format_565, 0, damaged);
    bad.header.base = bad.data.data();
    bad.header.data_size = uint32(bad.data.size());
    // The stored count 0x7F00 asks for 32512 spans of 4 bytes each, while the data hold 8 bytes in
    // all.
    EXPECT_FALSE(byte_swap_bitmap_pixels(&bad.header));

    // Plain 16-bit rows convert width pixels per row; 32-bit pixels stay.
    bitmap_pointer plain(new_bitmap(2, 2, 6, _pixel_format_1555, 0));
    // Two pixels fill 4 of the 6 bytes in a row, so the second row starts at byte 6 and pixel (1,
    // 1) at byte 8. A conversion has to step by the stride from row to row.
    const uint8 rows[12] = {0x12, 0x34, 0x56, 0x78, 0xEE, 0xEE, 0x9A, 0xBC, 0xDE, 0xF0, 0xEE, 0xEE};
    std::memcpy(plain->base, rows, 12);
    ASSERT_TRUE(byte_swap_bitmap_pixels(plain.get()));
    EXPECT_EQ(*reinterpret_cast<uint16 *>(bitmap_pixel_address(plain.get(), 1, 1)), 0xDEF0);
    EXPECT_EQ(plain->base[4], 0xEE);
    bitmap_pointer deep(new_bitmap(1, 1, 4, _pixel_format_8888, 0));
    deep->base[0] = 1;
    ASSERT_TRUE(byte_swap_bitmap_pixels(deep.get()));
    EXPECT_EQ(deep->base[0], 1);
}
