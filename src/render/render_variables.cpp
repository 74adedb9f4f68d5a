// Render variables and debug drawing: the 'reva' group, the wireframe overlay over the
// last frame's items, and lines, circles and boxes given in world space, projected by
// the view they are drawn into.
#include "render/render_variables.h"

#include "cseries/errors.h"
#include "graphics/drawing.h"
#include "graphics/shapes.h"
#include "render/render_world.h"
#include "shell/game_preferences.h"
#include "shell/world_clock.h"
#include "simulation/objects.h"
#include "tag_files/definitions.h"
#include "world/mesh.h"
#include "world/models.h"

#include <algorithm>

namespace vask {

// Draws debug shapes straight into bitmaps and keeps two pieces of file-level state: the loaded
// record and the list of visible flags. The wireframe walks the last frame's item list and reuses
// the screen positions its vertices already carry, so it projects nothing. World-space shapes take
// another path: circles and boxes are broken into segments, and draw_world_line alone does the
// view transform, near clipping and projection. collect_visible_flags has to run before
// draw_flag_circles, which draws from the list left by the latest collection.
const byte_swap_code render_variables_byte_swap[] = {_bs_begin_group, 1, _bs_begin_group, 8, _bs_2byte,
                                                     _bs_end_group, 112, _bs_end_group};
// The cast makes 0x8000 the int16 value -32768; without it the braces would reject the constant as
// narrowing. The empty braces zero the 112 unused bytes.
const render_variables default_render_variables = {{int16(0x8000), 8, 9, 2, 8, 8, 337, 971}, {}};

namespace {

definition_group render_variables_group = {
    "render variables", render_variables_group_tag, 1, 1, int16(sizeof(render_variables)), nullptr, nullptr, nullptr,
    &default_render_variables, render_variables_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, 0, 0,
    nullptr};
// Null until a load succeeds, and null again after a later load fails, so users of
// get_render_variables must test it.
const render_variables *loaded = nullptr;

constexpr rgb_color wireframe_color = {65535, 0, 0, 0};
constexpr rgb_color bounds_color = {0, 0, 65535, 0};
constexpr rgb_color selected_bounds_color = {65535, 65535, 0, 0};
constexpr rgb_color flag_circle_color = {65535, 0, 0, 0};
constexpr int32 submesh_size = 32;
// One unit short of 60 cells of 512 units (60 * 512 = 30720).
constexpr int32 farthest_line_end = 30719;
// View depth is negative in front of the camera, so a point counts as in front when its depth is
// below this value.
constexpr int32 nearest_line_depth = -34;

visible_flag_list flags = {};

point2d corner(const render_triangle_item *item, int i)
{
    return {item->corners[i].vertex->screen_x, item->corners[i].vertex->screen_y};
}

void line(bitmap_data *bitmap, const rgb_color &color, point2d a, point2d b)
{
    draw_line(bitmap, &color, 0, nullptr, nullptr, a, b);
}

// The source coordinates count cells, so multiples of 32 lie on a border: 64 does, 33 does not.
bool on_submesh_border(const render_vertex *v) { return v->source_a % submesh_size == 0 || v->source_b % submesh_size == 0; }

int16 saturate16(float v)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also enters this
    // branch and becomes 0. Converting NaN or an out-of-range float to int16 would be undefined.
    if (!(v > -32768.0f))
        return v != v ? 0 : -32768;
    if (v > 32767.0f)
        return 32767;
    return int16(v);
}

} // namespace

void initialize_render_variables()
{
    // Repeated calls allocate only once, so load_render_variables can call this each time.
    if (!render_variables_group.definitions)
        allocate_definitions(&render_variables_group);
}

bool load_render_variables(tag subgroup_tag)
{
    initialize_render_variables();
    make_definitions_valid(&render_variables_group);
    const int16 index = get_definition(&render_variables_group, subgroup_tag);
    if (index == NONE) {
        loaded = nullptr;
        report_error(error_data_missing, "render/render_variables", __LINE__, "render variables missing.");
        return false;
    }
    loaded = static_cast<const render_variables *>(get_definition_data(&render_variables_group, index));
    return true;
}

const render_variables *get_render_variables() { return loaded; }

// ---- The wireframe overlay.

void draw_triangle_outline(bitmap_data *bitmap, const render_triangle_item *item)
{
    line(bitmap, wireframe_color, corner(item, 0), corner(item, 1));
    line(bitmap, wireframe_color, corner(item, 1), corner(item, 2));
    line(bitmap, wireframe_color, corner(item, 2), corner(item, 0));
}

// Leaves out the edge from corner 2 back to corner 0.
void draw_triangle_open_outline(bitmap_data *bitmap, const render_triangle_item *item)
{
    line(bitmap, wireframe_color, corner(item, 0), corner(item, 1));
    line(bitmap, wireframe_color, corner(item, 1), corner(item, 2));
}

void draw_submesh_border_edges(bitmap_data *bitmap, const render_triangle_item *item)
{
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        // Both ends need a border coordinate: the edge (32, 5) to (32, 6) is drawn, the edge (32,
        // 5) to (33, 5) is not.
        if (on_submesh_border(item->corners[i].vertex) && on_submesh_border(item->corners[j].vertex))
            line(bitmap, wireframe_color, corner(item, i), corner(item, j));
    }
}

void fill_landscape_triangle(bitmap_data *bitmap, const render_triangle_item *item)
{
    const int32 width = render_map_width(), height = render_map_height();
    int32 columns = 0, rows = 0;
    for (const vertex_ref &c : item->corners) {
        // One corner off the map drops the whole triangle, before its centre is used for a terrain
        // lookup.
        if (c.vertex->source_a < 0 || c.vertex->source_a >= width || c.vertex->source_b < 0 ||
            c.vertex->source_b >= height)
            return;
        columns += c.vertex->source_a;
        rows += c.vertex->source_b;
    }
    // Averages the corners in world units. Multiplying before dividing keeps the fraction of a
    // cell: columns 10, 11 and 10 sum to 31 and give 31 * 512 / 3 = 5290, where dividing first
    // would give 5120.
    const world_point2d centre = {columns * 512 / 3, rows * 512 / 3};
    // Terrain type 6 gets no fill, but render_debug_wireframe still outlines the triangle
    // afterwards.
    if (get_mesh_terrain_type_at_point(&centre) == 6)
        return;
    const point2d points[3] = {corner(item, 0), corner(item, 1), corner(item, 2)};
    draw_polygon(bitmap, &wireframe_color, nullptr, 32768, get_transparency_table(0), points, 3);
}

void render_debug_wireframe(bitmap_data *destination, uint32 mask, uint32 wireframe_mode)
{
    const render_item_list *list = get_last_drawn_items();
    if (!list || !destination)
        return;
    for (const render_item *item = list->head; item; item = item->next) {
        // The caller's mask adds to the flags that exclude an item; culled and reflected items are
        // skipped whatever the mask. The kind test must come before the cast below, which is valid
        // for triangle items only.
        if (item->kind != _render_item_triangle || (item->flags & (mask | _item_culled | _item_reflection)))
            continue;
        const auto *t = reinterpret_cast<const render_triangle_item *>(item);
        const bool landscape = item->subkind == _subkind_landscape_triangle;
        const bool model = item->subkind == _subkind_model_triangle;
        switch (wireframe_mode) {
        case _wireframe_all: draw_triangle_outline(destination, t); break;
        case _wireframe_landscape_open:
            if (landscape)
                draw_triangle_open_outline(destination, t);
            break;
        case _wireframe_submesh_borders:
            if (landscape)
                draw_submesh_border_edges(destination, t);
            break;
        case _wireframe_landscape_filled:
            if (landscape) {
                // Filled first so that the outline lies on top.
                fill_landscape_triangle(destination, t);
                draw_triangle_outline(destination, t);
            }
            break;
        case _wireframe_landscape:
            if (landscape)
                draw_triangle_outline(destination, t);
            break;
        case _wireframe_models:
            if (model)
                draw_triangle_outline(destination, t);
            break;
        case 6:
        case 7: break;
        // The switch sits inside the item loop, so an unknown mode prints once for each triangle
        // that passes the filter, while modes 6 and 7 stay silent.
        default: debug_print("What is wireframe_mode: %d", int(wireframe_mode)); break;
        }
    }
}

// ---- World-space drawing.

const visible_flag_list *get_visible_flag_list() { return &flags; }

void collect_visible_flags(const visible_region *region)
{
    // Cleared before the preference test, so turning the preference off also empties the list and
    // draw_flag_circles draws nothing.
    flags.count = 0;
    if (!(get_game_preferences_flags() & 0x40))
        return;
    for (int32 row = region->first_row; row < region->end_row; ++row) {
        // Spans are indexed from the region's window row, not from map row 0; rows outside the
        // window have no span to read.
        const int32 window = row - region->window_row;
        if (window < 0 || window >= visible_window_size)
            continue;
        const row_span span = region->spans[window];
        for (int32 column = span.start; column < span.end; ++column) {
            int32 guard = 0;
            // Follows the cell's chain of objects. The guard ends the walk after 4096 steps, so a
            // chain that loops back on itself cannot hang the frame.
            for (int16 index = get_cell_first_object(column, row); index != NONE && guard < 4096; ++guard) {
                const object_data *o = get_object_data(index);
                if (!o)
                    break;
                // The list holds 32 indices; flags past them are left out.
                if (o->kind == _object_is_flag && !(o->flags & (_object_hidden | _object_not_drawn)) &&
                    flags.count < maximum_visible_flags)
                    flags.objects[flags.count++] = index;
                index = o->next_in_cell;
            }
        }
    }
}

void draw_flag_circles(view_data *view)
{
    const game_data_record *g = get_game_data();
    // The radii are 4 and 5 cells of 512 units; the larger one also applies when there is no game
    // data.
    const int32 radius = g && g->scoring_kind == 10 ? 2048 : 2560;
    for (int32 i = 0; i < flags.count; ++i)
        if (const object_data *o = get_object_data(int16(flags.objects[i])))
            draw_ground_circle(view, &o->position, radius, &flag_circle_color);
}

void draw_world_line(view_data *view, const world_point3d *a, const world_point3d *b, const rgb_color *color)
{
    if (!view->destination)
        return;
    // One end beyond the limit drops the whole line; it is not shortened.
    if (world_distance3d(&view->camera, a) > farthest_line_end || world_distance3d(&view->camera, b) > farthest_line_end)
        return;
    const int16 *m = view->matrix;
    float p[2][3];
    const world_point3d *ends[2] = {a, b};
    for (int e = 0; e < 2; ++e) {
        // The matrix is 2.14 fixed point, hence the shift by 14, and each view axis reads every
        // third entry. The 64-bit differences leave room for the sum of three products.
        const int64 dx = int64(ends[e]->x) - view->camera.x, dy = int64(ends[e]->y) - view->camera.y,
                    dz = int64(ends[e]->z) - view->camera.z;
        p[e][0] = float((dx * m[0] + dy * m[3] + dz * m[6]) >> 14);
        p[e][1] = float((dx * m[1] + dy * m[4] + dz * m[7]) >> 14);
        p[e][2] = float((dx * m[2] + dy * m[5] + dz * m[8]) >> 14);
    }
    if (!(p[0][2] < nearest_line_depth) && !(p[1][2] < nearest_line_depth))
        return;
    // An end at or behind the near plane is brought to it along the line, so its
    // projection stays bounded.
    for (int e = 0; e < 2; ++e) {
        if (p[e][2] < nearest_line_depth)
            continue;
        const float *far_end = p[1 - e];
        // At most one end is behind here, so far_end is in front and the divisor is not 0. With
        // far depth -100 and near depth 32, t = 66 / 132 = 0.5, and the end moves to the middle of
        // the line.
        const float t = (float(nearest_line_depth) - far_end[2]) / (p[e][2] - far_end[2]);
        for (int k = 0; k < 3; ++k)
            p[e][k] = far_end[k] + (p[e][k] - far_end[k]) * t;
        // Set exactly, so rounding in the interpolation cannot leave the end off the near plane.
        p[e][2] = float(nearest_line_depth);
    }
    point2d s[2];
    bool any_inside = false;
    for (int e = 0; e < 2; ++e) {
        const float inverse = 1.0f / p[e][2];
        // The depth is negative, so the minus sign puts positive view x to the right: x 100 at
        // depth -200 with scale 320 and centre 320 gives 320 + 160 = 480. The plus sign below
        // likewise puts positive view y towards the top.
        s[e].x = saturate16(float(view->centre_x) - (p[e][0] * float(view->horizontal_scale)) * inverse);
        s[e].y = saturate16(float(view->centre_y) + (p[e][1] * float(view->vertical_scale)) * inverse);
        any_inside |= s[e].x >= 0 && s[e].x <= view->width && s[e].y >= 0 && s[e].y <= view->height;
    }
    // Needs at least one projected end within the view, its edges included.
    if (any_inside)
        draw_line(view->destination, color, 0, nullptr, nullptr, s[0], s[1]);
}

void draw_ground_circle(view_data *view, const world_point3d *centre, int32 radius, const rgb_color *color)
{
    // Six segments for each 512 units of radius, and at least 16: radius 2560 gives 30, radius
    // 1024 would give 12 and gets 16.
    const int32 n = std::max(radius * 6 / 512, int32(16));
    const int32 width = render_map_width(), height = render_map_height();
    auto point_at = [&](int32 k) {
        world_point3d p;
        if (k == 0) {
            p = {centre->x + radius, centre->y, 0};
        } else {
            // The angle counts 65536 to a turn, and the remainder brings k = n back to 0 to close
            // the circle. For n = 30 and k = 10 it is 21845, which rounds to table entry 341 of
            // 1024, a third of a turn.
            const int32 a = int32((int64(k) * 65536 / n) % 65536);
            const int32 index = ((a + 32) >> 6) % 1024;
            p = {centre->x + ((radius * cosine_table[index]) >> 14), centre->y + ((radius * sine_table[index]) >> 14), 0};
        }
        // Points past the map edge slide onto its last unit. The inner max keeps the clamp's
        // bounds in order when the map has no size.
        p.x = std::clamp(p.x, int32(0), std::max(width * 512 - 1, int32(0)));
        p.y = std::clamp(p.y, int32(0), std::max(height * 512 - 1, int32(0)));
        p.z = render_surface_height(p.x, p.y);
        return p;
    };
    world_point3d previous = point_at(0);
    for (int32 k = 1; k <= n; ++k) {
        const world_point3d next = point_at(k);
        // Points over cells off the map leave their segments out.
        if (previous.z != -4096 && next.z != -4096)
            draw_world_line(view, &previous, &next, color);
        previous = next;
    }
}

void draw_world_box(view_data *view, const world_point3d *least, const world_point3d *greatest,
                    const rgb_color *color)
{
    auto P = [&](bool x, bool y, bool z) {
        return world_point3d{x ? greatest->x : least->x, y ? greatest->y : least->y, z ? greatest->z : least->z};
    };
    for (bool x : {false, true}) {
        // Neighbouring corners differ in one axis, so the four lines go around one face. Two faces
        // give eight edges, and the loop below adds the four that run along x.
        const world_point3d a = P(x, 0, 0), b = P(x, 0, 1), c = P(x, 1, 1), d = P(x, 1, 0);
        draw_world_line(view, &a, &b, color);
        draw_world_line(view, &b, &c, color);
        draw_world_line(view, &c, &d, color);
        draw_world_line(view, &d, &a, color);
    }
    const bool order[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const auto &yz : order) {
        const world_point3d a = P(0, yz[0], yz[1]), b = P(1, yz[0], yz[1]);
        draw_world_line(view, &a, &b, color);
    }
}

void draw_model_bounds(int16 model_index, bool selected)
{
    const view_data *last = get_last_render_view();
    const model_data *model = get_model_data(model_index);
    if (!last || !model)
        return;
    // A copy, because the last view is const and the drawing calls take a mutable one. It carries
    // the same destination pointer, so the lines land in the same bitmap.
    view_data view = *last;
    draw_world_box(&view, &model->bounds[0], &model->bounds[1], selected ? &selected_bounds_color : &bounds_color);
}

} // namespace vask
