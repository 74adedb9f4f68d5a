// Local effects content shared by the world's effect tests, the effects benchmark and
// the effects' fuzz targets: the "spark" collection (one square picture, four frames
// and an animated "spark" sequence over them), a view from above that sees a square
// grid of cells whole, and a group started at a point with no object to follow.
#pragma once

#include "sample_data/encoders/graphics.h"
#include "world/local_projectile_drawing.h"
#include "world/local_projectile_groups.h"

namespace local_effects {

using namespace vask;

// The picture is side x side pixels of colours 1 + x + y; the first sequence shows
// the four frames two ticks each. Callers add their own further sequences.
inline sample_data::built_collection spark_collection(int16 side)
{
    sample_data::built_collection c;
    for (int i = 0; i < 256; ++i)
        c.colors.push_back(rgb_color{uint16(i * 257), uint16(i * 200), uint16(i * 100), 0});
    c.bitmaps.push_back(sample_data::pattern_bitmap("spark", side, side, [](int x, int y) { return uint8(1 + x + y); }));
    for (int i = 0; i < 4; ++i) {
        sample_data::built_frame frame;
        frame.bitmap_index = 0;
        c.frames.push_back(frame);
    }
    sample_data::built_sequence s;
    s.name = "spark";
    s.frames_per_view = 4;
    s.ticks_per_frame = 2;
    s.frames = {0, 1, 2, 3};
    c.sequences.push_back(s);
    return c;
}

// A view from above the middle of a grid of cells x cells, looking north-east and
// down, in which every cell of the grid is visible.
inline effect_view whole_grid_view(int16 cells, int16 ticks)
{
    effect_view v{};
    v.camera = {int32(cells) * 256, 0, 3000};
    v.reflections = true;
    const int16 m[9] = {16384, 0, 0, 0, 0, -16384, 0, 16384, 0};
    for (int i = 0; i < 9; ++i)
        v.matrix[i] = m[i];
    v.ticks = ticks;
    v.end_row = cells;
    for (auto &s : v.spans)
        s = {0, cells};
    return v;
}

// A group of the definition at the point, at full intensity, following no object.
inline int16 new_group_at(int16 definition, world_point3d at, uint16 flags = 0)
{
    local_projectile_group_request r{};
    r.definition = definition;
    r.flags = flags;
    r.point = at;
    r.central_object = r.source_object = NONE;
    r.intensity = 65535;
    r.shading_set = NONE;
    return new_local_projectile_group(&r);
}

} // namespace local_effects
