// Picking over the last frame's drawn items: triangles for vertices, the ground and
// model triangles, screen rectangles that carry an object index for objects. Each
// call walks on from where the previous one stopped.
#include "render/picking.h"

#include "simulation/objects.h"

#include <cstdlib>

namespace vask {

namespace {

constexpr uint32 object_solid = 0x400;
constexpr int16 vertex_pick_distance = 5;
constexpr int16 pick_tolerance = 15;

struct pick_point {
    int16 x, y;
};

const render_triangle_item *as_triangle(const render_item *item)
{
    return reinterpret_cast<const render_triangle_item *>(item);
}

bool point_in_screen_triangle(const render_item *item, const pick_request *r)
{
    if (!(r->flags & _pick_point))
        return true;
    const render_triangle_item *t = as_triangle(item);
    const int64 x0 = t->corners[0].vertex->screen_x, y0 = t->corners[0].vertex->screen_y;
    const int64 x1 = t->corners[1].vertex->screen_x, y1 = t->corners[1].vertex->screen_y;
    const int64 x2 = t->corners[2].vertex->screen_x, y2 = t->corners[2].vertex->screen_y;
    const int64 px = r->point_x, py = r->point_y;
    return (x0 - x2) * (py - y2) - (y0 - y2) * (px - x2) >= 0 && (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0) >= 0 &&
           (x2 - x1) * (py - y1) - (y2 - y1) * (px - x1) >= 0;
}

bool pick_triangle_vertex(const render_item *item, pick_request *r)
{
    if (r->vertex_index > 2) {
        r->vertex_index = 0;
        return false;
    }
    const render_triangle_item *t = as_triangle(item);
    for (int16 i = r->vertex_index; i <= 2; ++i) {
        const render_vertex *v = t->corners[i].vertex;
        bool hit;
        if (r->flags & _pick_point)
            hit = std::abs(v->screen_x - r->point_x) <= vertex_pick_distance &&
                  std::abs(v->screen_y - r->point_y) <= vertex_pick_distance;
        else
            hit = r->left <= v->screen_x && v->screen_x <= r->right && r->top <= v->screen_y &&
                  v->screen_y < r->bottom;
        if (hit) {
            r->vertex_index = int16(i + 1);
            r->vertex_a = v->source_a;
            r->vertex_b = v->source_b;
            return true;
        }
    }
    r->vertex_index = 0;
    return false;
}

// The affine map from the screen to three values given at the corners.
float affine_value(const float x[3], const float y[3], const float value[3], float px, float py)
{
    const float det = (y[1] - y[0]) * (x[2] - x[0]) - (y[2] - y[0]) * (x[1] - x[0]);
    if (det == 0.0f)
        return value[0];
    const float a = ((y[1] - y[0]) * (value[2] - value[0]) - (y[2] - y[0]) * (value[1] - value[0])) / det;
    const float b = ((x[2] - x[0]) * (value[1] - value[0]) - (x[1] - x[0]) * (value[2] - value[0])) / det;
    return value[0] + a * (px - x[0]) + b * (py - y[0]);
}

int32 truncate_float(float value)
{
    if (!(value > -2147483648.0f))
        return value != value ? 0 : INT32_MIN;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    return int32(value);
}

void screen_corners(const render_triangle_item *t, float x[3], float y[3])
{
    for (int i = 0; i < 3; ++i) {
        x[i] = float(t->corners[i].vertex->screen_x);
        y[i] = float(t->corners[i].vertex->screen_y);
    }
}

void pick_landscape_point(const render_item *item, pick_point point, world_point2d *out)
{
    const render_triangle_item *t = as_triangle(item);
    float x[3], y[3], wx[3], wy[3];
    screen_corners(t, x, y);
    for (int i = 0; i < 3; ++i) {
        wx[i] = float(int32(t->corners[i].vertex->source_a) * 512);
        wy[i] = float(int32(t->corners[i].vertex->source_b) * 512);
    }
    out->x = truncate_float(affine_value(x, y, wx, point.x, point.y));
    out->y = truncate_float(affine_value(x, y, wy, point.x, point.y));
}

void pick_model_point(const view_data *view, const render_item *item, pick_point point, world_point3d *out)
{
    const render_triangle_item *t = as_triangle(item);
    float x[3], y[3], v[3][3];
    screen_corners(t, x, y);
    for (int i = 0; i < 3; ++i) {
        v[0][i] = t->corners[i].vertex->view_x;
        v[1][i] = t->corners[i].vertex->view_y;
        v[2][i] = t->corners[i].vertex->view_z;
    }
    int64 in_view[3];
    for (int k = 0; k < 3; ++k)
        in_view[k] = truncate_float(affine_value(x, y, v[k], point.x, point.y));
    matrix3x3 inverse;
    build_inverse_orientation_matrix(&inverse, view->facing, view->pitch);
    int64 world[3];
    for (int c = 0; c < 3; ++c)
        world[c] = (in_view[0] * inverse.m[0][c] + in_view[1] * inverse.m[1][c] + in_view[2] * inverse.m[2][c]) >> 14;
    out->x = int32(view->camera.x + world[0]);
    out->y = int32(view->camera.y + world[1]);
    out->z = int32(view->camera.z + world[2]);
}

struct pick_box {
    int32 left, top, right, bottom;
};

// Whether the request meets the box, and how far outside it a point lies (0 or less
// inside).
bool test_pick_box(const pick_request *r, const pick_box &box, int32 *distance)
{
    if (r->flags & _pick_point) {
        const int32 t = r->tolerance;
        if (!(box.left - t <= r->point_x && r->point_x <= box.right + t && box.top - t <= r->point_y &&
              r->point_y <= box.bottom + t))
            return false;
        int32 d = box.left - r->point_x;
        const int32 others[3] = {r->point_x - box.right, box.top - r->point_y, r->point_y - box.bottom};
        for (int32 o : others)
            if (o > d)
                d = o;
        *distance = d;
        return true;
    }
    *distance = 0;
    return r->left < box.right && r->right > box.left && r->top < box.bottom && r->bottom > box.top;
}

// The screen box of a solid object's collision cylinder; false behind the camera.
bool cylinder_box(const view_data *view, const object_data *o, pick_box *box)
{
    const int64 dx = int64(o->position.x) - view->camera.x, dy = int64(o->position.y) - view->camera.y,
                dz = int64(o->position.z) - view->camera.z;
    const int16 *m = view->matrix;
    const int64 a = (dx * m[0] + dy * m[3] + dz * m[6]) >> 14;
    const int64 b = (dx * m[1] + dy * m[4] + dz * m[7]) >> 14;
    const int64 c = (dx * m[2] + dy * m[5] + dz * m[8]) >> 14;
    if (c >= 0)
        return false;
    const int64 sx = view->horizontal_scale, sy = view->vertical_scale;
    box->left = int32(view->centre_x - (a - o->radius) * sx / c);
    box->right = int32(view->centre_x - (a + o->radius) * sx / c);
    box->top = int32(view->centre_y + (b + o->top) * sy / c);
    box->bottom = int32(view->centre_y + (b + o->bottom) * sy / c);
    return true;
}

// 1 for an object whose box holds the point (or meets the rectangle); a hit within
// the tolerance only is remembered as the best near miss and gives 0.
int pick_sprite_item(const view_data *view, const render_item *item, pick_request *r, int32 *best)
{
    const int16 index = int16(item->flags >> 16);
    if (index == NONE)
        return 0;
    const object_data *o = get_object_data(index);
    if (!o)
        return 0;
    const bool solid = o->flags & object_solid;
    if ((r->flags & _pick_solid_objects_only) && !solid)
        return 0;
    const auto *rect = reinterpret_cast<const render_rectangle_item *>(item);
    pick_box box = {rect->left, rect->top, rect->right, rect->bottom};
    int32 d;
    if (!test_pick_box(r, box, &d))
        return 0;
    if (solid && (!cylinder_box(view, o, &box) || !test_pick_box(r, box, &d)))
        return 0;
    if (d > 0) {
        if (*best == NONE || d < *best) {
            r->object = index;
            r->near_miss = 1;
            *best = d;
        }
        return 0;
    }
    r->object = index;
    r->near_miss = 0;
    *best = 0;
    return 1;
}

int16 clamp16(int32 v, int32 low, int32 high) { return int16(v < low ? low : v > high ? high : v); }

} // namespace

void start_pick_iteration(pick_request *request)
{
    const render_item_list *list = get_last_drawn_items();
    request->cursor = list ? list->head : nullptr;
    request->vertex_index = 0;
}

void initialize_point_pick(pick_request *request, int16 x, int16 y, uint32 flags)
{
    if (const view_data *view = get_last_render_view()) {
        x = clamp16(x, 0, view->width);
        y = clamp16(y, 0, view->height);
    }
    request->point_x = x;
    request->point_y = y;
    request->flags = (flags & ~uint32(_pick_point | _pick_rectangle | _pick_reserved)) | _pick_point;
    start_pick_iteration(request);
}

void initialize_rectangle_pick(pick_request *request, int16 top, int16 left, int16 bottom, int16 right, uint32 flags)
{
    struct {
        int16 top, left, bottom, right;
    } rectangle = {top, left, bottom, right};
    if (rectangle.top < 0)
        rectangle.top = 0;
    if (rectangle.left < 0)
        rectangle.left = 0;
    if (const view_data *view = get_last_render_view()) {
        if (rectangle.bottom > view->height)
            rectangle.bottom = view->height;
        if (rectangle.right > view->width)
            rectangle.right = view->width;
    }
    request->top = rectangle.top;
    request->left = rectangle.left;
    request->bottom = rectangle.bottom;
    request->right = rectangle.right;
    request->flags = (flags & ~uint32(_pick_point | _pick_rectangle | _pick_reserved)) | _pick_rectangle;
    start_pick_iteration(request);
}

uint32 find_next_pick_hit(pick_request *r)
{
    const view_data *view = get_last_render_view();
    r->hit_kind = 0;
    // Picking before the map's first frame finds nothing.
    if (!view)
        return 0;
    r->tolerance = (r->flags & _pick_with_tolerance) ? pick_tolerance : 0;
    if (view->flags & _view_half_size)
        r->tolerance = int16(r->tolerance / 2);
    if (r->flags & _pick_point) {
        if (r->point_x < 0 || r->point_x > view->width || r->point_y < 0 || r->point_y > view->height)
            return 0;
    } else if (r->flags & _pick_rectangle) {
        if (r->left > r->right || r->top > r->bottom || r->top > view->height || r->bottom < 0 ||
            r->left > view->width || r->right < 0)
            return 0;
        r->left = r->left < 0 ? 0 : r->left;
        r->top = r->top < 0 ? 0 : r->top;
        r->right = r->right > view->width ? view->width : r->right;
        r->bottom = r->bottom > view->height ? view->height : r->bottom;
    } else {
        return 0;
    }

    const pick_point point = {r->point_x, r->point_y};
    int32 best = NONE;
    uint32 result = 0;
    bool vertex_hit = false;
    const render_item *item = r->cursor;
    for (; item && !result; ) {
        if (item->flags & (_item_culled | _item_reflection)) {
            item = item->next;
            continue;
        }
        if (item->kind == _render_item_triangle) {
            if ((r->flags & _pick_landscape_vertex) && item->subkind == _subkind_landscape_triangle &&
                pick_triangle_vertex(item, r)) {
                result = _pick_landscape_vertex;
                vertex_hit = true;
                break;
            }
            if ((r->flags & _pick_model_vertex) && item->subkind == _subkind_model_triangle &&
                pick_triangle_vertex(item, r)) {
                result = _pick_model_vertex;
                vertex_hit = true;
                break;
            }
            if ((r->flags & (_pick_landscape | _pick_model)) && point_in_screen_triangle(item, r)) {
                if (item->subkind == _subkind_landscape_triangle && (r->flags & _pick_landscape)) {
                    result = _pick_landscape;
                    pick_landscape_point(item, point, &r->landscape_point);
                } else if (item->subkind == _subkind_model_triangle && (r->flags & _pick_model)) {
                    result = _pick_model;
                    r->model = int16((item->flags >> 16) & 0x7F);
                    r->triangle = int16(item->flags >> 23);
                    pick_model_point(view, item, point, &r->model_point);
                }
            }
        } else if (item->kind == _render_item_rectangle && item->subkind != _subkind_flat_rectangle &&
                   (r->flags & _pick_object)) {
            if (pick_sprite_item(view, item, r, &best))
                result = _pick_object;
        }
        // A triangle or rectangle hit moves on, so each item is reported once; a hit
        // found after a near miss stays for the next call.
        if (!result || best == NONE)
            item = item->next;
        else if (result == _pick_object)
            item = item->next;
    }
    if (best != NONE) {
        // A near miss stands for whatever ended the walk; a vertex hit that ended it
        // is tested again by the next call from the same corner.
        if (vertex_hit)
            r->vertex_index = int16(r->vertex_index - 1);
        result = _pick_object;
    }
    r->cursor = item;
    r->hit_kind = result;
    return result;
}

} // namespace vask
