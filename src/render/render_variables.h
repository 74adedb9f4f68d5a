// The renderer's debug aids: the render variables record ('reva'), the wireframe
// overlay over the last frame, and world-space lines, ground circles and boxes drawn
// into a view (the flag circles of render hook 1, the model bounds). The statistics
// display and the render hooks call in here; nothing loads 'reva' in a game.
#pragma once

#include "graphics/bitmaps.h"
#include "render/render_scene.h"

namespace vask {

constexpr tag render_variables_group_tag = four_cc("reva");
struct render_variables {
    int16 fields[8];
    uint8 unused[112];
};
static_assert(sizeof(render_variables) == 128);
extern const byte_swap_code render_variables_byte_swap[];
extern const render_variables default_render_variables;

// Registers the "render variables" group.
void initialize_render_variables();
// Makes the group valid and loads the definition; false (kind 11) when it is missing.
bool load_render_variables(tag subgroup_tag);
// The loaded record, or null.
const render_variables *get_render_variables();

// ---- The wireframe overlay over the last frame's triangles.
enum wireframe_modes : uint32 {
    _wireframe_all = 0,
    _wireframe_landscape_open = 1,
    _wireframe_submesh_borders = 2,
    _wireframe_landscape_filled = 3,
    _wireframe_landscape = 4,
    _wireframe_models = 5,
};
void render_debug_wireframe(bitmap_data *destination, uint32 mask, uint32 wireframe_mode);
void draw_triangle_outline(bitmap_data *bitmap, const render_triangle_item *item);
void draw_triangle_open_outline(bitmap_data *bitmap, const render_triangle_item *item);
void draw_submesh_border_edges(bitmap_data *bitmap, const render_triangle_item *item);
void fill_landscape_triangle(bitmap_data *bitmap, const render_triangle_item *item);

// ---- World-space drawing into a prepared view's destination.
constexpr int16 maximum_visible_flags = 32;
struct visible_flag_list {
    int32 count;
    int32 objects[maximum_visible_flags];
};
const visible_flag_list *get_visible_flag_list();
void collect_visible_flags(const visible_region *region);
// Render hook key 1.
void draw_flag_circles(view_data *view);
void draw_ground_circle(view_data *view, const world_point3d *centre, int32 radius, const rgb_color *color);
void draw_world_box(view_data *view, const world_point3d *least, const world_point3d *greatest,
                    const rgb_color *color);
void draw_world_line(view_data *view, const world_point3d *a, const world_point3d *b, const rgb_color *color);
void draw_model_bounds(int16 model_index, bool selected);

} // namespace vask
