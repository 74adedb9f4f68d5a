// The pending-order display: the box selection's rubber band as render items of the
// frame, and the facing arrows drawn over the finished view. Both read the selection's
// pointer state each frame and allocate only from the frame's pool.
#include "interface/pending_orders.h"

#include "interface/interface.h"
#include "interface/selection.h"
#include "render/render.h"
#include "render/render_scene.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"

#include <algorithm>
#include <cmath>

namespace vask {

namespace {

constexpr uint16 bar_translucency = 32768;
constexpr uint16 interior_translucency = 54613;

void add_bar(const view_data *view, render_item_list *list, int16 left, int16 top, int16 right, int16 bottom,
             const rgb_color &color, uint16 translucency)
{
    auto *item = static_cast<render_rectangle_item *>(allocate_render_memory(sizeof(render_rectangle_item)));
    if (!item)
        return;
    item->header.flags = 0;
    item->header.kind = _render_item_rectangle;
    item->header.subkind = _subkind_flat_rectangle;
    // The two depth words: nearest of all, so the band covers the scene.
    item->header.depth = 32768;
    item->extra = 32767;
    item->left = left;
    item->top = top;
    item->right = right;
    item->bottom = bottom;
    // The rows the mapper may fill: the whole view (the frame's pool holds whatever the
    // last frame left there, and rows left unset drew no bar at all).
    item->clip_top = 0;
    item->clip_bottom = view->height;
    item->level = translucency;
    item->color = color;
    insert_render_item_in_list(list, &item->header, false);
}

// The unit vector of an angle at a distance, from the shared tables.
world_point3d offset(const world_point3d &p, int32 a, int32 distance)
{
    const int32 index = ((a + 32) >> 6) & (trig_table_size - 1);
    return {p.x + distance * cosine_table[index] / 16384, p.y + distance * sine_table[index] / 16384, p.z};
}

void fill(view_data *view, const world_point3d *corners, int16 count, const rgb_color &color)
{
    point2d points[4];
    for (int16 i = 0; i < count; ++i)
        if (!interface_world_to_screen(view, &corners[i], &points[i]))
            return;
    draw_polygon(view->destination, &color, nullptr, 0, nullptr, points, count);
}

} // namespace

void draw_drag_rectangle(view_data *view, visible_region *, render_item_list *list)
{
    clear_render_item_list(list);
    int16 left, top, right, bottom;
    if (!get_drag_rectangle(&left, &top, &right, &bottom))
        return;
    rgb_color color;
    get_interface_color(1, &color);
    const int16 cl = std::max<int16>(left, 0), ct = std::max<int16>(top, 0);
    const int16 cr = std::min<int16>(right, view->width), cb = std::min<int16>(bottom, view->height);
    const int16 t = (view->flags & _view_half_size) ? 1 : 2;
    if (right - left > 2 * t && bottom - top > 2 * t) {
        add_bar(view, list, left, top, right, int16(top + t), color, bar_translucency);
        add_bar(view, list, left, int16(bottom - t), right, bottom, color, bar_translucency);
        add_bar(view, list, left, int16(top + t), int16(left + t), int16(bottom - t), color, bar_translucency);
        add_bar(view, list, int16(right - t), int16(top + t), right, int16(bottom - t), color, bar_translucency);
        // The view's box-interior word (cleared by the view build) asks for a dark interior.
        if (view->reserved[0]) {
            const rgb_color black{0, 0, 0, 0};
            add_bar(view, list, int16(cl + t), int16(ct + t), int16(cr - t), int16(cb - t), black, interior_translucency);
        }
        return;
    }
    // A thin box: one bar at least t wide and high, widened toward the view's inside.
    int16 l = cl, r = cr, tp = ct, b = cb;
    if (r - l < t) {
        if (r >= view->width)
            l = int16(r - t);
        else
            r = int16(l + t);
    }
    if (b - tp < t) {
        if (b >= view->height)
            tp = int16(b - t);
        else
            b = int16(tp + t);
    }
    add_bar(view, list, l, tp, r, b, color, bar_translucency);
}

bool interface_world_to_screen(const view_data *view, const world_point3d *point, point2d *screen)
{
    const int64 d[3] = {int64(point->x) - view->camera.x, int64(point->y) - view->camera.y,
                        int64(point->z) - view->camera.z};
    const int16 *m = view->matrix;
    const int64 lateral = (d[0] * m[0] + d[1] * m[3] + d[2] * m[6]) >> 14;
    const int64 vertical = (d[0] * m[1] + d[1] * m[4] + d[2] * m[7]) >> 14;
    const int64 depth = (d[0] * m[2] + d[1] * m[5] + d[2] * m[8]) >> 14;
    // The renderer's depth is negative in front of the camera: a point at or behind it
    // has no place on the screen.
    if (depth >= 0)
        return false;
    const double x = double(view->centre_x) - double(lateral) * view->horizontal_scale / double(depth);
    const double y = double(view->centre_y) + double(vertical) * view->vertical_scale / double(depth);
    if (!(x > -32769.0 && x < 32768.0 && y > -32769.0 && y < 32768.0))
        return false;
    screen->x = int16(x);
    screen->y = int16(y);
    return true;
}

void draw_facing_arrow(view_data *view, const world_point3d *p, angle facing)
{
    rgb_color color;
    get_interface_color(1, &color);
    const int32 a = facing;
    const world_point3d A = offset(*p, a + 16384, 32), B = offset(*p, a - 16384, 32);
    const world_point3d shaft[4] = {A, offset(A, a, 768), offset(B, a, 768), B};
    fill(view, shaft, 4, color);
    const world_point3d tip = offset(*p, a, 896);
    const world_point3d head[3] = {tip, offset(tip, a + 32768 + 4096, 256), offset(tip, a + 32768 - 4096, 256)};
    fill(view, head, 3, color);
}

void draw_selection_facing_arrows(view_data *view, angle facing)
{
    const selection_group *s = get_selection();
    for (int16 i = 0; i < s->count; ++i) {
        const monster_data *m = get_monster_data(s->monsters[i]);
        const object_data *body = m ? get_object_data(m->body) : nullptr;
        if (!body)
            continue;
        const world_point2d a{body->position.x, body->position.y}, b{view->camera.x, view->camera.y};
        if (world_distance2d(&a, &b) <= facing_arrow_range)
            draw_facing_arrow(view, &body->position, facing);
    }
}

void draw_pending_order_hook(view_data *view)
{
    int16 kind;
    world_point3d start, end;
    if (!view || !view->destination || !get_facing_drag(&kind, &start, &end))
        return;
    const angle facing = direction_angle2d(end.x - start.x, end.y - start.y);
    if (kind == 0)
        draw_facing_arrow(view, &start, facing);
    else
        draw_selection_facing_arrows(view, facing);
}

} // namespace vask
