// draw_bitmap against a reference computed pixel by pixel, for every destination
// depth and source kind, placed across the edges, clipped and at half size.
#include "graphics/bitmap_blits.h"

#include "shapes_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vask;
using namespace shapes_test;

namespace {

uint32 blend_reference(int16 format, uint32 d, uint32 s, int level)
{
    // The level is the share of the old pixel in fifteenths, and adding 7 rounds to nearest. With
    // level 8, old 31 and new 0 this is (248 + 7) / 15 = 17.
    auto mix = [level](uint32 dc, uint32 sc) { return (uint32(level) * (dc & 31) + (15 - uint32(level)) * (sc & 31) + 7) / 15; };
    switch (format) {
    case _pixel_format_1555:
        return (mix(d >> 10, s >> 10) << 10) | (mix(d >> 5, s >> 5) << 5) | mix(d, s);
    case _pixel_format_565:
        // Green is blended in its top five bits, from bit 6 up, so bit 5 of the result is always
        // zero.
        return (mix(d >> 11, s >> 11) << 11) | (mix(d >> 6, s >> 6) << 6) | mix(d, s);
    default:
        // Just the top five bits of each channel take part; the low three come out as zero and the
        // top byte as 0xFF.
        return 0xFF000000u | (mix(d >> 19, s >> 19) << 19) | (mix(d >> 11, s >> 11) << 11) | (mix(d >> 3, s >> 3) << 3);
    }
}

// A source: its pixel values and which pixels run-length rows leave out.
struct source_case {
    const char *name;
    int16 format;
    uint16 flags;
    // Zero draws opaque. For plain sources the top four bits give the old pixel's share: 20000 >>
    // 12 = 4 fifteenths.
    uint16 translucency;
};

uint32 source_value(int16 format, uint16, int x, int y)
{
    // The value depends on nothing but format and position, so the same function can fill the
    // source and later tell the reference what each pixel held.
    const uint32 seed = uint32(x * 7919 + y * 104729 + 13);
    const uint32 h = seed * 2654435761u;
    // In row 0 this clears columns 0, 5 and 10. Other positions may hash to zero as well, so the
    // tests look at the value and not at the position.
    if ((x + 2 * y) % 5 == 0)
        return 0;   // transparent index, left out of run-length spans
    switch (format) {
    case _pixel_format_index: return (h >> 8) & 0xFF;
    // The index sits in the low byte and the alpha level in bits 8 to 11.
    case _pixel_format_index_alpha: return ((h >> 8) & 0xFF) | (((h >> 20) % 16) << 8);
    case _pixel_format_8888: return h & 0x00FFFFFF;
    default: return (h >> 7) & (format == _pixel_format_1555 ? 0x7FFF : 0xFFFF);
    }
}

uint32 reference_pixel(const source_case &c, int16 destination_format, const uint32 *shades, uint32 old, uint32 v,
                       uint16 translucency)
{
    const bool alpha = (c.flags & _bitmap_alpha_sprite) != 0;
    if (alpha) {
        const uint32 color = shades[v & 0xFF];
        // The translucency sets a lower limit for the level: 40000 >> 4 = 0x9C4, so levels under 9
        // are raised to 9 and a pixel with 12 keeps 12. The colour index is taken from v, before
        // this step.
        const uint32 u = std::max<uint32>(v, translucency >> 4);
        const int level = int((u >> 8) & 15);
        // Level 0 stores the colour as it is. Sending it through the blend would cut a 32-bit
        // colour to five bits per channel.
        return level == 0 ? color : blend_reference(destination_format, old, color, level);
    }
    const bool skip_zero = (c.flags & _bitmap_transparent_index_zero) != 0;
    // Tested before the source format, so a translucent source of any format is read as indices
    // from its low byte.
    if (translucency) {
        const uint32 index = v & 0xFF;
        if (skip_zero && index == 0)
            return old;
        return blend_reference(destination_format, old, shades[index], translucency >> 12);
    }
    const int16 sf = c.format;
    if (sf == _pixel_format_index)
        return skip_zero && v == 0 ? old : shades[v];
    const bool thirty_two = destination_format == _pixel_format_8888;
    if (sf == _pixel_format_8888) {
        if (thirty_two)
            return v;
        // Keeps the top five bits of each 8-bit channel. In 5-6-5 the sixth green bit stays zero.
        return destination_format == _pixel_format_1555
                   ? ((v >> 9) & 0x7C00) | ((v >> 6) & 0x3E0) | ((v >> 3) & 0x1F)
                   : ((v >> 8) & 0xF800) | ((v >> 5) & 0x7C0) | ((v >> 3) & 0x1F);
    }
    if (thirty_two)
        return sf == _pixel_format_565
                   ? 0xFF000000u | ((v & 0xF800) << 8) | ((v & 0x7C0) << 5) | ((v & 0x1F) << 3)
                   : 0xFF000000u | ((v & 0x7C00) << 9) | ((v & 0x3E0) << 6) | ((v & 0x1F) << 3);
    // Green's lowest bit is repeated to fill the sixth bit: 0x0020 becomes 0x0060. The way back,
    // below, drops that extra bit again.
    if (sf == _pixel_format_1555 && destination_format == _pixel_format_565)
        return (v & 0x3F) | ((v & 0x7FE0) << 1);
    if (sf == _pixel_format_565 && destination_format == _pixel_format_1555)
        return (v & 0x1F) | ((v >> 1) & 0x7FE0);
    return v;
}

// Builds the source through the stored format and the collection's preparation,
// so that run-length rows are the ones collections hold.
bitmap_pointer prepared_source(const source_case &c, int16 w, int16 h, std::vector<uint8> &storage)
{
    // Just the flags that shape the stored rows are passed here; the transparent-index flag
    // affects drawing alone and is added once the rows are prepared.
    built_bitmap b = pattern_bitmap("source", w, h, [&](int x, int y) { return source_value(c.format, c.flags, x, y); },
                                    uint16(c.flags & (_bitmap_run_length_encoded | _bitmap_alpha_sprite)), c.format);
    // The caller supplies the storage because the finished header points into it. It must outlive
    // the returned bitmap and must not be resized.
    storage = bitmap_bytes(b);
    // One allocation holds the header and, right behind it, a pointer for each row, which
    // prepare_bitmap receives to fill.
    bitmap_pointer header(static_cast<bitmap_data *>(allocate_memory(sizeof(bitmap_data) + sizeof(uint8 *) * h)));
    std::memset(header.get(), 0, sizeof(bitmap_data));
    std::memcpy(header.get(), storage.data(), bitmap_stored_header_size);
    byte_swap_bitmap_header(header.get());
    // Read after the header has been swapped, because the size depends on the flags in native byte
    // order.
    const int32 size = bitmap_header_size(h, header->flags);
    header->base = storage.data() + size;
    header->data_size = uint32(storage.size()) - uint32(size);
    // The pixels are swapped before the rows are prepared. EXPECT is used since a function that
    // returns a value cannot contain an ASSERT.
    EXPECT_TRUE(byte_swap_bitmap_pixels(header.get()));
    uint8 **rows = reinterpret_cast<uint8 **>(header.get() + 1);
    EXPECT_TRUE(prepare_bitmap(header.get(), header->base, header->data_size, rows));
    header->flags |= uint16(c.flags & _bitmap_transparent_index_zero);
    return header;
}

} // namespace

TEST(DrawBitmap, EveryDepthAndSourceKindAgainstAReference)
{
    const source_case sources[] = {
        {"8-bit", _pixel_format_index, 0, 0},
        {"8-bit, index 0 transparent", _pixel_format_index, _bitmap_transparent_index_zero, 0},
        {"8-bit run-length", _pixel_format_index, _bitmap_run_length_encoded, 0},
        {"16-bit 1-5-5-5", _pixel_format_1555, 0, 0},
        {"16-bit 5-6-5", _pixel_format_565, 0, 0},
        {"32-bit", _pixel_format_8888, 0, 0},
        {"alpha sprite", _pixel_format_index_alpha, _bitmap_alpha_sprite, 0},
        {"alpha sprite, translucent", _pixel_format_index_alpha, _bitmap_alpha_sprite, 40000},
        {"alpha sprite run-length", _pixel_format_index_alpha, _bitmap_alpha_sprite | _bitmap_run_length_encoded, 0},
        {"8-bit translucent", _pixel_format_index, _bitmap_transparent_index_zero, 20000},
        {"8-bit run-length translucent", _pixel_format_index, _bitmap_run_length_encoded, 33000},
        {"16-bit read as indices, translucent", _pixel_format_565, 0, 50000},
    };
    const int16 destination_formats[] = {_pixel_format_1555, _pixel_format_565, _pixel_format_8888};
    // For a source of 13 x 9 on 30 x 20 these are fully inside, across the top left corner, across
    // the bottom right corner, and wholly off the left side, where nothing may change.
    const point2d points[] = {{5, 4}, {-3, -2}, {22, 15}, {-20, 3}};
    // The order is top, left, bottom, right. The first entry is a placeholder: the loop passes no
    // clip at all for k = 0.
    const screen_rectangle clips[] = {{0, 0, 0, 0}, {3, 2, 14, 25}};
    const std::vector<uint8> blend = average_transparency_table();

    // Twelve sources, three formats, two sizes, four points and two clip settings make 576 draws,
    // each compared over the whole destination so that stray writes are seen too.
    for (const source_case &c : sources) {
        std::vector<uint8> storage;
        const bitmap_pointer source = prepared_source(c, 13, 9, storage);
        for (int16 format : destination_formats) {
            std::vector<uint32> shades(256);
            for (int i = 0; i < 256; ++i)
                shades[size_t(i)] = format == _pixel_format_8888 ? uint32(i * 0x010305u + 0x0A0000u) : uint32(i * 97 + 5) & 0x7FFF;
            std::vector<uint16> shades16(shades.begin(), shades.end());
            // The shading table's entries have the size of a destination pixel, so 32-bit
            // destinations get the wide table and 16-bit ones the narrow copy.
            const void *table = format == _pixel_format_8888 ? static_cast<const void *>(shades.data()) : shades16.data();
            for (bool half : {false, true}) {
                for (const point2d &point : points) {
                    for (int k = 0; k < 2; ++k) {
                        const screen_rectangle *clip = k ? &clips[1] : nullptr;
                        bitmap_pointer destination = make_bitmap(format, 30, 20, half ? _bitmap_half_size : 0);
                        for (int y = 0; y < 20; ++y)
                            for (int x = 0; x < 30; ++x) {
                                // The old contents are shading colours that vary with position, so
                                // a blend with the wrong old pixel gives a visible difference.
                                const size_t i = size_t((x * 3 + y * 11) % 256);
                                uint8 *p = bitmap_pixel_address(destination.get(), int16(x), int16(y));
                                if (format == _pixel_format_8888)
                                    std::memcpy(p, &shades[i], 4);
                                else
                                    std::memcpy(p, &shades16[i], 2);
                            }
                        // Taken before drawing, because both blending and untouched pixels need
                        // the old value.
                        std::vector<uint32> before;
                        for (int y = 0; y < 20; ++y)
                            for (int x = 0; x < 30; ++x)
                                before.push_back(pixel_at(destination.get(), x, y));

                        draw_bitmap(destination.get(), point, source.get(), clip, table, c.translucency, blend.data());

                        // At half size the reference takes every second source pixel in both
                        // directions, and the drawn area shrinks to 13 / 2 = 6 columns by 9 / 2 =
                        // 4 rows.
                        const int step = half ? 2 : 1;
                        for (int y = 0; y < 20; ++y) {
                            for (int x = 0; x < 30; ++x) {
                                const uint32 old = before[size_t(y * 30 + x)];
                                uint32 expected = old;
                                const int sx = (x - point.x) * step, sy = (y - point.y) * step;
                                const bool inside = x >= point.x && y >= point.y && x - point.x < 13 / step &&
                                                    y - point.y < 9 / step;
                                // Left and top belong to the clip, right and bottom do not.
                                const bool clipped = clip && !(x >= clip->left && x < clip->right &&
                                                               y >= clip->top && y < clip->bottom);
                                if (inside && !clipped) {
                                    const uint32 v = source_value(c.format, c.flags, sx, sy);
                                    // Run-length rows store no zero pixels, so the old value stays
                                    // even when the flag for a transparent index is not set.
                                    const bool left_out = (c.flags & _bitmap_run_length_encoded) && v == 0;
                                    if (!left_out)
                                        expected = reference_pixel(c, format, shades.data(), old, v, c.translucency);
                                }
                                if (format != _pixel_format_8888)
                                    expected &= 0xFFFF;
                                ASSERT_EQ(pixel_at(destination.get(), x, y), expected)
                                    << c.name << ", format " << format << (half ? ", half size" : "") << ", at ("
                                    << point.x << ", " << point.y << ")" << (clip ? ", clipped" : "")
                                    << ", pixel (" << x << ", " << y << ")";
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(DrawBitmap, RunLengthSpritePlacedAcrossTheLeftEdge)
{
    // Row 0 holds the spans [1, 5), [6, 10) and [11, 12); clipped on the left by
    // more than the first span, the remaining spans keep their own pixels.
    source_case c{"spans", _pixel_format_index, _bitmap_run_length_encoded, 0};
    std::vector<uint8> storage;
    const bitmap_pointer source = prepared_source(c, 12, 1, storage);
    std::vector<uint16> shades(256);
    // Each index maps to itself, so the destination shows directly which source pixel was drawn.
    for (int i = 0; i < 256; ++i)
        shades[size_t(i)] = uint16(i);
    bitmap_pointer destination = make_bitmap(_pixel_format_565, 10, 1);
    fill_bitmap(destination.get(), 7);
    // At -6 the first visible column is source column 6, the start of the second span. Advancing
    // wrongly through the skipped span would shift every pixel after it.
    draw_bitmap(destination.get(), point2d{-6, 0}, source.get(), nullptr, shades.data(), 0, nullptr);
    for (int x = 0; x < 10; ++x) {
        const int sx = x + 6;
        // Source column 10 is a gap, so destination column 4 keeps the 7, as do columns 6 to 9
        // beyond the sprite's end.
        const uint32 v = sx < 12 ? source_value(_pixel_format_index, _bitmap_run_length_encoded, sx, 0) : 0;
        EXPECT_EQ(pixel_at(destination.get(), x, 0), v ? v : 7u) << x;
    }
}

TEST(DrawBitmap, NothingForUndrawableBitmaps)
{
    std::vector<uint16> shades(256, 0x1234);
    bitmap_pointer source = make_bitmap(_pixel_format_index, 4, 4, _bitmap_not_drawable);
    fill_bitmap(source.get(), 9);
    bitmap_pointer destination = make_bitmap(_pixel_format_1555, 8, 8);
    draw_bitmap(destination.get(), point2d{0, 0}, source.get(), nullptr, shades.data(), 0, nullptr);
    EXPECT_EQ(pixel_at(destination.get(), 1, 1), 0u);
    // 8-bit destinations are not drawn into.
    source->flags = 0;
    // With the flag cleared the source can be drawn, which leaves the destination's format as the
    // reason for the pixel to stay 0.
    bitmap_pointer indices = make_bitmap(_pixel_format_index, 8, 8);
    draw_bitmap(indices.get(), point2d{0, 0}, source.get(), nullptr, shades.data(), 0, nullptr);
    EXPECT_EQ(pixel_at(indices.get(), 1, 1), 0u);
}

TEST(MirrorBitmap, ReversesRows)
{
    // An odd width includes a middle pixel that must stay where it is, and using row 1 makes the
    // row addressing count.
    bitmap_pointer b = make_bitmap(_pixel_format_565, 5, 2);
    for (int x = 0; x < 5; ++x) {
        const uint16 v = uint16(x + 1);
        std::memcpy(bitmap_pixel_address(b.get(), int16(x), 1), &v, 2);
    }
    mirror_bitmap_horizontally(b.get());
    // The values 1 to 5 come back as 5 to 1 with each 16-bit pixel whole; reversing single bytes
    // would turn 0x0001 into 0x0100.
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(pixel_at(b.get(), x, 1), uint32(5 - x));
}
