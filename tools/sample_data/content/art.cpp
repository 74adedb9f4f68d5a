// The shared art kit of the sample data's content (see art.h).
#include "sample_data/content/art.h"

#include "sample_data/content/text.h"

#include <cstring>

namespace sample_data {

using namespace vask;

// Draws palette-indexed pictures from functions of pixel coordinates and gathers them into a
// collection. Painters such as bevel and with_text pick their colours through shade, art turns a
// painter into a bitmap, and art_collection numbers the bitmaps as frames. Sequences refer to
// frames by those numbers, so frames are added first. shade relies on the ramp layout that palette
// fills in, so the two must change together.
std::vector<rgb_color> palette()
{
    struct hue {
        double r, g, b;
    };
    const hue hues[] = {{1, 1, 1}, {0.25, 0.45, 1.0}, {1.0, 0.8, 0.3}, {0.3, 1.0, 0.4}, {1.0, 0.3, 0.25}, {0.2, 0.9, 0.85}};
    std::vector<rgb_color> colors(256);
    for (int i = 1; i < 256; ++i) {
        // Six ramps cover indices 1 to 191, and higher ones repeat grey. Index 70 falls in ramp 2
        // (gold) at 7/32 of its full colour.
        const int ramp_index = i < 192 ? i / 32 : 0;
        const double level = double(i % 32 == 0 && i < 32 ? 1 : (i % 32) + 1) / 32.0;
        const hue &h = hues[ramp_index];
        colors[size_t(i)] = color_of(uint16(65535 * h.r * level), uint16(65535 * h.g * level),
                                     uint16(65535 * h.b * level));
    }
    return colors;
}

uint8 shade(ramp r, int level)
{
    const int clamped = level < 0 ? 0 : level > 31 ? 31 : level;
    // Index 0 is transparent, so grey's level 0 becomes index 1, the same as its level 1.
    // shade(gold, 40) is pinned to 31 and gives 95.
    return uint8(r == grey ? (clamped == 0 ? 1 : clamped) : int(r) + clamped);
}

built_bitmap art(const char *name, int16 w, int16 h, const painter &paint, uint16 flags)
{
    return pattern_bitmap(name, w, h, [&](int x, int y) { return paint(x, y); }, flags);
}

painter bevel(int w, int h, ramp r, int level, bool pressed)
{
    return [=](int x, int y) {
        const bool light = x == 0 || y == 0, dark = x == w - 1 || y == h - 1;
        // Tested before the dark edges, so the top-right and bottom-left corners are light.
        // Pressing swaps the two edge shades, which makes the box look sunken.
        if (light)
            return shade(r, pressed ? level - 8 : level + 8);
        if (dark)
            return shade(r, pressed ? level + 8 : level - 8);
        return shade(r, pressed ? level - 3 : level);
    };
}

int16 art_collection::add_frame(const built_bitmap &b, point2d key)
{
    c.bitmaps.push_back(b);
    built_frame f;
    f.bitmap_index = int16(c.bitmaps.size() - 1);
    f.key_point = key;
    c.frames.push_back(f);
    return int16(c.frames.size() - 1);
}

void art_collection::add_sequence(const char *name, const std::vector<std::vector<int16>> &frames)
{
    built_sequence s;
    s.name = name;
    s.frames_per_view = int16(frames.size());
    s.view_count = int16(frames.empty() ? 1 : frames[0].size());
    // Stored step by step: {{a, b}, {c, d}} becomes a, b, c, d with two views. The view count
    // comes from the first step, so every step needs that many frames.
    for (const auto &step : frames)
        for (int16 f : step)
            s.frames.push_back(f);
    c.sequences.push_back(s);
}

void art_collection::placeholder(const char *name)
{
    const int16 f = add_frame(art(name, 1, 1, [](int, int) { return uint8(0); }));
    add_sequence(name, {{f}});
}

std::vector<std::vector<int16>> nine_pieces(art_collection &a, const char *name, ramp border, ramp fill, int level)
{
    const int b = 6;
    std::vector<int16> frames;
    frames.push_back(a.add_frame(art(name, 16, 16, [=](int x, int y) { return shade(fill, level - ((x + y) % 7 == 0)); })));
    auto corner = [&](bool right, bool bottom) {
        return a.add_frame(art(name, b, b, [=](int x, int y) {
            // dx and dy count outwards from the corner's inner pixel. Only the outermost pixel,
            // with a sum of 10, passes the limit of 9 and stays transparent; the others fade from
            // level 24 to 15.
            const int dx = right ? x : b - 1 - x, dy = bottom ? y : b - 1 - y;
            return dx + dy > 2 * b - 3 ? uint8(0) : shade(border, 24 - (dx + dy));
        }));
    };
    frames.push_back(corner(false, false));
    frames.push_back(corner(true, false));
    frames.push_back(corner(false, true));
    frames.push_back(corner(true, true));
    auto edge = [&](bool horizontal, bool far) {
        return a.add_frame(art(name, horizontal ? 8 : b, horizontal ? b : 8, [=](int x, int y) {
            // d runs from 0 beside the fill to 5 at the outer rim, fading the edge from level 26
            // to 11.
            const int d = horizontal ? (far ? y : b - 1 - y) : (far ? x : b - 1 - x);
            return shade(border, 26 - 3 * d);
        }));
    };
    frames.push_back(edge(true, false));    // top
    frames.push_back(edge(false, false));   // left
    frames.push_back(edge(true, true));     // bottom
    frames.push_back(edge(false, true));    // right
    std::vector<std::vector<int16>> steps;
    for (int16 f : frames)
        steps.push_back({f});
    return steps;
}

color_range team_colour_range(bool secondary)
{
    color_range range{};
    std::strncpy(range.name, secondary ? "secondary" : "primary", sizeof range.name - 1);
    range.range_flags = secondary ? _range_secondary_color : _range_primary_color;
    const int first = secondary ? blue : gold;
    // One bit per palette index: gold's 64 to 95 fill bytes 8 to 11, blue's 32 to 63 fill bytes 4
    // to 7.
    for (int i = first; i < first + 32; ++i)
        range.color_mask[i / 8] |= uint8(1 << (i % 8));
    return range;
}

painter with_text(painter under, const text_mask &text, int left, int top, ramp ink, int level)
{
    return [=](int x, int y) {
        // Pixels left of or above the text give negative coordinates, so text.at has to accept
        // positions outside the mask. Full cover of 255 keeps the ink's level; 97 lowers it by 3.
        const vask::uint8 cover = text.at(x - left, y - top);
        if (cover > 96)
            return shade(ink, level - (255 - cover) / 40);
        const vask::uint8 shadow = text.at(x - left - 2, y - top - 2);
        if (shadow > 96)
            return shade(grey, 2);
        return under(x, y);
    };
}

} // namespace sample_data
