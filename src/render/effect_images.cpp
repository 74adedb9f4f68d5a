// Effect images: projection of the world's effect pictures into bitmap rectangles
// (scaled round the frame's key point) or camera-facing sprite quads, and their
// shadows, all from the frame pool.
#include "render/effect_images.h"

#include "graphics/shapes.h"
#include "render/render_maps.h"
#include "render/sprites.h"
#include "world/connectors.h"
#include "world/lightning.h"
#include "world/local_projectile_groups.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/mirror_groups.h"
#include "world/particle_systems.h"

#include <algorithm>
#include <utility>

namespace vask {

namespace {

// Turns effect pictures and quads from world positions into items for the view being built.
// fill_effect_view packs the view and its visible rows into an effect_view, which
// start_world_effects and draw_world_effects pass to the world's effect code. draw_effect_image
// and draw_effect_quad subtract the camera, rotate by the view matrix and project; depth comes out
// negative in front of the camera. They need an item list or depth buckets and draw nothing
// without either. Shadows take another path, onto lists hung on the view. When render memory runs
// out, a quad or shadow is dropped.
int16 clamp16(int64 v) { return int16(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

} // namespace

void fill_effect_view(effect_view *out, view_data *view, const visible_region *region, render_item_list *items)
{
    *out = {};
    out->view = view;
    out->items = items;
    out->camera = view->camera;
    out->reflections = !(view->flags & _view_no_reflections);
    for (int i = 0; i < 9; ++i)
        out->matrix[i] = view->matrix[i];
    out->ticks = view->ticks_since_last_view;
    // Without a region the row range is empty and the spans keep the zeros from the clear above,
    // so no row counts as visible.
    if (!region) {
        out->first_row = out->end_row = 0;
        return;
    }
    // Spans are indexed from window_row, not from first_row; start_world_effects depends on this
    // when it rebases them.
    out->window_row = region->window_row;
    out->first_row = region->first_row;
    out->end_row = region->end_row;
    out->least_column = region->least_column;
    // The two span arrays have their own size constants, so the copy stops at the smaller one.
    for (int i = 0; i < effect_view_rows && i < visible_window_size; ++i) {
        out->spans[i].start = region->spans[i].start;
        out->spans[i].end = region->spans[i].end;
    }
}

void draw_effect_image(view_data *view, render_item_list *items, const effect_image *image)
{
    if (!view || (!items && !view->depth_buckets))
        return;
    const collection_frame *frame = get_collection_frame(image->collection, image->frame);
    if (!frame)
        return;
    const int16 *m = view->matrix;
    // The matrix holds fractions with 14 bits, so an offset of 512 times 16384 comes back as 512
    // after the shift. The products are taken in 64 bits because a 32-bit offset times a matrix
    // entry can overflow.
    const int64 dx = int64(image->position.x) - view->camera.x, dy = int64(image->position.y) - view->camera.y,
                dz = int64(image->position.z) - view->camera.z;
    const int64 v[3] = {(dx * m[0] + dy * m[3] + dz * m[6]) >> 14, (dx * m[1] + dy * m[4] + dz * m[7]) >> 14,
                        (dx * m[2] + dy * m[5] + dz * m[8]) >> 14};
    // Points at or behind the camera go no further, which also keeps the division by depth below
    // from meeting zero.
    if (v[2] >= -1)
        return;
    const uint16 level = image->transparency;
    if (image->sprite) {
        const int16 position[3] = {clamp16(v[0]), clamp16(v[1]), clamp16(v[2])};
        const sprite_parameters parameters = {uint32((image->flags & 0x4) ? _sprite_reflection : 0u), image->collection,
                                              image->shading_set, level, image->width_scale, image->height_scale, 0};
        render_sprite(frame, position, image->direction, view, items, &parameters);
        return;
    }
    // Scales have 8 fraction bits: an extent of 40 at scale 384 becomes 60.
    int64 up = int64(frame->extent_above) * image->height_scale >> 8;
    int64 down = int64(frame->extent_below) * image->height_scale >> 8;
    const int64 left = int64(frame->extent_left) * image->width_scale >> 8;
    const int64 right = int64(frame->extent_right) * image->width_scale >> 8;
    // Flips the picture's extents about its key point: up 60 and down -20 become up 20 and down
    // -60.
    if (image->flags & 0x40) {
        const int64 t = up;
        up = -down;
        down = -t;
    }
    // The inverse is negative for a visible point. Subtracting in sx therefore puts positive x
    // right of the centre, and adding in sy puts positive y above it, given positive scales.
    const float inverse = 1.0f / float(v[2]);
    auto sx = [&](int64 x) { return int64(float(view->centre_x) - float(x) * float(view->horizontal_scale) * inverse); };
    auto sy = [&](int64 y) { return int64(float(y) * float(view->vertical_scale) * inverse + float(view->centre_y)); };
    int64 l = sx(v[0] + left), r = sx(v[0] + right), t = sy(v[1] + up), b = sy(v[1] + down);
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    // Drops empty rectangles and those wholly outside the view. One that overlaps an edge is
    // passed on uncut, held only to 16 bits.
    if (l >= r || t >= b || r <= 0 || b <= 0 || l >= view->width || t >= view->height)
        return;
    insert_particle_item(frame, items, image->collection, image->shading_set, level, clamp16(l), clamp16(r),
                         clamp16(t), clamp16(b), int32(v[2]), view->depth_buckets);
}

void draw_effect_quad(view_data *view, render_item_list *items, const effect_quad *quad)
{
    if (!view || (!items && !view->depth_buckets))
        return;
    const collection_frame *frame = get_collection_frame(quad->collection, quad->frame);
    if (!frame)
        return;
    const int16 *m = view->matrix;
    sprite_quad q = {};
    // Depths are negative, so the maximum is the nearest corner: -900, -700, -800 and -1000 give
    // -700, which becomes the depth of the whole quad.
    int32 deepest = -32768;
    for (int k = 0; k < 4; ++k) {
        const world_point3d &c = quad->corners[k];
        const int64 dx = int64(c.x) - view->camera.x, dy = int64(c.y) - view->camera.y,
                    dz = int64(c.z) - view->camera.z;
        const int64 v[3] = {(dx * m[0] + dy * m[3] + dz * m[6]) >> 14, (dx * m[1] + dy * m[4] + dz * m[7]) >> 14,
                            (dx * m[2] + dy * m[5] + dz * m[8]) >> 14};
        // Every corner in front of the near limit and within 16 bits: the projection
        // pass divides by depth and the vertices hold 16-bit view coordinates, so a
        // quad reaching behind the camera or past the far range is left out whole.
        if (v[2] >= -34 || v[0] < -32768 || v[0] > 32767 || v[1] < -32768 || v[1] > 32767 || v[2] < -32768)
            return;
        auto *vertex = static_cast<render_vertex *>(allocate_render_memory(sizeof(render_vertex)));
        if (!vertex)
            return;
        *vertex = {};
        vertex->view_x = int16(v[0]);
        vertex->view_y = int16(v[1]);
        vertex->view_z = int16(v[2]);
        q.corners[k] = vertex;
        deepest = std::max(deepest, int32(v[2]));
    }
    // Triangles wound the other way on screen are culled: a quad seen from its back
    // (a panel from the fence's far side, a ring from below) takes its corners in the
    // reverse order, which turns its picture over left to right.
    float sx[4], sy[4];
    for (int k = 0; k < 4; ++k) {
        const float inverse = 1.0f / float(q.corners[k]->view_z);
        sx[k] = float(view->centre_x) - float(q.corners[k]->view_x) * float(view->horizontal_scale) * inverse;
        sy[k] = float(q.corners[k]->view_y) * float(view->vertical_scale) * inverse + float(view->centre_y);
    }
    // Cross product of the screen edges from corner 0 to corners 3 and 2. Its sign tells which way
    // the quad is wound; a zero area is reversed too.
    const float winding = (sx[3] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[3] - sy[0]);
    if (winding <= 0.0f) {
        std::swap(q.corners[0], q.corners[3]);
        std::swap(q.corners[1], q.corners[2]);
    }
    q.flags = quad->reflection ? uint32(_item_reflection | _item_blended | _item_upside_down) : uint32(_item_blended);
    q.collection = quad->collection;
    q.color_table = quad->shading_set;
    q.level = quad->transparency;
    q.frame = frame;
    q.depth = deepest;
    insert_sprite_quad(view, &q, items);
}

void add_effect_shadow(view_data *view, int16 list, int32 x, int32 y, int16 collection, int16 bitmap,
                       uint16 strength)
{
    // The list number indexes shadow_lists directly, so anything but 0 or 1 is refused before
    // memory is taken.
    if (!view || list < 0 || list > 1)
        return;
    auto *s = static_cast<render_shadow *>(allocate_render_memory(sizeof(render_shadow)));
    if (!s)
        return;
    s->x = clamp16(x);
    s->y = clamp16(y);
    s->collection = uint8(collection);
    s->bitmap = bitmap;
    s->intensity = strength;
    // Pushed at the head, so the list runs from the newest shadow to the oldest.
    s->next = static_cast<render_shadow *>(view->shadow_lists[list]);
    view->shadow_lists[list] = s;
}

void start_world_effects(view_data *view, const visible_region *region)
{
    effect_view effects;
    fill_effect_view(&effects, view, region, nullptr);
    // Rebases the spans so that entry 0 belongs to first_row. With window_row 10 and first_row 12,
    // entry 0 is read from effects.spans[2]; entries that fall outside the source array become
    // empty spans.
    int16 spans[effect_view_rows][2];
    for (int32 i = 0; i < effect_view_rows; ++i) {
        const int32 w = effects.first_row - effects.window_row + i;
        spans[i][0] = w >= 0 && w < effect_view_rows ? effects.spans[w].start : int16(0);
        spans[i][1] = w >= 0 && w < effect_view_rows ? effects.spans[w].end : int16(0);
    }
    // Points at the local span array, so rows is valid only until this function returns.
    const media_visible_rows rows = {effects.first_row, effects.end_row, spans};
    spawn_visible_media_effects(effects.ticks, &rows);
    spawn_particle_splashes(&effects);
}

// The effect_view is a local built anew on each call, so a drawing pass that needs part of it
// later has to copy that part.
void draw_world_effects(view_data *view, const visible_region *region)
{
    // No item list: every picture goes into the depth buckets.
    effect_view effects;
    fill_effect_view(&effects, view, region, nullptr);
    draw_mesh_effects(&effects);
    draw_lightning(&effects);
    draw_connectors(&effects);
    draw_local_projectile_groups(&effects);
    if (get_current_mesh_flags() & _mesh_fire_allowed)
        draw_mirror_groups(&effects);
}

} // namespace vask
