// The frame skeleton of the software renderer: the frame pool, the render globals,
// view preparation, transforms, projection, culling and statistics. The program calls
// render_view for each drawn view; the scene build and the passes carve from the pool.
#include "render/render.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "graphics/accelerator.h"
#include "render/render_maps.h"
#include "render/render_objects.h"
#include "render/render_scene.h"
#include "render/texture_mappers.h"

#include <cmath>
#include <cstring>

namespace vask {

namespace {

// Takes a view from preparation to the screen and keeps what later readers need of it. render_view
// empties the pool, derives the view's scales and matrix, has the scene built into an item list,
// projects and culls that list, and then draws it. The list, the clipper's new corners and the
// kept copy of the view live in the pool, so pointers to them die at the next reset. Two file-wide
// records carry state from frame to frame: the pool's counters, and the globals with the last
// frame and the last camera. initialize_render must come before anything that carves.
struct render_pool {
    uint8 *base = nullptr;
    uint32 used = 0;
    uint32 high_water = 0;
    uint32 limit = 0;
};
render_pool pool;

struct render_globals_record {
    bool ready = false;
    render_item_list *last_list = nullptr;
    view_data *last_view = nullptr;
    // What the changed test compares, kept outside the pool, which each view resets.
    bool have_last_view = false;
    int16 last_width = 0, last_height = 0;
    world_point3d last_camera = {};
    angle last_facing = 0, last_pitch = 0;
};
render_globals_record globals;

// A float result stored into an integer field: truncated, and held to the field's
// range so that an absurd view never turns into undefined arithmetic.
int32 truncate_to_int32(double value)
{
    // Written as a negated test so that a NaN, which fails every comparison, also leaves here and
    // never reaches the cast.
    if (!(value > -2147483648.0))
        return INT32_MIN;
    if (value >= 2147483647.0)
        return INT32_MAX;
    return int32(value);
}

int16 truncate_to_int16(double value)
{
    // Held to the 32-bit range first, then to the 16-bit one: 40000.7 becomes 40000 and then
    // 32767.
    const int32 v = truncate_to_int32(value);
    return int16(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

} // namespace

// ---- Pool.

void reset_render_memory_pool()
{
    // Only the counter goes back. The bytes stay until the next carve clears them, and pointers
    // from the previous frame now name memory about to be reused.
    pool.used = 0;
}

void *allocate_render_memory(uint32 size)
{
    const uint32 capacity = pool.limit ? pool.limit : render_memory_pool_size;
    // Rounding up to 8 keeps each block aligned: 20 bytes take 24. A size near the top of 32 bits
    // wraps to a small number, which the rounded < size test below catches.
    const uint32 rounded = (size + 7u) & ~7u;
    // If a limit was set below what is already used, capacity - used wraps to a large number and
    // the third test passes; the last test refuses that case. A refusal leaves the counter as it
    // was, so a smaller request may still fit.
    if (!pool.base || rounded < size || rounded > capacity - pool.used || pool.used > capacity)
        return nullptr;
    void *block = pool.base + pool.used;
    pool.used += rounded;
    if (pool.used > pool.high_water)
        pool.high_water = pool.used;
    // The pool is not cleared on reset, so the block may still hold an earlier frame's data.
    std::memset(block, 0, rounded);
    return block;
}

uint32 render_memory_pool_used() { return pool.used; }
uint32 render_memory_pool_high_water() { return pool.high_water; }

void set_render_memory_pool_limit(uint32 limit)
{
    pool.limit = limit > render_memory_pool_size ? render_memory_pool_size : limit;
}

// ---- Lifecycle.

void initialize_render()
{
    // The pool is allocated once; a second call keeps the block and resets just the globals and
    // what follows.
    if (!pool.base) {
        pool.base = static_cast<uint8 *>(allocate_memory(render_memory_pool_size));
        if (!pool.base) {
            report_error(error_out_of_memory, "render/render", __LINE__,
                         "unable to allocate %d bytes for render_memory_pool", int(render_memory_pool_size));
            return;
        }
    }
    globals = {};
    allocate_volatile_maps();
    allocate_screen_item_queue();
}

bool initialize_render_for_new_map()
{
    clear_screen_item_queue();
    globals.ready = true;
    globals.last_list = nullptr;
    globals.last_view = nullptr;
    // Forces the first view of the map to be marked as changed, even if its camera equals the last
    // one of the map before.
    globals.have_last_view = false;
    select_texture_mappers();
    return true;
}

void dispose_render_for_map()
{
    // A second call, or one with no map begun, does nothing, so the accelerator's hook runs at
    // most once for each map.
    if (!globals.ready)
        return;
    globals.ready = false;
    globals.last_list = nullptr;
    globals.last_view = nullptr;
    globals.have_last_view = false;
    if (accelerator_is_ready())
        accelerator_render_hook();
}

bool render_is_ready() { return globals.ready; }

const view_data *get_last_render_view() { return globals.last_view; }
const render_item_list *get_last_drawn_items() { return globals.last_list; }

void set_last_frame_for_test(view_data *view, render_item_list *list)
{
    globals.last_view = view;
    globals.last_list = list;
}

// ---- The frame road.

void render_view(view_data *view)
{
    reset_render_memory_pool();
    // Both pointers lead into the pool just reset, so they are cleared before anything new is
    // carved over them.
    globals.last_view = nullptr;
    globals.last_list = nullptr;
    build_render_view(view);
    auto *list = static_cast<render_item_list *>(allocate_render_memory(sizeof(render_item_list)));
    // With no room for the list nothing is drawn, and the last list stays null while the last view
    // may already be set.
    if (!list)
        return;
    build_view_scene(view, list);
    finish_drawn_items(view, list);
    draw_view(view, list);
    // Published after drawing, so code running during the build or the passes sees no last list.
    globals.last_list = list;
}

void build_render_view(view_data *view)
{
    const bitmap_data *bitmap = view->destination;
    const render_globals_record &g = globals;
    // The flag is only ever added here; a caller that reuses its view record has to clear it
    // between frames. Size and camera are compared, not the field of view or the centre offsets.
    if (!g.have_last_view || g.last_width != bitmap->width || g.last_height != bitmap->height ||
        g.last_camera.x != view->camera.x || g.last_camera.y != view->camera.y ||
        g.last_camera.z != view->camera.z || g.last_facing != view->facing || g.last_pitch != view->pitch)
        view->flags |= _view_changed;
    globals.have_last_view = true;
    globals.last_width = bitmap->width;
    globals.last_height = bitmap->height;
    globals.last_camera = view->camera;
    globals.last_facing = view->facing;
    globals.last_pitch = view->pitch;
    if (bitmap->flags & _bitmap_half_size)
        view->flags |= _view_half_size;

    view->width = bitmap->width;
    view->height = bitmap->height;
    view->half_width = int16(view->width >> 1);
    view->half_height = int16(view->height >> 1);

    const float two_pi = float(2.0 * M_PI);
    const float half = view->field_of_view * (two_pi / 360.0f) * 0.5f;
    // Turns radians into units of 65536 to the circle: a 90 degree view has a half angle of about
    // 8192.
    view->half_field_of_view = truncate_to_int16(half * 65536.0f / two_pi);
    // The distance at which half the screen width fills half the view: 640 columns at 90 degrees
    // give about 320.
    const float focal = float(view->half_width / std::tan(half));
    view->focal_length = truncate_to_int16(focal);
    // The scales come from the unrounded focal length and get 0.5 added before truncation, so they
    // round to nearest, while focal_length itself is cut down.
    view->horizontal_scale = truncate_to_int16(focal / view->horizontal_scale_divisor + 0.5f);
    view->vertical_scale = truncate_to_int16(focal / view->vertical_scale_divisor + 0.5f);

    matrix3x3 m;
    build_orientation_matrix(&m, view->facing, view->pitch);
    for (int i = 0; i < 9; ++i)
        view->matrix[i] = m.m[i / 3][i % 3];

    // Cells are 512 units wide. The shift rounds down, so 1300 lies in cell 2 and -1 in cell -1.
    view->camera_cell_x = int16(view->camera.x >> 9);
    view->camera_cell_y = int16(view->camera.y >> 9);

    const int16 a = truncate_to_int16(view->horizontal_centre_offset * view->width + 0.5f);
    const int16 b = truncate_to_int16(view->vertical_centre_offset * view->height + 0.5f);
    view->centre_x = int16(view->half_width + a);
    view->centre_y = int16(view->half_height + b);
    // The extents are the distances from the projection centre to the four screen edges; the
    // clipper builds its planes from them. For a height of 480 and an offset of 48 rows, the top
    // is 288 and the bottom 192.
    view->left_extent = view->centre_x;
    view->right_extent = int16(view->width - view->centre_x);
    view->top_extent = int16(view->half_height + b);
    view->bottom_extent = int16(view->half_height - b);

    // A copy is kept because the caller owns the view and may change it between frames. It is
    // taken before the scene build, so later changes to the view do not show in it. If the pool is
    // full, the last view stays null.
    auto *copy = static_cast<view_data *>(allocate_render_memory(sizeof(view_data)));
    if (copy) {
        *copy = *view;
        globals.last_view = copy;
    }
    if (view->landscape_texture_mode != 0)
        view->flags |= _view_fixed_landscape_texture;
}

void transform_point_to_view(const view_data *view, const world_point3d *point, int16 out[3], bool reflected)
{
    // Widened before subtracting, so that distant points do not overflow the difference or the
    // products.
    const int64 dx = int64(point->x) - view->camera.x;
    const int64 dy = int64(point->y) - view->camera.y;
    const int64 dz = int64(point->z) - view->camera.z;
    const int16 *m = view->matrix;
    // For a reflected point the second output always uses the height mirrored about zero, while
    // the other two use it only for points above zero. A point at 100 seen from a camera at 300
    // has a dz of -400 in place of -200.
    int64 dz_rows = dz, dz_y = dz;
    if (reflected) {
        const int64 mirrored = -int64(point->z) - view->camera.z;
        dz_y = mirrored;
        if (point->z > 0)
            dz_rows = mirrored;
    }
    // Matrix entries are fixed point with 14 fraction bits, so 16384 stands for 1.
    out[0] = int16((dx * m[0] + dy * m[3] + dz_rows * m[6]) >> 14);
    out[1] = int16((dx * m[1] + dy * m[4] + dz_y * m[7]) >> 14);
    out[2] = int16((dx * m[2] + dy * m[5] + dz_rows * m[8]) >> 14);
}

void project_vertex(const view_data *view, render_vertex *vertex)
{
    // Marked before the tests, so a vertex that fails is not tried again by the next item sharing
    // it.
    vertex->flags |= _vertex_projected | _vertex_projected_a;
    if (vertex->view_z >= 0) {
        vertex->flags |= _vertex_unprojectable;
        return;
    }
    const float inv = 1.0f / float(vertex->view_z);
    // view_z is negative in front of the camera, so inv is too and the subtraction moves positive
    // x to the right. With a centre of 320, a scale of 320, x 100 and z -1000, sx is 320 + 32 =
    // 352.
    const float sx = float(view->centre_x) - float(int32(vertex->view_x) * view->horizontal_scale) * inv;
    const float sy = float(int32(vertex->view_y) * view->vertical_scale) * inv + float(view->centre_y);
    // Tested as floats, because casting a value outside the integer range is undefined; what
    // passes fits the 16-bit screen fields once truncated.
    if (!(sx > -32769.0f && sx < 32768.0f && sy > -32769.0f && sy < 32768.0f)) {
        vertex->flags |= _vertex_unprojectable;
        return;
    }
    int32 x = int32(sx), y = int32(sy);
    // A pinned vertex lies on that edge by construction, so it gets the exact edge coordinate and
    // no outside flag that rounding might otherwise cause. An unpinned vertex exactly on the edge
    // does count as outside.
    if (vertex->flags & _vertex_pinned_top)
        y = 0;
    else if (y <= 0)
        vertex->flags |= _vertex_outside_top;
    if (vertex->flags & _vertex_pinned_bottom)
        y = view->height;
    else if (y >= view->height)
        vertex->flags |= _vertex_outside_bottom;
    if (vertex->flags & _vertex_pinned_left)
        x = 0;
    else if (x <= 0)
        vertex->flags |= _vertex_outside_left;
    if (vertex->flags & _vertex_pinned_right)
        x = view->width;
    else if (x >= view->width)
        vertex->flags |= _vertex_outside_right;
    vertex->screen_x = int16(x);
    vertex->screen_y = int16(y);
}

void project_drawn_items(const view_data *view, render_item_list *list)
{
    for (render_item *item = list->head; item; item = item->next) {
        if (item->flags & _item_culled)
            continue;
        if (item->kind == _render_item_triangle) {
            auto *t = reinterpret_cast<render_triangle_item *>(item);
            // all keeps the flags common to every corner and any those of at least one. Sharing
            // one outside flag means the whole triangle lies beyond that edge; corners outside
            // different edges may still cross the screen, so it stays.
            uint16 all = 0xFFFF, any = 0;
            for (const vertex_ref &c : t->corners) {
                if (!(c.vertex->flags & _vertex_projected))
                    project_vertex(view, c.vertex);
                all &= c.vertex->flags;
                any |= c.vertex->flags;
            }
            // One corner level with or behind the camera culls the whole triangle, since that
            // corner has no screen position.
            if ((all & _vertex_outcodes) || (any & _vertex_unprojectable)) {
                item->flags |= _item_culled;
                continue;
            }
            const render_vertex *p0 = t->corners[0].vertex, *p1 = t->corners[1].vertex, *p2 = t->corners[2].vertex;
            // Twice the signed area on the screen. With y running down, corners (0,0), (10,0),
            // (0,10) give 100 and stay; the reverse order gives -100 and is culled as facing away,
            // and a triangle of no area gives 0 and goes too.
            const int64 d = int64(p1->screen_x - p0->screen_x) * (p2->screen_y - p0->screen_y) -
                            int64(p2->screen_x - p0->screen_x) * (p1->screen_y - p0->screen_y);
            if (d <= 0)
                item->flags |= _item_culled;
        } else if (item->kind == _render_item_polygon) {
            // Polygons get the same edge tests as triangles but no facing test, so either winding
            // is kept.
            auto *p = reinterpret_cast<render_polygon_item *>(item);
            uint16 all = 0xFFFF, any = 0;
            for (int16 i = 0; i < p->count; ++i) {
                render_vertex *v = p->corners[i];
                if (!(v->flags & _vertex_projected))
                    project_vertex(view, v);
                all &= v->flags;
                any |= v->flags;
            }
            if (p->count <= 0 || (all & _vertex_outcodes) || (any & _vertex_unprojectable))
                item->flags |= _item_culled;
        }
    }
}

void finish_drawn_items(const view_data *view, render_item_list *list)
{
    project_drawn_items(view, list);
}

void get_render_statistics(render_statistics *statistics)
{
    // Without a last frame the caller's record is left untouched, not zeroed.
    if (!globals.last_list)
        return;
    std::memset(statistics, 0, sizeof *statistics);
    statistics->pool_bytes_used = pool.used;
    statistics->pool_size = render_memory_pool_size;
    for (const render_item *item = globals.last_list->head; item; item = item->next) {
        // Row 0 takes the drawn items and row 1 the culled ones. A landscape or model triangle
        // counts in column 0 and again in its own column, so the columns overlap.
        uint16 *c = statistics->counts[(item->flags & _item_culled) ? 1 : 0];
        const bool reflected = item->flags & _item_reflection;
        if (item->kind == _render_item_triangle) {
            c[0]++;
            if (item->subkind == _subkind_landscape_triangle)
                c[reflected ? 2 : 1]++;
            else if (item->subkind == _subkind_model_triangle)
                c[reflected ? 6 : 5]++;
        } else if (item->kind == _render_item_rectangle) {
            c[reflected ? 8 : 7]++;
        }
    }
}

// ---- The screen-edge clipper (no pass of the drawing road calls it).

namespace {

struct clip_edge {
    uint16 code, pin;
};
// Each edge's outside flag with its pinned flag, in the order top, bottom, left, right, which is
// also the order of clipping.
constexpr clip_edge clip_edges[4] = {{0x10, 0x20}, {0x40, 0x80}, {0x1, 0x2}, {0x4, 0x8}};

int64 edge_function(const view_data *view, uint16 edge, const render_vertex *p)
{
    // Zero on the plane through the camera and the screen edge, and of opposite sign on its two
    // sides. Inside is negative for top and right and positive for bottom and left; that does not
    // matter to the caller, which uses only the ratio of two distances. With y 100, z -1000, a top
    // extent of 240 and a scale of 320, the result is 100 - 750 = -650.
    const int64 x = p->view_x, y = p->view_y, z = p->view_z;
    const int64 vs = view->vertical_scale ? view->vertical_scale : 1;
    const int64 hs = view->horizontal_scale ? view->horizontal_scale : 1;
    switch (edge) {
    case 0x10: return y + view->top_extent * z / vs;
    case 0x40: return y - view->bottom_extent * z / vs;
    case 0x1: return x - view->left_extent * z / hs;
    default: return x + view->right_extent * z / hs;
    }
}

} // namespace

vertex_ref *clip_polygon_edge(const view_data *view, uint16 edge, const vertex_ref *inside, const vertex_ref *outside)
{
    const int64 fi = edge_function(view, edge, inside->vertex);
    const int64 fo = edge_function(view, edge, outside->vertex);
    // A segment parallel to the clip plane has no crossing: it yields no corner and
    // the polygon is dropped.
    if (fo == fi)
        return nullptr;
    // The crossing as a 16.16 fraction of the way from inside to outside: distances of -650 and
    // 150 give 650 / 800, or 53248. Measuring from the inside corner gives an edge the same
    // crossing whichever way the polygon runs.
    int64 t = (-fi * 65536) / (fo - fi);
    // When both distances have the same sign the fraction leaves the segment, as -10 and -5 give
    // 131072; holding it to the ends keeps the new corner between the old ones.
    if (t > 65536)
        t = 65536;
    if (t < 0)
        t = 0;
    auto *ref = static_cast<vertex_ref *>(allocate_render_memory(sizeof(vertex_ref)));
    auto *v = static_cast<render_vertex *>(allocate_render_memory(sizeof(render_vertex)));
    if (!ref || !v)
        return nullptr;
    const render_vertex *a = inside->vertex, *b = outside->vertex;
    uint16 pin = 0;
    for (const clip_edge &e : clip_edges)
        if (e.code == edge)
            pin = e.pin;
    v->view_x = int16(a->view_x + ((t * (b->view_x - a->view_x)) >> 16));
    v->view_y = int16(a->view_y + ((t * (b->view_y - a->view_y)) >> 16));
    v->view_z = int16(a->view_z + ((t * (b->view_z - a->view_z)) >> 16));
    // The mask drops the outside and unprojectable flags, which project_vertex works out again. A
    // pin survives only if both ends have it, since the point between them then lies on that edge
    // as well.
    v->flags = uint16(pin | (a->flags & b->flags & 0xFEAA));
    v->flags &= uint16(~(_vertex_projected | _vertex_projected_a));
    project_vertex(view, v);
    ref->vertex = v;
    // Eight bits are dropped from each factor, giving a 16-bit shift in all: 208 * 256 = 53248 for
    // a difference of 65536 at the fraction above.
    ref->u = int32(inside->u + (t >> 8) * ((int64(outside->u) - inside->u) >> 8));
    ref->v = int32(inside->v + (t >> 8) * ((int64(outside->v) - inside->v) >> 8));
    return ref;
}

int16 clip_triangle_to_screen(const view_data *view, render_triangle_item *item, vertex_ref **out)
{
    // Each of the four edges removes at least one corner and adds two, so a triangle grows by at
    // most one corner an edge: 3 + 4 = 7.
    constexpr int16 capacity = 7;
    vertex_ref *corners[capacity];
    int16 count = 3;
    uint16 any = 0;
    for (int16 i = 0; i < 3; ++i) {
        // The corners must already be projected, as their outside flags decide everything here.
        // out receives pointers into the item and into the pool, so it is valid no longer than
        // they are.
        corners[i] = &item->corners[i];
        any |= corners[i]->vertex->flags;
    }
    if (!(any & _vertex_outcodes)) {
        for (int16 i = 0; i < 3; ++i)
            out[i] = corners[i];
        return 3;
    }
    for (const clip_edge &e : clip_edges) {
        int16 outside = 0;
        for (int16 i = 0; i < count; ++i)
            if (corners[i]->vertex->flags & e.code)
                ++outside;
        if (outside == 0)
            continue;
        if (outside == count || count + 2 - outside > capacity)
            return 0;
        // The run of outside corners: its first corner follows an inside one.
        int16 first = 0;
        for (int16 i = 0; i < count; ++i) {
            const bool here = corners[i]->vertex->flags & e.code;
            const bool before = corners[(i + count - 1) % count]->vertex->flags & e.code;
            if (here && !before)
                first = i;
        }
        // a is the last inside corner before the outside run and b the last corner of that run.
        // With only corner 1 of 3 outside, a is 0 and b is 1, and the result is corners 2 and 0,
        // then the crossings on 0-1 and on 2-1, in the same winding.
        const int16 a = int16((first + count - 1) % count);
        const int16 b = int16((first + outside - 1) % count);
        vertex_ref *leaving = clip_polygon_edge(view, e.code, corners[a], corners[(a + 1) % count]);
        vertex_ref *entering = clip_polygon_edge(view, e.code, corners[(b + 1) % count], corners[b]);
        if (!leaving || !entering || (leaving->vertex->flags & _vertex_unprojectable) ||
            (entering->vertex->flags & _vertex_unprojectable))
            return 0;
        vertex_ref *next[capacity];
        int16 n = 0;
        // The inside corners from B+1 round to A, then the two new corners.
        for (int16 i = 0; i < count - outside; ++i)
            next[n++] = corners[(b + 1 + i) % count];
        next[n++] = leaving;
        next[n++] = entering;
        // The new corners carry fresh outside flags from their projection, so the next edge tests
        // the clipped polygon and not the original triangle.
        count = n;
        for (int16 i = 0; i < count; ++i)
            corners[i] = next[i];
    }
    for (int16 i = 0; i < count; ++i)
        out[i] = corners[i];
    return count;
}

} // namespace vask
