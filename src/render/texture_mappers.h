// The software texture mappers: one procedure per kind of drawn item and pixel format
// (1-5-5-5, 5-6-5, 32-bit), the active set chosen at map start, and the rasterizer
// that draws a frame's item list through them in three passes. render_view reaches
// them through draw_view.
#pragma once

#include "render/render_scene.h"

namespace vask {

using texture_mapper = void (*)(bitmap_data *destination, render_item *item);

enum texture_mapper_slot : int16 {
    _mapper_model_triangle = 0,
    _mapper_landscape_triangle = 1,
    _mapper_sprite_triangle = 2,
    _mapper_bitmap_rectangle = 3,
    _mapper_flat_rectangle = 4,
    number_of_texture_mapper_slots = 5
};

// Map start: clears the interface area and takes the mappers of the screen's pixel
// format (another format keeps the previous set).
void select_texture_mappers();
void select_texture_mappers_for_format(int16 pixel_format);
void rasterize_drawn_items(view_data *view, render_item_list *list);
texture_mapper get_active_texture_mapper(int16 slot);

// The triangle mappers with their resources already fetched (the collection mappers
// fetch them and call these). A texture outside the addressing (sides not powers of
// two, more than 65536 texels) or a missing table draws nothing.
struct triangle_resources {
    const bitmap_data *texture;
    const void *shading_table;            // 256 entries in the destination's format
    const uint8 *transparency_tables[2];  // 16 KB each
};
void map_textured_triangle(bitmap_data *destination, const render_triangle_item *item,
                           const triangle_resources *resources, bool sprite);
void map_landscape_triangle(bitmap_data *destination, const render_triangle_item *item);
// One row of the landscape mapper: `count` pixels of row y from column x on (nothing
// when they do not lie in the destination), the maps sampled from (u, v), stepped by
// (du, dv) a pixel, in the mapper's 8.24 fixed point, plain or dithered, from the
// landscape sources. The mapper draws with the vector form; `scalar` draws with the
// pair-by-pair form it is held against in the tests.
void map_landscape_span(bitmap_data *destination, int32 y, int32 x, int32 count, uint32 u, uint32 v, uint32 du,
                        uint32 dv, bool dithered, bool scalar);

} // namespace vask
