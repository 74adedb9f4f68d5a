// The scene build: the frame's drawn items, their list, the 86 depth buckets, the
// visible region of the cell fill, and the render and scene hooks that other
// subsystems register (from the program, at start-up) to add items to a view or draw
// over it. render_view (render.h) drives it; the passes of the renderer and of the
// world add their items through these operations.
#pragma once

#include "render/render.h"

namespace vask {

enum render_item_kind : int16 {
    _render_item_triangle = 0,
    _render_item_polygon = 1,
    _render_item_rectangle = 2,
};

enum render_item_subkind : int16 {
    _subkind_model_triangle = 0,
    _subkind_landscape_triangle = 1,
    _subkind_sprite_triangle = 2,
    _subkind_bitmap_rectangle = 5,
    _subkind_flat_rectangle = 6,
};

enum render_item_flags : uint32 {
    _item_culled = 0x1,
    _item_first_pass = 0x2,
    _item_reflection = 0x4,
    _item_blended = 0x8,
    _item_dithered = 0x10,
    _item_mirrored = 0x20,
    _item_upside_down = 0x40,
    _item_second_table = 0x80,
};

struct render_item {
    render_item *prev, *next;
    uint32 flags;
    int16 kind, subkind;
    int32 depth;   // a view z: negative in front of the camera
};

struct render_triangle_item {
    render_item header;
    vertex_ref corners[3];
    uint16 level;   // top four bits: the blend level
    int8 collection, color_table, shade;
    int16 bitmap_index;   // the landscape: its texture tile
    int16 sprite_extra, clip_top, clip_bottom;
};

struct render_polygon_item {
    render_item header;
    int16 count;
    render_vertex **corners;
};

struct render_rectangle_item {
    render_item header;
    int16 left, top, right, bottom;
    int16 clip_top, clip_bottom;
    uint16 level;
    int8 collection, color_table, shade;
    int16 bitmap_index;
    int16 extra;
    rgb_color color;   // flat rectangles
};

// Nearest item at the head; the rasterizer paints from the tail.
struct render_item_list {
    render_item *head, *tail;
};

constexpr int16 number_of_depth_buckets = 86;
struct depth_bucket {
    render_item_list appended, sorted, middle;
};

constexpr int16 visible_window_size = 64;
struct row_span {
    int16 start, end;
};
struct visible_region {
    int16 window_column, window_row;
    int16 first_row, end_row;
    int16 least_column;
    row_span *first_span;
    render_vertex **corners;   // 64 x 64, row-major
    row_span spans[visible_window_size];
};

// ---- Hooks. Both tables run in descending key order, the later registration first
// among equal keys. A hook past a table's size is refused (false).
using render_hook_procedure = void (*)(view_data *view);
using scene_hook_procedure = void (*)(view_data *view, visible_region *region, render_item_list *list);
constexpr int16 maximum_render_hooks = 12;
constexpr int16 maximum_scene_hooks = 16;
bool add_render_hook(int32 key, render_hook_procedure procedure);
bool add_scene_hook(int32 key, scene_hook_procedure procedure);
// Tests only: empty both tables.
void clear_render_hooks_for_test();

// ---- Lists and buckets.
void clear_render_item_list(render_item_list *list);
void insert_render_item_in_list(render_item_list *list, render_item *item, bool sorted);
void append_render_item_list(render_item_list *destination, const render_item_list *source);
int16 depth_bucket_index(int32 depth);
void insert_render_item(depth_bucket *buckets, render_item *item);
void insert_render_item_sorted(depth_bucket *buckets, render_item *item);
depth_bucket *allocate_depth_buckets();
void clear_depth_buckets(depth_bucket *buckets);
void merge_depth_buckets(render_item_list *list, depth_bucket *buckets);

// ---- The scene.
void build_view_scene(view_data *view, render_item_list *list);
// Clears the view's destination to black before its items are drawn: the items cover
// only the ground, and nothing else may show what earlier frames left.
void clear_view_destination(const view_data *view);
void draw_view(view_data *view, render_item_list *list);
// The overlays that render hooks draw in the view's top-left corner (the frame rate,
// the score overlay, the key help) stand one below another: each draws from the next
// free top and claims the rows down to its bottom. Every view starts with the whole
// corner free.
int16 view_overlay_top(const view_data *view);
void claim_view_overlay_rows(view_data *view, int16 bottom);
// The next free top, its rows claimed down to top + height.
int16 take_view_overlay_rows(view_data *view, int16 height);
visible_region *render_fill_visible_cells(view_data *view);
// Whether a world point's cell lies in the region's spans.
bool point_in_coverage_region(const world_point3d *point, const visible_region *region);

} // namespace vask
