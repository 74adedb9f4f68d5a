// Local projectile drawing: cheap rejections first (visible cells, the surface, the
// distance, the depth), then the frame and view of the particle's animation, its
// opacity and item flags, and the picture and shadow handed to the renderer through
// the world hooks.
#include "world/local_projectile_drawing.h"

#include "cseries/byte_swapping.h"
#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "world/local_projectile_groups.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/world_hooks.h"

namespace vask {

namespace {

constexpr uint32 frame_mirrored = 0x1, frame_upside_down = 0x2, frame_second_table = 0x4, frame_sprite = 0x10;
constexpr uint32 item_base = 0x200, item_reflection = 0x4, item_mirrored = 0x20, item_upside_down = 0x40,
                 item_second_table = 0x88;

// Also false while no map cells are loaded, so a true result is what allows the get_mesh_cell
// calls below.
bool in_map(int32 x, int32 y) { return mesh_cells && x >= 0 && y >= 0 && x < mesh_width && y < mesh_height; }

// The frame's shadow record of a collection: flags, offsets and bitmap.
struct shadow_record {
    uint32 flags;
    int32 x, y;
    int16 bitmap;
};
// Copies the packed 14-byte entry field by field, because nothing guarantees its alignment. On a
// missing entry it returns false and leaves the record untouched.
bool read_shadow_record(int16 collection, int16 index, shadow_record *record)
{
    const uint8 *p = static_cast<const uint8 *>(get_collection_table4_entry(collection, index));
    if (!p)
        return false;
    record->flags = read_unaligned<uint32>(p);
    record->x = read_unaligned<int32>(p + 4);
    record->y = read_unaligned<int32>(p + 8);
    record->bitmap = read_unaligned<int16>(p + 12);
    return true;
}

} // namespace

uint16 media_reflection_shading()
{
    const mesh_header *h = get_mesh_header();
    const media_definition *m = h ? get_media_definition(h->media_index) : nullptr;
    return m ? uint16(m->reflection_shading) : 0;
}

bool effect_cell_visible(const effect_view *view, int32 column, int32 row)
{
    if (row < view->first_row || row >= view->end_row)
        return false;
    // The spans are indexed from window_row, not first_row, so a row inside the drawn range still
    // needs its own bounds check before it can index the array.
    const int32 i = row - view->window_row;
    if (i < 0 || i >= effect_view_rows)
        return false;
    return column >= view->spans[i].start && column < view->spans[i].end;
}

int32 effect_view_depth(const effect_view *view, int32 x, int32 y, int32 z)
{
    const int16 *m = view->matrix;
    // The differences are widened before subtracting, so far-apart world coordinates cannot
    // overflow. The matrix is fixed point with 14 fraction bits, so an entry of 16384 counts as
    // 1.0.
    const int64 dx = int64(x) - view->camera.x, dy = int64(y) - view->camera.y, dz = int64(z) - view->camera.z;
    return int32((dx * m[2] + dy * m[5] + dz * m[8]) >> 14);
}

uint16 local_projectile_fade(int16 fade_kind, const local_projectile *p, int16 frames_per_view)
{
    // 64 bits: the age or elapsed ticks times 65536 overflow 32 for long lives.
    auto fraction = [](int64 part, int64 whole) -> int64 {
        // The callers return early once part reaches whole, so the quotient stays below 65536 and
        // fits uint16. For example, age 30 of lifetime 120 gives 16384: fading in returns 16384,
        // fading out 49151.
        return whole > 0 ? (part * 65536) / whole : 65536;
    };
    const int64 total = int64(frames_per_view) * p->ticks_per_frame;
    const int64 elapsed = int64(p->frame) * p->ticks_per_frame + p->tick;
    switch (fade_kind) {
    case _fade_in_over_lifetime:
        return p->age >= p->lifetime ? 65535 : uint16(fraction(p->age, p->lifetime));
    case _fade_in_over_animation:
        return elapsed >= total ? 65535 : uint16(fraction(elapsed, total));
    case _fade_out_over_lifetime:
        return p->age >= p->lifetime ? 0 : uint16(65535 - fraction(p->age, p->lifetime));
    case _fade_out_over_animation:
        return elapsed >= total ? 0 : uint16(65535 - fraction(elapsed, total));
    default:
        return 65535;
    }
}

bool draw_local_projectile(const effect_view *view, bool mirror, int16 group, int16 particle,
                           const world_point3d *centre, int16 definition, uint16 intensity, int16 width_scale,
                           int16 height_scale)
{
    const local_projectile *p = get_local_projectile(particle);
    const local_projectile_group *g = get_local_projectile_group(group);
    const local_projectile_group_definition *d = get_local_projectile_group_definition(definition);
    if (!p || !g || !d)
        return false;
    // Particle offsets are relative to the centre passed in, which lets the same particle be drawn
    // around another centre than its own group's.
    world_point3d at = {centre->x + p->offset[0], centre->y + p->offset[1], centre->z + p->offset[2]};
    // Cells are 512 units wide, so x 1300 falls in column 2. The shift keeps negative coordinates
    // negative, and in_map then rejects them.
    const int32 column = at.x >> 9, row = at.y >> 9;
    if (!effect_cell_visible(view, column, row) || !in_map(column, row))
        return false;
    const mesh_cell *cell = get_mesh_cell(column, row);
    const bool on_media = (d->flags & _lpgr_on_media_surface) != 0;
    int32 h = 0;
    if (on_media) {
        // The particle is laid on the water whatever its own height, and h stays 0.
        at.z = cell->media_height;
    } else if (!(d->flags & _lpgr_no_surface_test)) {
        const world_point2d at2 = {at.x, at.y};
        h = at.z - get_mesh_height_at_point(&at2, _height_surface);
        // A particle under the surface is dropped. Otherwise h keeps its height above the ground,
        // which later weakens and shifts the shadow. With the surface test switched off, h stays 0
        // and the shadow keeps full strength.
        if (h < 0)
            return false;
    }
    const world_point2d camera2 = {view->camera.x, view->camera.y}, at2 = {at.x, at.y};
    if (world_distance2d(&camera2, &at2) > local_projectile_drawing_distance)
        return false;
    // The sequence is stored in a signed byte, so the cast to uint8 restores indices from 128 to
    // 255.
    sequence_data *s = collection_is_valid(d->collection_index) ? get_sequence_data(d->collection_index, uint8(p->sequence))
                                                                 : nullptr;
    if (!s || s->view_count <= 0 || p->frame < 0 || p->frame >= s->frames_per_view)
        return false;
    const int16 *entry = get_sequence_frame(s, p->frame);
    if (!entry)
        return false;
    int32 view_index = 0;
    if (!(s->sequence_flags & _sequence_no_rotation)) {
        // Picks the view nearest to the angle at which the camera sees the particle, relative to
        // its facing. Adding 32768 rounds to the nearest sector: with 8 views, an angle of 5000
        // gives 72768 >> 16 = view 1. An angle of 62000 gives 8, which is one past the end and
        // wraps to view 0.
        const int32 a = int32(direction_angle2d(view->camera.x - at.x, view->camera.y - at.y)) - p->facing;
        view_index = int32((uint32(a & 0xFFFF) * uint32(s->view_count) + 32768) >> 16);
        if (view_index >= s->view_count)
            view_index = 0;
    }
    // The mirror image lies as far below the water line as the particle is above it.
    int32 depth_z = at.z;
    // With water at 800, a particle at 1000 is mirrored to 600. One already at or below the water
    // line keeps its own height.
    if (mirror && at.z > cell->media_height)
        depth_z = 2 * cell->media_height - at.z;
    const int32 depth = effect_view_depth(view, at.x, at.y, depth_z);
    // Rejects whatever is behind the camera or less than 35 units in front of it.
    if (depth > -35)
        return false;
    // The entry is an array of 16-bit values, so its own size in bytes is halved to step over the
    // header. One frame index per view follows, and entry[0] in the header names the shadow
    // record.
    const int16 frame_index = entry[sequence_frame_entry_own_size / 2 + view_index];
    const collection_frame *frame = get_collection_frame(d->collection_index, frame_index);
    if (!frame)
        return false;
    uint16 fade = local_projectile_fade(d->fade_kind, p, s->frames_per_view);
    // Both factors treat 65536 as one, and the product still fits 32 unsigned bits. Two halves of
    // 32768 give 16384, and two full values of 65535 give 65534.
    uint32 u = (uint32(intensity) * fade) >> 16;
    const collection_reference *reference = static_cast<const collection_reference *>(
        get_definition_data(get_collection_reference_definitions(), d->collection_reference_index));
    // The permutation drawn at creation selects the shading set. An index outside the table yields
    // NONE instead of reading past it.
    int16 shading_set = reference && p->permutation >= 0 && p->permutation < maximum_permutations
                            ? reference->shading_sets[p->permutation]
                            : int16(NONE);
    // A group's own shading set overrides the permutation's, but only if the definition allows it
    // and the group has one.
    if ((d->flags & _lpgr_group_shading) && g->shading_set != NONE)
        shading_set = g->shading_set;
    uint32 flags = item_base;
    if (mirror) {
        // Water with a reflection shading of 16384 leaves about three quarters: 40000 becomes
        // 29999.
        u = (u * (65535u - media_reflection_shading())) >> 16;
        // A particle lying on the water is not turned upside down, though it still carries the
        // reflection flag set below.
        if (!on_media)
            flags = item_base | item_upside_down;
        flags |= item_reflection;
    }
    // The frame's mirror bits are toggled rather than set, so an upside-down frame in an
    // upside-down reflection comes out upright again.
    if (frame->frame_flags & frame_mirrored)
        flags ^= item_mirrored;
    if (frame->frame_flags & frame_upside_down)
        flags ^= item_upside_down;
    if (frame->frame_flags & frame_second_table)
        flags |= item_second_table;

    effect_image image{};
    image.position = {at.x, at.y, mirror ? depth_z : at.z};
    image.depth = depth;
    image.collection = d->collection_index;
    image.shading_set = shading_set;
    image.frame = frame_index;
    image.flags = flags;
    image.layer = int16(mirror && !on_media ? 3 : 0);
    image.transparency = uint16(65535 - u);
    image.width_scale = width_scale != NONE ? width_scale : p->scale;
    image.height_scale = height_scale != NONE ? height_scale : p->scale;
    image.sprite = (frame->frame_flags & frame_sprite) != 0;
    get_world_hooks().draw_effect_image(view->view, view->items, &image);

    // Only the direct image casts a shadow. The record is read before its bitmap is tested, and
    // NONE in either place means no shadow.
    shadow_record shadow{};
    if (!mirror && entry[0] != NONE && read_shadow_record(d->collection_index, entry[0], &shadow) &&
        shadow.bitmap != NONE) {
        int64 offset = 0, strength = 65535;
        if (h > 0) {
            if (shadow.flags & 0x1) {
                // This kind stays under the particle and fades out at a height of 1024: at 256 the
                // strength is 49152. Higher up it turns negative, and the test on k below drops
                // the shadow.
                strength = 65536 - ((int64(h) * 65536) >> 10);
            } else {
                // The other kind fades over 3072 units and slides along x and y by about half the
                // height. At 1024 the offset is 511 and the strength 43691.
                const int64 t = (int64(h) * 65536) / 3072;
                offset = (t * 1536) >> 16;
                strength = 65536 - t;
            }
        }
        const int64 k = int64(u >> 8) * strength;
        if ((k >> 8) > 0) {
            // Shadow positions are relative to the corner of the view's first column and row, in
            // world units of 512 per cell.
            const int32 x = int32(at.x + offset - 512 * int64(view->least_column) - (shadow.x >> 10));
            const int32 y = int32(at.y + offset - 512 * int64(view->first_row) - (shadow.y >> 10));
            get_world_hooks().add_effect_shadow(view->view, int16((shadow.flags & 0x1) ? 1 : 0), x, y,
                                                d->collection_index, shadow.bitmap,
                                                uint16(pin(k >> 8, int64(0), int64(65535))));
        }
    }
    return true;
}

void draw_local_projectile_images(const effect_view *view, int16 group, int16 particle, uint16 intensity,
                                  int16 width_scale, int16 height_scale)
{
    const local_projectile_group *g = get_local_projectile_group(group);
    const local_projectile *p = get_local_projectile(particle);
    const local_projectile_group_definition *d = g ? get_local_projectile_group_definition(g->definition) : nullptr;
    if (!p || !d)
        return;
    // Repeats the cell test of draw_local_projectile because the reflecting-cell lookup below
    // needs a column and row known to be inside the map.
    const int32 column = (g->centre.x + p->offset[0]) >> 9, row = (g->centre.y + p->offset[1]) >> 9;
    if (!effect_cell_visible(view, column, row) || !in_map(column, row))
        return;
    // Particles on the water get a single picture through the mirror path, with no direct image
    // and so no shadow.
    if (d->flags & _lpgr_on_media_surface) {
        draw_local_projectile(view, true, group, particle, &g->centre, g->definition, intensity, width_scale,
                              height_scale);
        return;
    }
    draw_local_projectile(view, false, group, particle, &g->centre, g->definition, intensity, width_scale, height_scale);
    if (view->reflections && (d->flags & _lpgr_reflected) && (get_mesh_cell(column, row)->flags & _cell_reflecting))
        draw_local_projectile(view, true, group, particle, &g->centre, g->definition, intensity, width_scale,
                              height_scale);
}

} // namespace vask
