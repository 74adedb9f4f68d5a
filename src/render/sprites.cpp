// Sprite quads and particle items, carved from the frame pool. The quad's corners are
// left unprojected; the frame's projection pass projects and culls them with the rest.
#include "render/sprites.h"

#include "cseries/world_math.h"

namespace vask {

namespace {

// Turns collection frames into render items: stretched quads for sprites, plain rectangles for
// particles. render_sprite rotates the direction into view space, lays four corners along it and
// hands the quad to insert_sprite_quad, which files two triangles sharing those vertices.
// insert_particle_item takes ready-made limits and files one rectangle. Items and vertices come
// from the frame pool, so a failed allocation ends the call with false.
constexpr uint32 frame_mirrored = 0x1, frame_upside_down = 0x2, frame_second_table = 0x4;

// Sets the view position alone, narrowed to 16 bits; the screen fields stay unset until the
// projection pass. Null when the pool is full.
render_vertex *new_vertex(const int16 position[3], int32 dx, int32 dy, int32 dz)
{
    auto *v = static_cast<render_vertex *>(allocate_render_memory(sizeof(render_vertex)));
    if (!v)
        return nullptr;
    v->view_x = int16(position[0] + dx);
    v->view_y = int16(position[1] + dy);
    v->view_z = int16(position[2] + dz);
    return v;
}

} // namespace

bool render_sprite(const collection_frame *frame, const int16 position[3], const int16 direction[3], view_data *view,
                   render_item_list *list, const sprite_parameters *parameters)
{
    const bool reflection = parameters->flags & _sprite_reflection;
    int32 up = frame->extent_above, left = frame->extent_left, right = frame->extent_right,
          down = frame->extent_below;
    // A reflection swaps and negates the vertical extents: up 10 and down -2 become up 2 and down
    // -10.
    if (reflection) {
        const int32 old_up = up;
        up = -down;
        down = -old_up;
    }
    const int16 *m = view->matrix;
    const int64 dz = reflection ? -int64(direction[2]) : int64(direction[2]);
    // The matrix entries carry 14 fraction bits, so 16384 is 1.0 and the shift brings the sum back
    // to world units.
    int64 d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = (int64(direction[0]) * m[k] + int64(direction[1]) * m[3 + k] + dz * m[6 + k]) >> 14;
    // The root takes 32 bits, so a longer direction is capped instead of wrapping to a small
    // length.
    const uint64 squares = uint64(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const int32 length = integer_square_root(uint32(squares > 0xFFFFFFFFull ? 0xFFFFFFFFull : squares));
    // Unit direction in 16.16: (300, 400, 0) has length 500 and gives (39321, 52428, 0). A zero
    // direction leaves it zero, which also avoids the division, and all four corners then fall on
    // the position.
    int64 u[3] = {0, 0, 0};
    if (length != 0)
        for (int k = 0; k < 3; ++k)
            u[k] = (d[k] << 16) / length;

    up = up * parameters->width_scale >> 8;
    down = down * parameters->width_scale >> 8;
    left = left * parameters->length_scale >> 8;
    right = right * parameters->length_scale >> 8;
    const bool oriented = parameters->flags & _sprite_oriented;
    const int64 streak = int64(length) + parameters->extra_length;

    // A streak starts at the position and trails behind it by its length; an oriented quad runs
    // between the frame's own left and right extents.
    const int64 back_far = oriented ? right : streak, back_near = oriented ? left : 0;
    // Steps back against the direction, then sideways along its perpendicular in the view's x-y
    // plane. With u = (65536, 0, 0), back 100 and side 20 give the offset (-100, 20, 0).
    auto corner = [&](int64 back, int64 side) {
        return new_vertex(position, int32((-back * u[0] + side * -u[1]) >> 16),
                          int32((-back * u[1] + side * u[0]) >> 16), int32((-back * u[2]) >> 16));
    };
    sprite_quad quad = {};
    // The corners go round the quad in the order of the uv table in insert_sprite_quad; a change
    // to one needs the same change in the other.
    quad.corners[0] = corner(back_far, up);
    quad.corners[1] = corner(back_far, down);
    quad.corners[2] = corner(back_near, down);
    quad.corners[3] = corner(back_near, up);
    for (render_vertex *v : quad.corners)
        if (!v)
            return false;
    quad.flags = reflection ? uint32(_item_reflection | _item_blended | _item_upside_down) : uint32(_item_blended);
    quad.collection = parameters->collection;
    quad.color_table = parameters->color_table;
    quad.level = parameters->level;
    quad.frame = frame;
    quad.depth = position[2];
    return insert_sprite_quad(view, &quad, list);
}

bool insert_sprite_quad(view_data *view, const sprite_quad *quad, render_item_list *list)
{
    // The bitmap inset by 64/65536 on every side, so no texel of the far edge wraps in.
    static const int32 uv[4][2] = {{65472, 64}, {65472, 65472}, {64, 65472}, {64, 64}};
    // Both triangles share the diagonal from corner 0 to corner 2 and wind the same way, so the
    // triangle walker treats them alike.
    static const int order[2][3] = {{0, 3, 2}, {2, 1, 0}};
    const bool reflection = quad->flags & _item_reflection;
    for (const auto &corners : order) {
        auto *t = static_cast<render_triangle_item *>(allocate_render_memory(sizeof(render_triangle_item)));
        if (!t)
            return false;
        t->header.kind = _render_item_triangle;
        t->header.subkind = _subkind_sprite_triangle;
        t->header.flags = quad->flags;
        t->header.depth = quad->depth;
        t->level = quad->level;
        t->collection = int8(quad->collection);
        t->color_table = int8(quad->color_table);
        t->shade = int8(reflection ? 3 : 0);
        t->bitmap_index = quad->frame ? quad->frame->bitmap_index : int16(NONE);
        t->sprite_extra = -1;
        t->clip_top = -32768;
        t->clip_bottom = 32767;
        for (int i = 0; i < 3; ++i)
            t->corners[i] = {quad->corners[corners[i]], uv[corners[i]][0], uv[corners[i]][1]};
        if (list)
            insert_render_item_in_list(list, &t->header, false);
        else if (view->depth_buckets)
            insert_render_item(view->depth_buckets, &t->header);
    }
    return true;
}

bool insert_particle_item(const collection_frame *frame, render_item_list *list, int16 collection, int16 color_table,
                          uint16 level, int16 left, int16 right, int16 top, int16 bottom, int32 depth,
                          depth_bucket *buckets)
{
    // Tested before the allocation, so a call with nowhere to file its item takes no pool memory.
    if (!list && !buckets)
        return false;
    auto *r = static_cast<render_rectangle_item *>(allocate_render_memory(sizeof(render_rectangle_item)));
    if (!r)
        return false;
    uint32 flags = 0xFFFF0000u;   // no object
    if (frame->frame_flags & frame_mirrored)
        flags |= _item_mirrored;
    if (frame->frame_flags & frame_upside_down)
        flags |= _item_upside_down;
    // The second table only matters to a blended item, so the blend flag is set with it even at
    // level 0.
    if (frame->frame_flags & frame_second_table)
        flags |= _item_second_table | _item_blended;
    if (level != 0)
        flags |= _item_blended;
    r->header.kind = _render_item_rectangle;
    r->header.subkind = _subkind_bitmap_rectangle;
    r->header.flags = flags;
    r->header.depth = depth;
    r->left = left;
    r->right = right;
    r->top = top;
    r->bottom = bottom;
    r->clip_top = -32768;
    r->clip_bottom = 32767;
    r->level = level;
    r->collection = int8(collection);
    r->color_table = int8(color_table);
    r->shade = 0;
    r->bitmap_index = frame->bitmap_index;
    if (list)
        insert_render_item_in_list(list, &r->header, false);
    else
        insert_render_item(buckets, &r->header);
    return true;
}

} // namespace vask
