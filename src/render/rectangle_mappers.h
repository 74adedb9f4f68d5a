// The screen-rectangle mappers: a run-length collection bitmap stretched over a
// rectangle (objects, particles, markers) and a flat translucent rectangle (outlines,
// bars, the drag rectangle), one procedure per screen format. The mapper table of
// texture_mappers.cpp names them; tests and the fuzz target call the resource form.
#pragma once

#include "render/render_scene.h"

namespace vask {

void map_bitmap_rectangle_1555(bitmap_data *destination, render_item *item);
void map_bitmap_rectangle_565(bitmap_data *destination, render_item *item);
void map_bitmap_rectangle_8888(bitmap_data *destination, render_item *item);
void map_flat_rectangle_1555(bitmap_data *destination, render_item *item);
void map_flat_rectangle_565(bitmap_data *destination, render_item *item);
void map_flat_rectangle_8888(bitmap_data *destination, render_item *item);

// The bitmap rectangle with its resources already fetched. A bitmap that is missing,
// not run-length encoded or of another texel size than its flags say, or a missing
// shading table, draws nothing. The item's clip lines are written back, held to the
// destination's rows.
struct rectangle_resources {
    const bitmap_data *bitmap;
    const void *shading_table;            // 256 entries in the destination's format
    const uint8 *transparency_tables[2];  // 16 KB each
};
void map_bitmap_rectangle(bitmap_data *destination, render_rectangle_item *item, const rectangle_resources *resources);
void map_flat_rectangle(bitmap_data *destination, const render_rectangle_item *item, const uint8 *transparency_table);

} // namespace vask
