// The object pass: objects on the visible cells as bitmap rectangles or sprites, with
// water-line clipping, reflections, ground shadows, unit overlays and carried objects;
// and the screen item queue. Everything it makes lives in the frame pool.
#include "render/render_objects.h"

#include "cseries/byte_swapping.h"
#include "graphics/shapes.h"
#include "render/render_maps.h"
#include "world/media.h"
#include "render/render_passes.h"
#include "render/render_world.h"
#include "render/sprites.h"
#include "shell/world_clock.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "world/scenery.h"

#include <cstring>

namespace vask {

namespace {

// Shared by the whole pass and filled from outside through get_object_pass_hooks. interface_color
// calls its colour hook without a check, so a callable entry has to be in place before any outline
// or vitality bar is drawn.
object_pass_hooks hooks;
// Null until allocate_screen_item_queue runs; the queue functions below do nothing while it is
// null, and render_objects skips the queued items.
screen_item_queue *queue = nullptr;

constexpr uint32 cell_reflects = 0x2000;
constexpr uint32 cell_media_at_corner = 0x1800;
constexpr uint32 overlay_flags = 0xC0010000u;
constexpr uint32 frame_mirrored = 0x1, frame_upside_down = 0x2, frame_second_table = 0x4, frame_sprite = 0x10;
constexpr uint32 sequence_fixed_view = 0x4;
constexpr int16 nearest_drawn_depth = -34;   // view z at or beyond this (toward the camera) is not drawn

uint32 game_time() { return uint32(get_game_data() ? get_game_data()->game_time : 0); }
int32 real_time() { return get_game_data() ? int32(get_game_data()->real_time_counter) : 0; }

// Inserts one solid rectangle into the depth buckets. Right and bottom are exclusive, as the
// one-pixel strips of the outline show. Null comes back when the view has no buckets or the frame
// pool is exhausted; the overlay callers ignore that and lose just that strip.
render_rectangle_item *new_flat_rectangle(view_data *view, int32 depth, int32 left, int32 top, int32 right,
                                          int32 bottom, int16 clip_top, int16 clip_bottom, uint16 level,
                                          const rgb_color &color)
{
    if (!view->depth_buckets)
        return nullptr;
    auto *r = static_cast<render_rectangle_item *>(allocate_render_memory(sizeof(render_rectangle_item)));
    if (!r)
        return nullptr;
    r->header.kind = _render_item_rectangle;
    r->header.subkind = _subkind_flat_rectangle;
    r->header.depth = depth;
    r->left = int16(left);
    r->top = int16(top);
    r->right = int16(right);
    r->bottom = int16(bottom);
    r->clip_top = clip_top;
    r->clip_bottom = clip_bottom;
    r->level = level;
    r->color = color;
    insert_render_item(view->depth_buckets, &r->header);
    return r;
}

rgb_color interface_color(int16 n)
{
    rgb_color c = {0, 0, 0, 0};
    hooks.get_interface_color(n, &c);
    return c;
}

// The view-space point of a world point given by its offsets from the camera; the
// vertical offset of the depth rows and of the vertical row may differ (reflections).
void view_point(const view_data *view, int32 dx, int32 dy, int32 dz_rows, int32 dz_vertical, int32 out[3])
{
    const int16 *m = view->matrix;
    out[0] = int32((int64(dx) * m[0] + int64(dy) * m[3] + int64(dz_rows) * m[6]) >> 14);
    out[1] = int32((int64(dx) * m[1] + int64(dy) * m[4] + int64(dz_vertical) * m[7]) >> 14);
    out[2] = int32((int64(dx) * m[2] + int64(dy) * m[5] + int64(dz_rows) * m[8]) >> 14);
}

// The inverse is 1 / depth and so negative for a visible point, which is why x is subtracted here
// and y added below: larger x goes right, larger y goes up. With scale 512, depth -1024 and x 256
// the product is -128, so the result is centre_x + 128.
int32 screen_x(const view_data *view, float inverse, int32 x)
{
    return int32(float(view->centre_x) - float(x) * float(view->horizontal_scale) * inverse);
}
int32 screen_y(const view_data *view, float inverse, int32 y)
{
    return int32(float(y) * float(view->vertical_scale) * inverse + float(view->centre_y));
}

int16 clamp16(int32 v) { return int16(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// How far the object's transfer has run, as a 16-bit fraction. Phase 5 of period 10 gives 32768;
// phase 10 of 10 gives 65536, which is cut to 65535 so that the level sums in render_object stay
// within 16 bits.
int32 transfer_fraction(const object_data *o)
{
    if (!o->transfer_mode)
        return 0;
    // A fade of no length counts as one tick long.
    const int32 period = o->transfer_period ? o->transfer_period : 1;
    const int32 p = (int32(o->transfer_phase) << 16) / period;
    return p > 65535 ? 65535 : p;
}

// Puts a ground shadow on one of the view's two lists, weakening it with distance from the surface
// and by the object's transfer. z is the height after bobbing, and p comes from transfer_fraction.
void record_shadow(view_data *view, const object_data *o, int32 z, int32 p, int16 shadow_switch)
{
    collection_shadow_entry entry;
    if (!read_collection_shadow_entry(o->collection, shadow_switch, &entry) || entry.bitmap == NONE)
        return;
    const int32 height = z - render_surface_height(o->position.x, o->position.y);
    int32 k = 0, shift = 0;
    if (height > 0) {
        // The two kinds of shadow fade at different rates. A flagged one stays under the object
        // and is gone at height 1024; the other lasts to 3072 and slides away as the object rises.
        // At height 1024 the second kind has k 21845, intensity 43691 and a shift of 511, about
        // half the height on both axes.
        if (entry.flags & 0x1) {
            k = height * 64;
        } else {
            k = (height << 16) / 3072;
            shift = (k * 1536) >> 16;
        }
    } else if (height < 0) {
        // Below the surface the shadow fades faster still and is gone at a depth of 512.
        k = -height * 128;
    }
    int32 intensity = 65536 - k;
    // An object exactly on the surface gives 65536, one more than the uint16 field can hold.
    if (intensity > 65535)
        intensity = 65535;
    // These cases mirror the levels that render_object gives the same modes, so a shadow fades in
    // step with its object. In mode 1 at p 32768 the factor is 255 - 128 = 127, about half; at p
    // 65535 it is 0 and no shadow is recorded.
    switch (o->transfer_mode) {
    case 1: intensity = (intensity >> 8) * (255 - (p >> 8)); break;
    case 2: intensity = (intensity >> 8) * (p >> 8); break;
    case 5: intensity = (intensity >> 8) * (255 - ((65535 - p / 2) >> 8)); break;
    case 6: intensity = (intensity >> 8) * (255 - ((p / 2 + 32767) >> 8)); break;
    default: break;
    }
    if (intensity <= 0)
        return;
    auto *s = static_cast<render_shadow *>(allocate_render_memory(sizeof(render_shadow)));
    if (!s)
        return;
    // Shadow positions count from the corner of the view's least column and first row, at 512
    // units to a cell, which keeps them small enough for 16 bits. The entry's own offset is taken
    // off after dropping its ten low bits.
    s->x = int16(o->position.x + shift - view->least_column * 512 - (entry.x >> 10));
    s->y = int16(o->position.y + shift - view->first_row * 512 - (entry.y >> 10));
    s->collection = uint8(o->collection);
    s->bitmap = entry.bitmap;
    s->intensity = uint16(intensity > 65535 ? 65535 : intensity);
    const int list = (entry.flags & 0x1) ? 1 : 0;
    // Pushed at the head, so the list runs from the last recorded shadow to the first. Nodes live
    // in the frame pool, so the lists must not outlast the frame.
    s->next = static_cast<render_shadow *>(view->shadow_lists[list]);
    view->shadow_lists[list] = s;
}

} // namespace

object_pass_hooks &get_object_pass_hooks() { return hooks; }

// Walks the object list of each cell in the region's row spans and passes what may be shown to
// render_object, once upright and once more as a reflection on reflecting cells. Queued screen
// items follow the map objects.
void render_objects(view_data *view, visible_region *region)
{
    if (!view->depth_buckets)
        return;
    const bool reflections_allowed = !(view->flags & _view_no_reflections);
    for (int32 row = region->first_row; row < region->end_row; ++row) {
        // Spans are indexed from the region's window row, not from its first row, so a row outside
        // the window has no span to read.
        const int32 window = row - region->window_row;
        if (window < 0 || window >= visible_window_size)
            continue;
        const row_span span = region->spans[window];
        for (int32 column = span.start; column < span.end; ++column) {
            const uint32 visibility = render_cell_visibility(column, row);
            const bool seen = visibility & _render_cell_seen, cell_in_sight = visibility & _render_cell_in_sight;
            const render_map_cell cell = render_get_map_cell(column, row);
            const bool reflects = (cell.flags & cell_reflects) && reflections_allowed;
            int32 guard = 0;
            // The count bounds the walk, so a list that loops back on itself ends after 4096 steps
            // instead of hanging the frame.
            for (int16 index = get_cell_first_object(column, row); index != NONE && guard < 4096; ++guard) {
                const object_data *o = get_object_data(index);
                if (!o)
                    break;
                const int16 next = o->next_in_cell;
                if (!(o->flags & (_object_hidden | _object_not_drawn))) {
                    bool drawn = true, in_sight = true;
                    // Objects without this flag are drawn everywhere at full strength. Flagged
                    // ones, except those of the flag kind, need a cell that has been seen, and are
                    // drawn fainter when it is not in sight now or when they carry the translucent
                    // flag.
                    if ((o->flags & _object_seen_only) && o->kind != _object_is_flag) {
                        drawn = seen;
                        in_sight = cell_in_sight && !(o->flags & _object_translucent_in_sight);
                    }
                    if (drawn) {
                        // The cell bits are a cheap first test, so point_in_media runs just for
                        // cells with media at a corner. It takes steps of 64 units, eight to a
                        // cell side.
                        const bool in_water = (cell.flags & cell_media_at_corner) &&
                                              point_in_media(o->position.x >> 6, o->position.y >> 6);
                        if (!(o->flags & _object_reflection_only))
                            render_object(view, region, false, in_sight, in_water, o, index);
                        if (reflects)
                            render_object(view, region, true, in_sight, in_water, o, index);
                    }
                }
                index = next;
            }
        }
    }

    // A stamp of -1 marks a batch still open, which is drawn without a time limit. A batch stamped
    // at tick 100 is drawn through tick 107 and skipped from 108 on.
    if (!queue || (queue->stamp != -1 && real_time() > queue->stamp + 7))
        return;
    for (int16 i = 0; i < queue->count; ++i) {
        const screen_item &item = queue->items[i];
        // Each queued item becomes a temporary object so that the ordinary path can draw it.
        // Zeroed flags mean no overlays, and the NONE fields below keep it from being taken for a
        // geometry, animated scenery or a carrier.
        object_data o = {};
        o.scale = 256;
        std::memcpy(&o.position, item.words, 12);
        // This copy runs past velocity into the fields behind it, so their order and packing in
        // object_data must match the last three queued words.
        std::memcpy(&o.velocity, item.words + 3, 12);   // velocity, height above ground, facing, orientation
        // The low byte is sign-extended, so 0xFF becomes -1 and render_object rejects the item;
        // the sequence below works the same way.
        o.collection = int8(item.kind & 0xFF);
        o.sequence = int8(item.value & 0xFF);
        // Mode 1 at phase 0 gives level 0, full strength, but still marks the rectangle as
        // blended.
        o.transfer_mode = 1;
        o.transfer_phase = 0;
        o.transfer_period = 1;
        o.carried_object = NONE;
        o.render_bytes[0] = NONE;
        o.render_bytes[1] = NONE;
        o.definition = NONE;
        render_object(view, region, false, true, false, &o, NONE);
    }
}

// Draws one object as a geometry, a sprite or a rectangle, then its overlays, shadow and carried
// object. The early returns matter: an object dropped for its depth, sequence or frame also loses
// its shadow and whatever it carries. The index sets the bob phase and identifies the item, and
// may be NONE for an object outside the object table.
void render_object(view_data *view, visible_region *region, bool reflected, bool in_sight, bool in_water,
                   const object_data *o, int16 index)
{
    if (!view->depth_buckets || o->collection < 0 || o->sequence < 0)
        return;
    // An object that is a model geometry draws nothing else.
    if (o->render_bytes[0] != NONE) {
        render_object_geometry(view, region, o->render_bytes[0], o, reflected);
        return;
    }
    const world_point3d camera = view->camera;
    int32 z = int16(o->position.z);
    // One bob takes 64 game ticks. Multiplying the index by 57 sets neighbouring objects seven
    // ticks apart, so a group does not rise and fall as one.
    if ((o->flags & _object_bobs) || (o->flags & (_object_floats | _object_on_media)) == (_object_floats | _object_on_media))
        z += cosine_table[((game_time() + 57u * uint32(uint16(index))) % 64) * 16] >> 9;
    // A reflection of a thing at rest rises and falls with the water's vertical wave at
    // its cell, as the water's own corners do.
    if (reflected && !o->velocity[0] && !o->velocity[1] && !o->velocity[2]) {
        render_media_waves waves = {};
        if (render_get_media_waves(&waves) && waves.amplitude[2]) {
            const uint32 phase = uint32(377 * (o->position.x >> 9) + 211 * (o->position.y >> 9)) + view->time;
            z += (waves.amplitude[2] * angle_sine(int32(phase * uint32(waves.frequency[2])))) >> 14;
        }
    }

    const int32 dx = int16(o->position.x - camera.x), dy = int16(o->position.y - camera.y);
    const int32 dz = int16(z - camera.z);
    const render_map_cell cell = render_get_map_cell(o->position.x >> 9, o->position.y >> 9);
    int32 v[3];
    if (reflected) {
        const int32 h = cell.media_height;
        // Mirrors the height about the water. With water at 100, the object at 160 and the camera
        // at 600, the mirror image stands at 40 and the offset is -560. For an object above the
        // water the depth still uses the true offset, -440, so the reflection sorts at the
        // object's own depth.
        const int32 mirrored = int16(2 * h - z - camera.z);
        view_point(view, dx, dy, z > h ? mirrored : dz, mirrored, v);
    } else {
        view_point(view, dx, dy, dz, dz, v);
    }
    // Besides dropping what is too close, this keeps v[2] negative, so the division for the
    // projection below cannot meet zero.
    if (v[2] >= nearest_drawn_depth)
        return;

    // Animated scenery shows its own record's sequence and frame.
    int16 sequence_index = o->sequence, frame_index = o->frame;
    if (o->kind == _object_is_scenery && o->render_bytes[1] != NONE) {
        const scenery_definition *d = get_scenery_definition(o->owner);
        int16 animated_sequence, animated_frame;
        if (d && (d->flags & _scenery_animated) &&
            get_animated_scenery_frame(o->render_bytes[1], &animated_sequence, &animated_frame)) {
            sequence_index = animated_sequence;
            frame_index = animated_frame;
        }
    }
    if (sequence_index < 0 || sequence_index >= get_collection_sequence_count(o->collection))
        return;
    sequence_data *sequence = get_sequence_data(o->collection, sequence_index);
    if (!sequence || sequence->view_count <= 0 || frame_index < 0 || frame_index >= sequence->frames_per_view)
        return;
    int32 view_index;
    if (sequence->sequence_flags & sequence_fixed_view) {
        view_index = o->fixed_view;
    } else {
        // The angle from the object toward the camera, relative to its facing, picks the view.
        // Adding 32768 rounds to the nearest one. With 8 views an angle of 4095 gives view 0 and
        // 4096 gives view 1; 61440 gives 8, which wraps to 0 because it is again closest to the
        // front.
        int32 a = int32(direction_angle2d(camera.x - o->position.x, camera.y - o->position.y)) - o->facing;
        if (o->flags & _object_mirrored)
            a = -a;
        view_index = int32((uint32(a & 0xFFFF) * uint32(sequence->view_count) + 32768) >> 16);
        if (view_index == sequence->view_count)
            view_index = 0;
    }
    if (view_index < 0 || view_index >= sequence->view_count)
        return;
    // A frame entry starts with its own fields, the shadow switch first, followed by one
    // collection frame index per view. The own size is in bytes, hence the division by 2 to step
    // in int16 units.
    const int16 *entry = get_sequence_frame(sequence, frame_index);
    const int16 shadow_switch = entry[0];
    const collection_frame *frame = get_collection_frame(o->collection, entry[sequence_frame_entry_own_size / 2 + view_index]);
    if (!frame)
        return;
    const int32 p = transfer_fraction(o);

    // A scale of 256 is natural size. The extents are signed offsets from the object's point, so
    // the lower one is normally negative.
    int32 up = frame->extent_above * o->scale / 256, left = frame->extent_left * o->scale / 256;
    int32 right = frame->extent_right * o->scale / 256, down = frame->extent_below * o->scale / 256;
    uint32 item_flags = 0;
    uint16 level = 0;
    // Turning over swaps and negates the vertical extents: 60 above and -4 below become 4 and -60.
    // The flag is toggled rather than set, so a reflected object that is itself upside down ends
    // up the right way round.
    auto turn_over = [&]() {
        const int32 t = up;
        up = -down;
        down = -t;
        item_flags ^= _item_upside_down;
    };
    if (reflected) {
        // A reflection-only object is drawn as it stands, without being turned over or given the
        // water's reflection level, but it still carries the reflection flag.
        if (!(o->flags & _object_reflection_only)) {
            turn_over();
            render_media_waves waves = {};
            render_get_media_waves(&waves);
            level = waves.reflection_level;
        }
        item_flags |= _item_reflection;
    }
    if (o->flags & _object_mirrored) {
        const int32 t = left;
        left = -right;
        right = -t;
        item_flags ^= _item_mirrored;
    }
    if (o->flags & _object_upside_down)
        turn_over();
    // The frame's own flips change just how the bitmap is read; the extents stay as computed
    // above.
    if (frame->frame_flags & frame_mirrored)
        item_flags ^= _item_mirrored;
    if (frame->frame_flags & frame_upside_down)
        item_flags ^= _item_upside_down;
    if (frame->frame_flags & frame_second_table)
        item_flags |= _item_second_table | _item_blended;

    bool overlays_possible = true;
    // Sprites are placed by render_sprite from a 16-bit view point, so the water clipping,
    // transfer levels and overlays of the other branch do not apply to them. Shadow and carried
    // object are still handled afterwards.
    if (frame->frame_flags & frame_sprite) {
        const int16 position[3] = {clamp16(v[0]), clamp16(v[1]), clamp16(v[2])};
        const sprite_parameters parameters = {
            uint32(_sprite_oriented | (reflected ? uint32(_sprite_reflection) : 0u)), o->collection, int16(o->color_variant >> 3),
            uint16(in_sight ? 0 : 32768), o->scale, o->scale, 0};
        render_sprite(frame, position, o->velocity, view, nullptr, &parameters);
        overlays_possible = false;
    } else {
        const float inverse = 1.0f / float(v[2]);
        const int32 sl = screen_x(view, inverse, v[0] + left), sr = screen_x(view, inverse, v[0] + right);
        const int32 st = screen_y(view, inverse, v[1] + up), sb = screen_y(view, inverse, v[1] + down);
        int32 clip_top = -32768, clip_bottom = 32767;
        // Projects the point at water height directly above or below the object to find the water
        // line on screen. The object keeps what lies above that line and its reflection what lies
        // below it.
        if (in_water && !(o->flags & _object_reflection_only)) {
            int32 w[3];
            const int32 dzw = int16(cell.media_height - camera.z);
            view_point(view, dx, dy, dzw, dzw, w);
            if (w[2] < 0) {
                const int32 line = screen_y(view, 1.0f / float(w[2]), w[1]);
                if (reflected)
                    clip_top = line;
                else
                    clip_bottom = line;
            }
            const int32 band_top = st > clip_top ? st : clip_top, band_bottom = sb < clip_bottom ? sb : clip_bottom;
            // Below the water line only a monster's body goes on: it keeps its item and shadow.
            if (o->kind != _object_is_monster_body && band_top >= band_bottom)
                return;
        }
        // Off-screen rectangles are skipped without returning, since the object's shadow or
        // carried object may still be in view.
        if (sl < sr && sr > 0 && sl < view->width && st < sb && sb > 0 && st < view->height) {
            auto *r = static_cast<render_rectangle_item *>(allocate_render_memory(sizeof(render_rectangle_item)));
            if (!r)
                return;
            r->header.kind = _render_item_rectangle;
            r->header.subkind = _subkind_bitmap_rectangle;
            r->header.depth = v[2];
            r->left = clamp16(sl);
            r->right = clamp16(sr);
            r->top = clamp16(st);
            r->bottom = clamp16(sb);
            r->clip_top = clamp16(clip_top);
            r->clip_bottom = clamp16(clip_bottom);
            r->collection = o->collection;
            r->bitmap_index = frame->bitmap_index;
            // The variant packs two values: 21 is table 2 in the upper bits and shade 5 in the low
            // three. Reflections use shade 3 whatever the object's own is.
            r->color_table = int8(o->color_variant >> 3);
            r->shade = int8((reflected && !(o->flags & _object_reflection_only)) ? 3 : (o->color_variant & 7));
            int32 item_level = level;
            if (!in_sight)
                item_level = 65536 - ((65536 - item_level) >> 1);
            // A transfer replaces the level worked out so far, including the reflection and
            // out-of-sight parts. Mode 1 fades out and mode 2 in; mode 5 fades in to half strength
            // and mode 6 from half to nothing; mode 7 swings around the middle.
            switch (o->transfer_mode) {
            case 1: item_level = p; item_flags |= _item_blended; break;
            case 2: item_level = 65535 - p; item_flags |= _item_blended; break;
            case 5: item_level = 65535 - p / 2; item_flags |= _item_blended; break;
            case 6: item_level = p / 2 + 32768; item_flags |= _item_blended; break;
            case 7: item_level = 32767 + angle_sine(p); item_flags |= _item_blended; break;
            default: break;
            }
            r->level = uint16(item_level < 0 ? 0 : item_level > 65535 ? 65535 : item_level);
            // The object index takes the upper 16 bits, so the item flags must stay within the
            // lower 16.
            r->header.flags = item_flags | (uint32(uint16(index)) << 16);
            insert_render_item(view->depth_buckets, &r->header);

            if (!reflected && (o->flags & overlay_flags) && !(view->flags & _view_no_unit_overlays)) {
                int32 bottom = o->bottom, top = o->top;
                if (o->flags & _object_upside_down) {
                    bottom = -o->top;
                    top = -o->bottom;
                }
                // The overlay box comes from the object's radius and height, not from the bitmap,
                // so it keeps its size while the animation frames change.
                const int32 bl = screen_x(view, inverse, v[0] - o->radius), br = screen_x(view, inverse, v[0] + o->radius);
                const int32 bt = screen_y(view, inverse, v[1] + top), bb = screen_y(view, inverse, v[1] + bottom);
                if (br > 0 && bl < view->width && bb > 0 && bt < view->height && overlays_possible) {
                    // The top bit alone gives a level of two thirds, a fainter overlay; other
                    // combinations give one third.
                    const uint16 overlay_level = (o->flags & 0xC0000000u) == 0x80000000u ? 0xAAAA : 0x5555;
                    draw_object_overlays(view, index, v[2], clamp16(bl), clamp16(bt), clamp16(br), clamp16(bb),
                                         r->clip_top, r->clip_bottom, overlay_level);
                }
            }
        }
    }

    // A carried object casts no shadow of its own, and one standing in water casts a shadow just
    // while its top is above the surface.
    if (!reflected && shadow_switch != NONE && !(o->flags & _object_carried) &&
        (!in_water || z + o->top > cell.media_height))
        record_shadow(view, o, z, p, shadow_switch);

    // The carried object is drawn by recursion with the carrier's sight and water state, upright
    // pass only. The test stops an object that names itself; a longer chain has to end by itself.
    if (!reflected && o->carried_object != NONE) {
        if (const object_data *carried = get_object_data(o->carried_object); carried && carried != o)
            render_object(view, region, false, in_sight, in_water, carried, o->carried_object);
    }
}

// Passes the same box, depth and clip rows to all three overlays; each decides for itself whether
// the object qualifies.
void draw_object_overlays(view_data *view, int16 object_index, int32 depth, int16 left, int16 top, int16 right,
                          int16 bottom, int16 clip_top, int16 clip_bottom, uint16 level)
{
    draw_selection_outline(view, object_index, depth, left, top, right, bottom, clip_top, clip_bottom, level);
    draw_vitality_bar(view, object_index, depth, left, top, right, bottom, clip_top, clip_bottom, level);
    insert_energy_bar_item(view, object_index, depth, left, top, right, bottom, clip_top, clip_bottom, level);
}

// Frames the object's box with four strips one pixel thick. It needs the outline flag in the
// definition or the second overlay flag on the object; anything that is not a monster body keeps
// colour 5.
void draw_selection_outline(view_data *view, int16 object_index, int32 depth, int16 left, int16 top, int16 right,
                            int16 bottom, int16 clip_top, int16 clip_bottom, uint16 level)
{
    const object_data *o = get_object_data(object_index);
    if (!o)
        return;
    const object_definition *definition = get_object_definition(o->definition);
    if (!(definition && (definition->flags & _object_definition_outline)) && !(o->flags & _object_overlays2))
        return;
    int16 color = 5;
    const monster_data *monster = o->kind == _object_is_monster_body ? get_monster_data(o->owner) : nullptr;
    const game_data_record *g = get_game_data();
    const uint16 game_kind = g ? g->scoring_kind : 0;
    if (monster) {
        const uint16 relation = monster_relation_to_local_player(o->owner);
        if (!(relation & 0x2))
            color = 3;
        else if (!(relation & 0x4) || (monster->flags & 0x10000000) || (monster->order_flags & 0x4100))
            color = 4;
        else
            color = 2;
        // These order flags are tested last on purpose, since they override the colour chosen from
        // the relation.
        if (monster->order_flags & 0x1000)
            color = 4;
        else if (game_kind == 12 && (monster->order_flags & 0x2000))
            color = 3;
    }
    const rgb_color c = interface_color(color);
    new_flat_rectangle(view, depth, left, top, right, top + 1, clip_top, clip_bottom, level, c);
    new_flat_rectangle(view, depth, left, bottom - 1, right, bottom, clip_top, clip_bottom, level, c);
    // The side strips stop one pixel short at both ends. The strips may be translucent, and a
    // corner drawn twice would come out stronger than the rest.
    new_flat_rectangle(view, depth, left, top + 1, left + 1, bottom - 1, clip_top, clip_bottom, level, c);
    new_flat_rectangle(view, depth, right - 1, top + 1, right, bottom - 1, clip_top, clip_bottom, level, c);
    if (monster && (game_kind == 10 || game_kind == 11) && monster->team == render_local_team() &&
        (monster->order_flags & 0x800)) {
        // The second frame lies one pixel outside the first, so neither covers the other, and its
        // level 0 makes it solid orange.
        const rgb_color marked = {65535, 32767, 0, 0};
        new_flat_rectangle(view, depth, left - 1, top - 1, right + 1, top, clip_top, clip_bottom, 0, marked);
        new_flat_rectangle(view, depth, left - 1, bottom, right + 1, bottom + 1, clip_top, clip_bottom, 0, marked);
        new_flat_rectangle(view, depth, left - 1, top, left, bottom, clip_top, clip_bottom, 0, marked);
        new_flat_rectangle(view, depth, right, top, right + 1, bottom, clip_top, clip_bottom, 0, marked);
    }
}

// Draws an upright bar to the right of the box, filled from the bottom, with colour following the
// share of vitality left. At zero vitality the filled height comes to 0 and nothing is drawn.
void draw_vitality_bar(view_data *view, int16 object_index, int32 depth, int16, int16 top, int16 right,
                       int16 bottom, int16 clip_top, int16 clip_bottom, uint16 level)
{
    const object_data *o = get_object_data(object_index);
    const object_definition *definition = o ? get_object_definition(o->definition) : nullptr;
    // No maximum vitality, no bar (as the energy bar's rule says).
    if (!definition || !(definition->flags & _object_definition_vitality_bar) || o->maximum_vitality <= 0)
        return;
    const int32 maximum = o->maximum_vitality;
    int64 f = (int64(o->vitality) << 16) / maximum;
    f = f < 1 ? 1 : f > 65536 ? 65536 : f;
    // Taken before the scaling below, so colour depends on vitality and not on bar length. It runs
    // from 0 to 21, which selects colours 12 to 33 for the filled part and 34 to 55 for the empty
    // part.
    const int32 step = int32((f * 21) >> 16);
    int64 full_factor = 65536;
    const int32 height = o->top - o->bottom;
    // A small maximum gives a shorter bar. With maximum 100, vitality 50 and object height 100,
    // the full factor halves to 32768 and f drops to 16384. A box 100 pixels high at full size has
    // 94 usable, so the bar is 47 long with 23 filled.
    if (height > 0 && maximum <= 2 * height) {
        f = f * maximum / (2 * height);
        full_factor = full_factor * maximum / (2 * height);
    }
    const bool half = view->flags & _view_half_size;
    const int32 t = half ? 1 : 2, w = half ? 3 : 6;
    // A box too short for the three margins leaves nothing usable, and the test on the filled
    // height below then drops the bar.
    const int32 usable = (bottom - top) - 3 * t;
    int64 full = usable * full_factor >> 16;
    const int64 filled = usable * f >> 16;
    if (filled <= 0)
        return;
    if (full < filled)
        full = filled;
    const int32 x0 = right + t, x1 = right + t + w;
    // The filled part takes one extra margin as its foot and the last rectangle caps the top. With
    // bottom 200, 23 filled and 47 full, the filled part spans 175 to 200, the empty part 151 to
    // 175 and the cap 149 to 151.
    const int32 filled_top = int32(bottom - filled - t);
    const int32 empty_top = int32(filled_top - (full - filled));
    new_flat_rectangle(view, depth, x0, filled_top, x1, bottom, clip_top, clip_bottom, level, interface_color(int16(12 + step)));
    if (full > filled)
        new_flat_rectangle(view, depth, x0, empty_top, x1, filled_top, clip_top, clip_bottom, level,
                           interface_color(int16(34 + step)));
    new_flat_rectangle(view, depth, x0, empty_top - t, x1, empty_top, clip_top, clip_bottom, level,
                       interface_color(int16(12 + step)));
}

// Draws a blue bar just above the box; base_row receives the box's top and right_end its right
// side. A width of 40 at half energy gives 20 pixels, with no backing for the missing part. A
// maximum of zero means no bar, which also protects the division.
void insert_energy_bar_item(view_data *view, int16 object_index, int32 depth, int16 left, int16 base_row,
                            int16 right_end, int16, int16 clip_top, int16 clip_bottom, uint16 level)
{
    const object_data *o = get_object_data(object_index);
    if (!o || o->kind != _object_is_monster_body)
        return;
    const monster_data *monster = get_monster_data(o->owner);
    const monster_definition *definition = monster ? get_monster_definition(monster->definition) : nullptr;
    if (!definition || definition->maximum_energy == 0)
        return;
    int64 f = (int64(monster->energy) * 65536) / definition->maximum_energy;
    f = f <= 0 ? 1 : f > 65536 ? 65536 : f;
    const bool half = view->flags & _view_half_size;
    const int32 height = half ? 3 : 6, gap = half ? 1 : 2;
    const int32 length = int16(right_end - left);
    const rgb_color blue = {0, 0, 65535, 0};
    new_flat_rectangle(view, depth, left, base_row - gap - height, left + int32((length * f) >> 16), base_row - gap,
                       clip_top, clip_bottom, level, blue);
}

// ---- The screen item queue.

void allocate_screen_item_queue()
{
    static screen_item_queue storage;
    queue = &storage;
    clear_screen_item_queue();
}

// Resetting the stamp along with the count reopens the queue; otherwise the old stamp would go on
// timing the next batch.
void clear_screen_item_queue()
{
    if (!queue)
        return;
    queue->count = 0;
    queue->stamp = -1;
}

// Adds to the open batch. If the previous batch was already stamped, the first new item discards
// it and starts afresh. Items beyond the maximum are dropped silently.
void queue_screen_item(const uint32 words[6], uint16 kind, int16 value)
{
    if (!queue)
        return;
    if (queue->stamp != -1)
        clear_screen_item_queue();
    if (queue->count >= maximum_screen_items)
        return;
    screen_item &item = queue->items[queue->count++];
    item.kind = kind;
    item.value = value;
    std::memcpy(item.words, words, sizeof item.words);
}

// Mode 0 closes the batch by stamping it, so it stays on screen for seven more real-time ticks.
// Mode 1 empties a batch that is still open but leaves a stamped one to run out. Other modes
// change nothing.
void reset_screen_item_queue(int16 mode)
{
    if (!queue)
        return;
    if (mode == 0)
        queue->stamp = real_time();
    else if (mode == 1 && queue->stamp == -1)
        queue->count = 0;
}

// Null before allocation. An expired batch keeps its count until it is cleared, so a reader has to
// check the stamp as well.
const screen_item_queue *get_screen_item_queue() { return queue; }

} // namespace vask
