// The interface collection the interface tests load as "intf": bitmap 0 is the byte
// table of colour indices (colour n at x + 16 y holds `index`(x, y)), bitmap 1 an
// 8 x 8 arrow, the one frame; four one-frame sequences (3 is the cursors').
#pragma once

#include "graphics/shapes_fixture.h"

template <typename colour_index>
sample_data::built_collection interface_collection_with(colour_index index)
{
    using namespace shapes_test;
    built_collection c;
    c.colors = ramp_colors();
    c.bitmaps.push_back(pattern_bitmap("colors", 16, 8, index));
    c.bitmaps.push_back(solid_bitmap("arrow", 8, 8, 40));
    built_frame arrow;
    arrow.bitmap_index = 1;
    c.frames.push_back(arrow);
    for (int s = 0; s < 4; ++s) {
        built_sequence seq;
        seq.name = "seq";
        seq.frames.push_back(0);
        c.sequences.push_back(seq);
    }
    return c;
}
