// Transparency and shading tables: the pixel arithmetic behind every table the
// collections keep. The collections module calls these through its shapes hooks,
// filled at start-up (register_shading_table_builders); nothing here is called
// per frame.
#include "render/shading_tables.h"

#include "graphics/screen.h"

#include "graphics/shapes.h"

namespace vask {

namespace {

// Turns palettes into tables of ready pixels. The two shading builders go through every shade and
// palette entry, widen the colour to these 64-bit channels so that products have room, adjust it,
// then pass it to pack_pixel, which clamps and packs, and store_pixel, which writes it. The
// transparency builder works apart from them, on 5-bit channel values.
// register_shading_table_builders connects all three to the shapes hooks before it asks for the
// transparency tables.
struct channels {
    int64 red, green, blue;
};

channels channels_of(const rgb_color &color)
{
    return {color.red, color.green, color.blue};
}

// (channel x (256 - w) + w x colour channel) >> 8, per channel.
void blend_toward(channels &c, int64 weight, const rgb_color &toward)
{
    // Weight 0 keeps the channel and 256 replaces it. At weight 64, 1000 moved toward 5000 gives
    // (1000 * 192 + 64 * 5000) >> 8 = 2000.
    c.red = (c.red * (256 - weight) + weight * toward.red) >> 8;
    c.green = (c.green * (256 - weight) + weight * toward.green) >> 8;
    c.blue = (c.blue * (256 - weight) + weight * toward.blue) >> 8;
}

// The luminance-weighted tint: the tint colour counts in proportion to the grey of
// the colour as it is now.
void tint_by_luminance(channels &c, int64 amount, const rgb_color &tint)
{
    const int64 grey = (2 * c.red + 3 * c.green + c.blue) / 5;
    // Scales the amount by the grey: amount 128 at grey 32768 gives 64. The colour below still
    // fades by the full amount, so black stays black whatever the tint.
    const int64 w = (amount * grey) >> 16;
    c.red = (c.red * (256 - amount) + w * tint.red) >> 8;
    c.green = (c.green * (256 - amount) + w * tint.green) >> 8;
    c.blue = (c.blue * (256 - amount) + w * tint.blue) >> 8;
}

uint32 limit(int64 channel)
{
    // Amounts outside 0..256 could drive a channel below 0; it stays at 0 then.
    return uint32(pin<int64>(channel, 0, 65535));
}

uint32 pack_pixel(int16 pixel_format, const channels &c, uint32 top_byte)
{
    const uint32 r = limit(c.red), g = limit(c.green), b = limit(c.blue);
    switch (pixel_format) {
    case _pixel_format_1555:
        // Keeps the top five bits of each channel and leaves bit 15 clear; top_byte has no effect
        // in either 16-bit format.
        return ((r >> 1) & 0x7C00) | ((g >> 6) & 0x3E0) | ((b >> 11) & 31);
    case _pixel_format_565:
        return (r & 0xF800) + ((g >> 5) & 0x7E0) + ((b >> 11) & 31);
    default:
        // Any other format gets eight bits a channel. top_byte must arrive already shifted into
        // the highest byte.
        return top_byte + ((r << 8) & 0xFF0000) + (g & 0xFF00) + ((b >> 8) & 0xFF);
    }
}

void store_pixel(void *table, int16 depth, int32 shade, int32 index, uint32 pixel)
{
    // Each shade takes 256 slots even when the palette is shorter, and the slots past its end are
    // not written. Any depth but 16 is stored as 32 bits, so the builders check the depth first.
    if (depth == 16)
        static_cast<uint16 *>(table)[shade * 256 + index] = uint16(pixel);
    else
        static_cast<uint32 *>(table)[shade * 256 + index] = pixel;
}

} // namespace

void build_transparency_table(int16 kind, uint8 *table)
{
    // Any other kind leaves the table as it was.
    if (kind != _transparency_plain_blend && kind != _transparency_source_weighted)
        return;
    for (int32 level = 0; level < 16; ++level) {
        // Level 0 gives the source all the weight and level 15 gives it none.
        const int32 source_weight = 15 - level;
        for (int32 d = 0; d < 32; ++d) {
            for (int32 s = 0; s < 32; ++s) {
                // Adding 7 rounds the division by 15. The second form also scales the source's
                // weight by s / 31, hence 465 = 15 * 31, with 232 to round: s = 0 keeps d at every
                // level, and level 0 with d = 20 and s = 16 gives 8572 / 465 = 18.
                const int32 value = kind == _transparency_plain_blend
                                        ? (level * d + source_weight * s + 7) / 15
                                        : ((465 - s * source_weight) * d + s * s * source_weight + 232) / 465;
                table[level * 1024 + d * 32 + s] = uint8(value);
            }
        }
    }
}

void build_shading_table(int16 depth, int16 pixel_format, int16 shade_count, const color_table *colors,
                         void *destination, int16 tint_kind, int16 tint_amount, const rgb_color *tint_color,
                         int16 second_amount, const rgb_color *second_color)
{
    if ((depth != 16 && depth != 32) || shade_count < 1 || !colors || !destination)
        return;
    const int32 count = color_table_entries(colors);
    const rgb_color none{0, 0, 0, 0};
    const rgb_color &tint = tint_color ? *tint_color : none;
    const rgb_color &second = second_color ? *second_color : none;
    const int64 last = shade_count - 1;
    for (int32 shade = 0; shade < shade_count; ++shade) {
        for (int32 i = 0; i < count; ++i) {
            channels c = channels_of(colors->colors[i]);
            // A single shade makes last 0, so scaling is skipped to avoid dividing by it.
            // Otherwise shade 0 is black and the last shade keeps the full colour.
            if (shade_count > 1) {
                c.red = (c.red * shade + last / 2) / last;
                c.green = (c.green * shade + last / 2) / last;
                c.blue = (c.blue * shade + last / 2) / last;
            }
            // Applied after the shade scaling, so a plain tint colours even the black of shade 0.
            // The second tint then works on the result.
            if (tint_amount != 0) {
                if (tint_kind == _tint_plain)
                    blend_toward(c, tint_amount, tint);
                else if (tint_kind == _tint_by_luminance)
                    tint_by_luminance(c, tint_amount, tint);
            }
            if (second_amount != 0)
                tint_by_luminance(c, second_amount, second);
            store_pixel(destination, depth, shade, i, pack_pixel(pixel_format, c, 0));
        }
    }
}

void build_lit_shading_table(int16 depth, int16 pixel_format, int16 shade_count, const color_table *colors,
                             void *destination, int16 dark_amount, const rgb_color *dark_color, int32 pivot,
                             int16 bright_amount, const rgb_color *bright_color)
{
    if ((depth != 16 && depth != 32) || shade_count < 1 || !colors || !destination)
        return;
    const int32 count = color_table_entries(colors);
    const rgb_color none{0, 0, 0, 0};
    const rgb_color &dark = dark_color ? *dark_color : none;
    const rgb_color &bright = bright_color ? *bright_color : none;
    // The pivot is a fraction of 65536 along the shades: 32768 with 32 shades gives (32768 * 31)
    // >> 16 = shade 15.
    const int64 last = shade_count - 1;
    // A pivot of a whole turn or more would put the pivot shade past the last one.
    const int64 p = pin<int64>((int64(pivot) * last) >> 16, 0, last);
    for (int32 shade = 0; shade < shade_count; ++shade) {
        for (int32 i = 0; i < count; ++i) {
            channels c = channels_of(colors->colors[i]);
            // The pivot shade keeps its colours, also when it is shade 0: no weight
            // is divided by a pivot of 0 then.
            if (shade_count > 1 && shade != p) {
                // The weight grows with distance from the pivot and reaches its full amount at the
                // first and last shades. With dark_amount 256 and p = 15, shade 14 gets 17 and
                // shade 0 gets 256. If p equals last, no shade lies above it, so last - p is never
                // a zero divisor.
                if (shade < p)
                    blend_toward(c, int64(dark_amount) * (p - shade) / p, dark);
                else
                    blend_toward(c, int64(bright_amount) * (shade - p) / (last - p), bright);
            }
            // Sets the top byte of 32-bit pixels to 255, where build_shading_table leaves it 0.
            store_pixel(destination, depth, shade, i, pack_pixel(pixel_format, c, 0xFF000000u));
        }
    }
}

void register_shading_table_builders()
{
    shapes_hooks &hooks = get_shapes_hooks();
    hooks.build_transparency_table = build_transparency_table;
    hooks.build_shading_table = build_shading_table;
    hooks.build_lit_shading_table = build_lit_shading_table;
    // Reads the screen state when called, not at registration, so a later change of format is
    // picked up.
    hooks.screen_format = [](int16 *depth, int16 *pixel_format) {
        const screen_state *screen = get_screen_state();
        *depth = screen->depth;
        *pixel_format = screen->pixel_format;
    };
    // Must follow the assignments above, because the collections module reaches the builder
    // through its hook.
    build_transparency_tables();
}

} // namespace vask
