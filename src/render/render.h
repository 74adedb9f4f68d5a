// The software renderer's frame: the per-view memory pool, the view record and its
// preparation, world-to-view transforms, projection with screen outcodes, culling of
// the frame's items and the frame statistics. The program draws the game view and the
// saved-game snapshot through render_view; picking and debug drawing read the last
// frame between views.
#pragma once

#include "cseries/world_math.h"
#include "graphics/bitmaps.h"

namespace vask {

// ---- The frame pool. Everything one view allocates is carved here and released by
// one reset at the start of the next view. A carve that does not fit answers null and
// the pass that asked stops adding; the frame then draws what it has.
constexpr uint32 render_memory_pool_size = 3 * 786432;

void reset_render_memory_pool();
// Zeroed, 8-byte aligned; null when the pool is full.
void *allocate_render_memory(uint32 size);
uint32 render_memory_pool_used();
// The most any frame has used since start-up.
uint32 render_memory_pool_high_water();
// Tests and the benchmark only: carve from at most this many bytes (0: the whole pool).
void set_render_memory_pool_limit(uint32 limit);

// ---- Projected vertices.
enum render_vertex_flags : uint16 {
    _vertex_outside_left = 0x1,
    _vertex_pinned_left = 0x2,
    _vertex_outside_right = 0x4,
    _vertex_pinned_right = 0x8,
    _vertex_outside_top = 0x10,
    _vertex_pinned_top = 0x20,
    _vertex_outside_bottom = 0x40,
    _vertex_pinned_bottom = 0x80,
    _vertex_unprojectable = 0x100,
    _vertex_projected_a = 0x200,
    _vertex_projected = 0x400,
    _vertex_outcodes = 0x55,
};

struct render_vertex {
    uint16 flags;
    int16 source_a, source_b;   // landscape: mesh column and row; model: vertex index and 0
    int16 view_x, view_y, view_z;   // view z < 0 in front of the camera; view y up the screen
    int16 screen_x, screen_y;
};

struct vertex_ref {
    render_vertex *vertex;
    int32 u, v;
};

// ---- The view record.
enum view_flags : uint32 {
    _view_dithered_landscape = 0x1,   // also the renderer option the frame drawing clears
    _view_no_objects = 0x2,
    _view_no_models = 0x4,
    _view_ignores_media = 0x8,
    _view_no_hooks = 0x10,
    _view_no_reflections = 0x20,
    _view_no_unit_overlays = 0x40,
    _view_fixed_landscape_texture = 0x80,
    _view_changed = 0x200,
    _view_half_size = 0x400,
};

struct render_item_list;
struct depth_bucket;

struct view_data {
    bitmap_data *destination;
    uint32 flags;
    int16 landscape_texture_mode;
    float field_of_view;             // degrees
    float vertical_scale_divisor;
    float horizontal_scale_divisor;
    float vertical_centre_offset;    // fraction of the height
    float horizontal_centre_offset;  // fraction of the width
    world_point3d camera;
    uint32 orientation[2];
    angle facing, pitch;
    uint32 time;                     // real-time counter: waves and animation steps
    uint16 elapsed_time;
    int16 ticks_since_last_view;
    int16 reserved[4];
    int16 camera_cell_x, camera_cell_y;
    int16 least_column, first_row;
    int16 focal_length;
    int16 horizontal_scale, vertical_scale;
    int16 left_extent, right_extent, top_extent, bottom_extent;
    int16 centre_x, centre_y;
    int16 width, height, half_width, half_height;
    int16 half_field_of_view;
    int16 matrix[9];
    depth_bucket *depth_buckets;
    void *shadow_lists[2];
    // The first row of the view's top-left corner that no overlay drawn by a render
    // hook has claimed yet (render_scene.h).
    int16 overlay_top;
};

// ---- Render globals and the frame road.

// Start-up: the pool, the globals, the volatile maps. Failure is fatal (kind 8).
void initialize_render();
// New map: ready, no last frame, the mappers of the screen's pixel format. Returns true.
bool initialize_render_for_new_map();
// End of map.
void dispose_render_for_map();
bool render_is_ready();

// Draws one view: pool reset, view preparation, scene build, projection and culling,
// rasterization and the render hooks.
void render_view(view_data *view);

void build_render_view(view_data *view);
void transform_point_to_view(const view_data *view, const world_point3d *point, int16 out[3], bool reflected);
void project_vertex(const view_data *view, render_vertex *vertex);
void project_drawn_items(const view_data *view, render_item_list *list);
void finish_drawn_items(const view_data *view, render_item_list *list);

// Valid until the next render_view; null before the map's first frame.
const view_data *get_last_render_view();
const render_item_list *get_last_drawn_items();
// Tests only: stands a hand-built view and item list in for the last frame.
void set_last_frame_for_test(view_data *view, render_item_list *list);

struct render_statistics {
    uint32 pool_bytes_used;
    uint32 pool_size;
    // Drawn, then culled: triangles, mesh triangles, reflected mesh triangles, media,
    // transparent, model triangles, reflected model triangles, rectangles, reflected
    // rectangles.
    uint16 counts[2][9];
};
void get_render_statistics(render_statistics *statistics);

struct render_triangle_item;
// The screen-edge clipper: out receives up to 7 corners; returns the count, 0 to drop.
int16 clip_triangle_to_screen(const view_data *view, render_triangle_item *item, vertex_ref **out);
vertex_ref *clip_polygon_edge(const view_data *view, uint16 edge, const vertex_ref *inside,
                              const vertex_ref *outside);

} // namespace vask
