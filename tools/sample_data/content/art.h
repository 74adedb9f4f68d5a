// The pieces the sample data's generated art is drawn with: the shared 256-colour
// palette of ramps, bevelled boxes, nine-piece frames, and a collection assembled
// frame by frame. The interface art and the menus' art share them.
#pragma once

#include "sample_data/encoders/graphics.h"

#include <functional>
#include <vector>

namespace sample_data {

struct text_mask;

// The shared palette: 0 transparent black; ramps of 32 shades each: grey from 1,
// blue from 32, gold from 64, green from 96, red from 128, teal from 160; greys again.
enum ramp : int {
    grey = 0,
    blue = 32,
    gold = 64,
    green = 96,
    red = 128,
    teal = 160,
};

std::vector<vask::rgb_color> palette();

// Colour index of a level (0 darkest .. 31 brightest, pinned) of a ramp.
vask::uint8 shade(ramp r, int level);

using painter = std::function<vask::uint8(int x, int y)>;

built_bitmap art(const char *name, vask::int16 w, vask::int16 h, const painter &paint, vask::uint16 flags = 0);

// A raised (or pressed) bevelled box of one ramp.
painter bevel(int w, int h, ramp r, int level, bool pressed);

// The collection being built: adds a frame per bitmap and the sequences.
struct art_collection {
    built_collection c;

    vask::int16 add_frame(const built_bitmap &b, vask::point2d key = {0, 0});
    // frames[f][v]: the frame of step f in view v.
    void add_sequence(const char *name, const std::vector<std::vector<vask::int16>> &frames);
    // A sequence of one empty 1 x 1 frame, holding a sequence number no one draws.
    void placeholder(const char *name);
};

// A unit's team colour range: the gold ramp recoloured as the player's primary colour,
// or the blue ramp as the secondary. Its reference hue is left to the caller.
vask::color_range team_colour_range(bool secondary);

// A nine-piece frame: corners and edges of the border, the centre's fill; the steps
// of its sequence.
std::vector<std::vector<vask::int16>> nine_pieces(art_collection &a, const char *name, ramp border, ramp fill,
                                                  int level);

// A text drawn over a painter: ink in one ramp, a dark shadow two pixels down-right.
painter with_text(painter under, const text_mask &text, int left, int top, ramp ink, int level);

} // namespace sample_data
