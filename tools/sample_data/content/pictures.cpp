// The start-up pictures of the sample data: "splash.bmp" (the game's name on a banner
// over a dusk), "trailer.bmp" and "icon.bmp" (uncompressed 24-bit Windows BMP), drawn
// with the game's own 2-D primitives into 32-bit bitmaps. A picture is written again only when its bytes
// change.
#include "sample_data/content/text.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/graphics.h"

#include "cseries/machine.h"
#include "graphics/drawing.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace sample_data {

namespace {

using namespace vask;

// Lets a colour be written inside an expression. Channels are 16 bits wide, so full intensity is
// 0xFFFF, not 0xFF.
rgb_color color(uint16 red, uint16 green, uint16 blue)
{
    rgb_color c;
    set_rgb_color(&c, red, green, blue);
    return c;
}

// A vertical ramp between two colours over the whole bitmap.
void draw_ramp(bitmap_data *bitmap, rgb_color top, rgb_color bottom)
{
    for (int16 y = 0; y < bitmap->height; ++y) {
        // The row's position as a fraction of 65535, so that the last row gets exactly the bottom
        // colour; a bitmap one row high would otherwise divide by zero. In 480 rows, row 240 gives
        // 240 * 65535 / 479 = 32835.
        const int32 t = bitmap->height > 1 ? y * 65535 / (bitmap->height - 1) : 0;
        // The 64-bit product is needed because a difference of up to 65535 times 65535 overflows
        // 32 bits. The signed difference also lets a channel fall: from 0x0800 to 0xC000 at 32835
        // it is 2048 + 23600 = 25648.
        auto mix = [t](uint16 a, uint16 b) { return uint16(a + (int64(b) - int64(a)) * t / 65535); };
        const rgb_color c = color(mix(top.red, bottom.red), mix(top.green, bottom.green), mix(top.blue, bottom.blue));
        screen_rectangle row;
        set_rectangle(&row, 0, y, bitmap->width, int16(y + 1));
        draw_rectangle(bitmap, &c, &row, nullptr, 0, nullptr);
    }
}

// A disc as a 32-sided polygon.
void draw_disc(bitmap_data *bitmap, int16 cx, int16 cy, int16 radius, rgb_color c)
{
    point2d points[32];
    for (int i = 0; i < 32; ++i) {
        const double a = i * 2.0 * 3.14159265358979 / 32.0;
        // Rounding to the nearest pixel keeps the outline even, where truncation would pull points
        // towards the centre. For radius 90, point 4 lies at 45 degrees, and 63.6 becomes 64 both
        // ways.
        set_point2d(&points[i], int16(cx + std::lround(radius * std::cos(a))),
                    int16(cy + std::lround(radius * std::sin(a))));
    }
    draw_polygon(bitmap, &c, nullptr, 0, nullptr, points, 32);
}

// Peaks are a step apart but two steps wide, so neighbours overlap and leave no gap at the bottom.
// Starting one step left of the bitmap covers its left edge too. Both step and height must be
// positive: a zero step never ends the loop, and a zero height divides by zero.
void draw_ridge(bitmap_data *bitmap, int16 base, int16 height, int16 step, int32 seed, rgb_color c)
{
    // A row of peaks, each a triangle standing on the bottom edge.
    uint32 r = uint32(seed);
    for (int16 x = int16(-step); x < bitmap->width + step; x = int16(x + step)) {
        r = r * 1664525u + 1013904223u;
        // The high half of the generator's state is used, as its low bits repeat quickly. A peak
        // lies between height / 2 and height * 3 / 2 - 1 above the base: with base 360, height 90
        // and seed 7, the first is 360 - 45 - 78 = 237.
        const int16 peak = int16(base - height / 2 - int16((r >> 16) % uint32(height)));
        const point2d points[3] = {{x, bitmap->height}, {int16(x + step), peak}, {int16(x + 2 * step), bitmap->height}};
        draw_polygon(bitmap, &c, nullptr, 0, nullptr, points, 3);
    }
}

// Text over a plain colour: each covered pixel the ink blended over the ground by its
// coverage.
void draw_text_over(bitmap_data *bitmap, const text_mask &text, int16 left, int16 top, rgb_color ink, rgb_color ground)
{
    // The bitmap is never read back, so ground has to be the colour already painted under the
    // text, or the letters' soft edges show a fringe. Pixels without coverage are left alone.
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x) {
            const int cover = text.at(x, y);
            if (!cover)
                continue;
            auto mix = [cover](uint16 a, uint16 b) { return uint16(b + (int32(a) - int32(b)) * cover / 255); };
            const rgb_color c = color(mix(ink.red, ground.red), mix(ink.green, ground.green), mix(ink.blue, ground.blue));
            screen_rectangle dot;
            set_rectangle(&dot, int16(left + x), int16(top + y), int16(left + x + 1), int16(top + y + 1));
            draw_rectangle(bitmap, &c, &dot, nullptr, 0, nullptr);
        }
}

bool write_picture(const context &c, const char *name, int16 width, int16 height, bool (*paint)(bitmap_data *))
{
    // The row length is passed as an int16, which limits the width to 8191 pixels. This function
    // owns the bitmap and frees it on both paths below.
    bitmap_data *bitmap = new_bitmap(width, height, int16(width * 4), _pixel_format_8888, 0);
    if (!bitmap) {
        std::fprintf(stderr, "pictures: couldn't allocate %s\n", name);
        return false;
    }
    if (!paint(bitmap)) {
        free_memory(bitmap);
        return false;
    }
    // The file's bytes are made before the bitmap is freed; the write needs only them.
    const std::vector<uint8> bytes = bmp_file_bytes(bitmap);
    free_memory(bitmap);
    return write_file_if_changed(c.data_folder + "/" + name, bytes);
}

bool paint_splash(bitmap_data *b)
{
    // Painted from back to front: the ramp fills every pixel, then the ridges cover the lower part
    // of the disc, the nearer and darker one last.
    draw_ramp(b, color(0x0800, 0x1000, 0x3000), color(0xC000, 0x6000, 0x3000));
    draw_disc(b, 430, 300, 90, color(0xFFFF, 0xD000, 0x6000));
    draw_ridge(b, 360, 90, 80, 7, color(0x3000, 0x2000, 0x3800));
    draw_ridge(b, 420, 60, 56, 11, color(0x1400, 0x1000, 0x1800));
    screen_rectangle frame;
    set_rectangle(&frame, 8, 8, int16(b->width - 8), int16(b->height - 8));
    const rgb_color gold = color(0xE000, 0xB000, 0x4000);
    frame_rectangle(b, &gold, &frame, nullptr, 0, nullptr);
    inset_rectangle(&frame, 4, 4);
    frame_rectangle(b, &gold, &frame, nullptr, 0, nullptr);
    // A banner across the top third with the game's name.
    text_mask title, subtitle;
    // Both texts are made before the banner is drawn, because its height depends on theirs. A font
    // that can't be rasterised fails the whole picture.
    if (!rasterise_text("DejaVuSerif-Bold.ttf", 44, "VASK II", &title) ||
        !rasterise_text("DejaVuSerif-Bold.ttf", 20, "Duskmoren", &subtitle))
        return false;
    screen_rectangle banner;
    // The 16 spare rows are 6 above the title, 4 between the texts and 6 below the subtitle.
    set_rectangle(&banner, 120, 74, int16(b->width - 120), int16(74 + 16 + title.height + subtitle.height));
    const rgb_color dark = color(0x1000, 0x0800, 0x1800);
    draw_rectangle(b, &dark, &banner, nullptr, 0, nullptr);
    frame_rectangle(b, &gold, &banner, nullptr, 0, nullptr);
    draw_text_over(b, title, int16((b->width - title.width) / 2), 80, gold, dark);
    draw_text_over(b, subtitle, int16((b->width - subtitle.width) / 2), int16(80 + title.height + 4),
                   color(0xC000, 0xC000, 0xB000), dark);
    return true;
}

bool paint_trailer(bitmap_data *b)
{
    draw_ramp(b, color(0x0000, 0x0000, 0x0000), color(0x2000, 0x0800, 0x3000));
    // The multipliers scatter the twelve dots the same way in each run, with the remainders
    // keeping centres within 40 to 599 across and 30 to 229 down. Dot 4 lands at 40 + 44 = 84, 30
    // + 188 = 218.
    for (int16 i = 0; i < 12; ++i)
        draw_disc(b, int16(40 + (i * 151) % 560), int16(30 + (i * 97) % 200), 3, color(0xFFFF, 0xFFFF, 0xE000));
    draw_disc(b, 320, 250, 60, color(0x9000, 0x9000, 0xA000));
    draw_ridge(b, 430, 70, 64, 23, color(0x0800, 0x0400, 0x1000));
    return true;
}

bool paint_icon(bitmap_data *b)
{
    draw_ramp(b, color(0x2000, 0x3000, 0x8000), color(0x0800, 0x1000, 0x3000));
    draw_disc(b, 20, 12, 7, color(0xFFFF, 0xD000, 0x6000));
    // Drawn after the disc, so the slope hides its lower left part.
    const point2d peak[3] = {{0, 32}, {14, 10}, {30, 32}};
    const rgb_color rock = color(0x3000, 0x2800, 0x3800);
    draw_polygon(b, &rock, nullptr, 0, nullptr, peak, 3);
    return true;
}

} // namespace

bool write_pictures(context &c)
{
    // Stops at the first picture that fails; those written before it stay on disk.
    return write_picture(c, "splash.bmp", 640, 480, paint_splash) &&
           write_picture(c, "trailer.bmp", 640, 480, paint_trailer) &&
           write_picture(c, "icon.bmp", 32, 32, paint_icon);
}

} // namespace sample_data
