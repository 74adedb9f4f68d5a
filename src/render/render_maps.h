// The volatile colour and shadow maps the landscape mapper reads (the visible terrain's
// texels copied each frame), the landscape's shading and mixing tables, and the media
// coverage rows. The renderer's start-up allocates the maps; the mesh hands over its
// coverage rows and tables at map load; the scene build refreshes the maps each frame.
#pragma once

#include "render/render_scene.h"

namespace vask {

constexpr int32 volatile_map_size = 512;
constexpr int32 volatile_map_margin = 516;

// Start-up (initialize_render). Failure is fatal (kind 8).
void allocate_volatile_maps();

// What the landscape mapper reads. Tables may be null while no map is loaded; the
// mapper then draws nothing.
struct landscape_sources {
    uint8 *color_map;       // 512 x 512 with margins
    uint8 *shadow_map;
    const void *shading_table;   // all shades, 256 entries each, in the screen's format
    int32 shade_count;
    const uint8 *mixing_table;   // 65536: [neighbour x 256 + own]
};
const landscape_sources *get_landscape_sources();
// Map load and tests: the landscape collection's shading and mixing tables.
void set_landscape_tables(const void *shading_table, int32 shade_count, const uint8 *mixing_table);

// The terrain's colours changed: the next frame copies the whole colour map again.
void set_terrain_changed();
void update_volatile_color_map(const view_data *view, const visible_region *region);

// Render hook key 1: the debug circles of the render variables' flag list (empty
// until a debug command fills it).
void draw_flag_circles(view_data *view);

} // namespace vask
