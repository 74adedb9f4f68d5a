// Lightning: the "lightning systems" group and the "lightning data" array; bolts'
// control points drawn from game_random, their growth, states and path effects
// (damage and scorch marks every 128 units) stepped by the world tick.
#include "world/lightning.h"

#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "world/local_projectile_drawing.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/world_hooks.h"

#include <cstdlib>
#include <initializer_list>

namespace vask {

// Keeps lightning systems as loaded definitions and bolts as slots in a data array, and carries
// each bolt from creation through growing, holding and ended to deletion. A system can be looked
// up only once its postprocess pass has marked it usable, and bolts exist only between the new-map
// and dispose calls, so both getters return null outside those limits and callers test for it.
// new_lightning fixes the curve once with game_random; update_lightning then moves the tip along
// that curve and deals the path effects. draw_lightning leaves the bolts unchanged and rebuilds
// the jagged look on each call from effects_random.
const byte_swap_code lightning_system_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_begin_group, 10, _bs_2byte, _bs_end_group,
    _bs_begin_group, 8, _bs_2byte, _bs_end_group,
    _bs_begin_group, 4, _bs_2byte, _bs_end_group,
    _bs_end_group};

// Fields not set here stay 0, flags included, so a default system neither travels, damages nor
// scorches. At speed 102 a bolt 1024 units long grows for 1024 / 102 = 10 ticks before it holds.
const lightning_system_definition default_lightning_system_definition = [] {
    lightning_system_definition d{};
    d.collection_reference_tag = tag(NONE);
    d.hold_time = d.end_time = 90;
    d.tail_length = 2560;
    d.branch_sequence = d.bolt_sequence = d.scorch_sequence = NONE;
    d.speed = 102;
    d.reserved = 255;
    d.branch_steps_base = 2;
    d.branch_steps_range = 4;
    d.branch_width = 10;
    d.bolt_width = 20;
    d.branch_turn = 12743;
    d.damage[0] = NONE;
    d.strands = 1;
    return d;
}();

namespace {

definition_group systems = {
    "lightning systems", lightning_group_tag, 1, maximum_lightning_systems,
    int16(sizeof(lightning_system_definition)), lightning_system_dependencies, postprocess_lightning_system,
    nullptr, &default_lightning_system_definition, lightning_system_definition_byte_swap, definition_group_marker,
    nullptr, nullptr, nullptr, 0, 0, nullptr};

data_array bolts = {"lightning data", maximum_lightning_bolts, int16(sizeof(lightning_bolt)), 4, 0, 0, 0, 0, nullptr,
                    nullptr};

// One flag per system index, set at the end of a successful postprocess and cleared when the map
// is disposed. get_lightning_system relies on it to hide records whose pictures were not resolved.
bool usable[maximum_lightning_systems];
bool enabled = false;

// random(n) = (n x game_random) >> 16, drawn only when n is positive; 64 bits so
// that a long bolt's n cannot overflow.
int32 random_of(int32 n) { return n > 0 ? int32((int64(n) * game_random()) >> 16) : 0; }

// The slot number alone is not enough, since another object may have taken the slot. The salt
// recorded when the bolt was made must still match, and both sides are narrowed to int16 so that
// they compare alike.
bool object_alive(int16 object, int16 salt)
{
    world_object_state state{};
    return object != NONE && get_world_hooks().get_object_state(object, &state) && int16(state.salt) == salt;
}

int16 object_salt(int16 object)
{
    world_object_state state{};
    return object != NONE && get_world_hooks().get_object_state(object, &state) ? int16(state.salt) : int16(NONE);
}

// Length, growth and segments from the ends. A speed of 0 grows in no time (the
// bolt holds at once with its tip at the origin) rather than dividing by nothing.
void measure(lightning_bolt *b)
{
    const lightning_system_definition *d = get_lightning_system(b->system);
    const int32 length = world_distance3d(&b->origin, &b->target_point);
    // Whole 128-unit pieces only: a length of 1024 gives 8 segments, and anything under 128 gives
    // 0, which draw_lightning skips.
    b->segments = int16(length / lightning_damage_spacing);
    b->duration = d && d->speed > 0 ? length / d->speed : 0;
}

void set_state(lightning_bolt *b, int16 state)
{
    // The clock restarts only on a real change, because the hold and end times are counted from
    // the moment the state was entered.
    if (b->state != state) {
        b->state = state;
        b->state_clock = 0;
    }
}

// Ends the bolt when an object it was tied to is gone, and otherwise moves the target point with
// the target object, measuring again since the length changed. The origin is not moved with the
// source; that takes set_lightning_endpoints. The state is written directly here, so state_clock
// keeps running from the last change.
void follow_objects(lightning_bolt *b)
{
    if (b->source != NONE && !object_alive(b->source, b->source_salt))
        b->state = _lightning_ended;
    if (b->target != NONE) {
        if (object_alive(b->target, b->target_salt)) {
            get_world_hooks().get_object_point(1, b->target, &b->target_point);
            measure(b);
        } else {
            b->state = _lightning_ended;
        }
    }
}

// Damage and scorch marks every 128 units from a toward b; false (nothing done)
// when the stretch is shorter than that.
bool apply_path_effects(const lightning_system_definition *d, const world_point3d *a, const world_point3d *b)
{
    const int32 n = world_distance3d(a, b) / lightning_damage_spacing;
    // This also keeps the divisions below from dividing by 0.
    if (n <= 0)
        return false;
    // Steps per axis in 16.16 fixed point, held in 64 bits so that long stretches do not overflow.
    // The n points share the whole stretch evenly: 300 units give n = 2 and points at 0 and 150.
    // The start is included and b is not, so the next stretch can begin at b without striking it
    // twice.
    const int64 step[3] = {(int64(b->x) - a->x) * 65536 / n, (int64(b->y) - a->y) * 65536 / n,
                           (int64(b->z) - a->z) * 65536 / n};
    for (int32 i = 0; i < n; ++i) {
        const world_point3d p = {a->x + int32((i * step[0]) >> 16), a->y + int32((i * step[1]) >> 16),
                                 a->z + int32((i * step[2]) >> 16)};
        if (d->flags & _lightning_damages) {
            const int16 no_cause[3] = {NONE, NONE, NONE};
            get_world_hooks().cause_damage_at(d->damage, no_cause, &p);
        }
        if (d->flags & _lightning_scorches) {
            const world_point2d at = {p.x, p.y};
            stamp_mesh_texture(d->collection_index, d->scorch_sequence, &at);
        }
    }
    return true;
}

} // namespace

definition_group *get_lightning_definitions() { return &systems; }

void initialize_lightning()
{
    // Storage is allocated once and kept; a repeated call finds the pointers set and only turns
    // lightning off until a map starts.
    if (!systems.definitions)
        allocate_definitions(&systems);
    if (!bolts.data)
        allocate_data_array(&bolts);
    enabled = false;
}

void initialize_lightning_for_new_map()
{
    if (!systems.definitions || !bolts.data)
        return;
    // The flags are cleared only when the group's count is negative, and this is tested before
    // make_definitions_valid is called on the group.
    if (systems.count < 0)
        for (bool &u : usable)
            u = false;
    make_definitions_valid(&systems);
    make_data_array_valid(&bolts);
    if (void *globals = data_array_globals(&bolts))
        *static_cast<int32 *>(globals) = 0;
    enabled = true;
}

void dispose_lightning()
{
    if (!enabled)
        return;
    enabled = false;
    invalidate_definitions(&systems);
    invalidate_data_array(&bolts);
    for (bool &u : usable)
        u = false;
}

bool postprocess_lightning_system(definition_group *, int16 index, uint32, void *record)
{
    lightning_system_definition *d =
        resolve_definition_pictures(record, index, usable, &lightning_system_definition::shading_set);
    if (!d)
        return false;
    // All three sequences must be valid in the resolved collection, as drawing and scorching later
    // use them without testing again.
    for (int16 sequence : {d->branch_sequence, d->bolt_sequence, d->scorch_sequence})
        if (!sequence_index_valid(d->collection_index, sequence))
            return false;
    usable[index] = true;
    return true;
}

void lightning_system_dependencies(definition_group *, int16, void *record, definition_reference_report report)
{
    lightning_system_definition *d = static_cast<lightning_system_definition *>(record);
    // The address of the record's index field is handed over along with the tag, so the reporter
    // can reach the field as well as the reference.
    report(collection_reference_group_tag, d->collection_reference_tag, &d->collection_reference_index, 2);
}

lightning_system_definition *get_lightning_system(int16 index)
{
    if (index < 0 || index >= maximum_lightning_systems || !usable[index])
        return nullptr;
    return static_cast<lightning_system_definition *>(get_definition_data(&systems, index));
}

lightning_bolt *get_lightning_bolt(int16 index)
{
    if (!enabled || index < 0 || index >= maximum_lightning_bolts)
        return nullptr;
    return static_cast<lightning_bolt *>(get_used_datum(&bolts, index));
}

// Evaluates the curve with t in 256ths, from 0 at c0 to 256 at exactly c3. The polynomial is
// nested so that each multiplication by t is followed at once by its shift by 8. For 0, 0, 256,
// 256 and t = 128: a = -512, b = 768 and c = 0, the nested steps give 512, then 256, and the
// result is 128.
int32 cubic_bezier(int32 c0, int32 c1, int32 c2, int32 c3, int32 t)
{
    const int64 a = int64(c3) - 3 * int64(c2) + 3 * int64(c1) - c0;
    const int64 b = 3 * (int64(c0) - 2 * int64(c1) + c2);
    const int64 c = 3 * (int64(c1) - c0);
    return int32(c0 + ((((((a * t) >> 8) + b) * t >> 8) + c) * t >> 8));
}

void lightning_curve_point(const lightning_bolt *b, int32 t, world_point3d *p)
{
    p->x = cubic_bezier(b->origin.x, b->control[0].x, b->control[1].x, b->target_point.x, t);
    p->y = cubic_bezier(b->origin.y, b->control[0].y, b->control[1].y, b->target_point.y, t);
    p->z = cubic_bezier(b->origin.z, b->control[0].z, b->control[1].z, b->target_point.z, t);
}

// Returns the new bolt's index, or NONE when lightning is off, the system is not usable or the
// array has no free slot. The system is checked before a slot is taken, so a refused request
// leaves nothing behind.
int16 new_lightning(const lightning_request *request)
{
    const lightning_system_definition *d = get_lightning_system(request->system);
    if (!enabled || request->system == NONE || !d)
        return NONE;
    const int16 index = new_datum(&bolts);
    if (index == NONE)
        return NONE;
    lightning_bolt *b = get_lightning_bolt(index);
    b->system = request->system;
    b->shading_set = d->shading_set;
    b->source = request->source;
    // The salts are taken now so that later ticks can tell these objects from others that reuse
    // their slots.
    b->source_salt = object_salt(request->source);
    b->target = request->target;
    b->target_salt = object_salt(request->target);
    b->origin = request->origin;
    b->target_point = request->target_point;
    b->tip = b->origin;
    b->state = _lightning_growing;
    b->state_clock = b->age = 0;
    // Must come after the state is set to growing, since it may end the bolt at once when an
    // object is already gone. It must also come before the control points are drawn, because they
    // are placed from the target's current position.
    follow_objects(b);
    b->last_point = b->origin;
    const world_point3d &p0 = b->origin, &p3 = b->target_point;
    const int32 d3 = world_distance3d(&p0, &p3);
    // The control points start a quarter of the way in from each end and are then scattered. With
    // ends 1024 apart, r is 256 and h is 512, so x and y shift between -256 and +255, while z only
    // gains 0 to 255 and the bolt bows upward.
    const int32 qx = (p3.x - p0.x) / 4, qy = (p3.y - p0.y) / 4, qz = (p3.z - p0.z) / 4;
    const int32 r = d3 >> 2, h = d3 >> 1;
    // The draws keep this order on every machine.
    b->control[0].x = p0.x + qx - r + random_of(h);
    b->control[0].y = p0.y + qy - r + random_of(h);
    b->control[0].z = p0.z + qz + random_of(r);
    b->control[1].x = p3.x - qx - r + random_of(h);
    b->control[1].y = p3.y - qy - r + random_of(h);
    b->control[1].z = p3.z - qz + random_of(r);
    measure(b);
    return index;
}

// Moves either end, with null leaving that end as it is. The control points stay where
// new_lightning put them, so the curve bends toward its new ends. A bolt with a living target
// object has its target point overwritten again at the next update.
void set_lightning_endpoints(int16 index, const world_point3d *origin, const world_point3d *target)
{
    lightning_bolt *b = get_lightning_bolt(index);
    if (!b)
        return;
    if (origin)
        b->origin = *origin;
    if (target)
        b->target_point = *target;
    measure(b);
}

int16 get_lightning_state(int16 index)
{
    const lightning_bolt *b = get_lightning_bolt(index);
    return b ? b->state : int16(NONE);
}

void update_lightning()
{
    if (!enabled || bolts.high_water < 0)
        return;
    for (int16 i = 0; i < bolts.high_water; ++i) {
        lightning_bolt *b = get_lightning_bolt(i);
        const lightning_system_definition *d = b ? get_lightning_system(b->system) : nullptr;
        if (!b)
            continue;
        // The bolt's system can no longer be looked up, so nothing below could be computed and the
        // slot is released.
        if (!d) {
            delete_datum(&bolts, i);
            continue;
        }
        // Uses the age before it is raised, so a bolt's first update has a reach of 0 and its tip
        // still at the origin.
        const int64 reach = int64(b->age) * d->speed;
        const int32 length = world_distance3d(&b->origin, &b->target_point);
        follow_objects(b);
        ++b->age;
        ++b->state_clock;
        // A travelling bolt goes once its tail has passed the target: with speed 102, tail 2560
        // and length 1024 the reach must exceed 3584, which happens at age 36. The state clock can
        // also remove it, as it removes bolts that do not travel.
        if (((d->flags & _lightning_travels) && reach > int64(d->tail_length) + length) ||
            (b->state == _lightning_ended && b->state_clock > d->end_time)) {
            delete_datum(&bolts, i);
            continue;
        }
        if (b->state == _lightning_growing && b->state_clock > b->duration)
            set_state(b, _lightning_holding);
        else if (b->state == _lightning_holding && b->state_clock > d->hold_time)
            set_state(b, _lightning_ended);
        const int16 f = length == 0 ? int16(256) : int16((reach * 256) / length);
        if (f < 0)
            continue;
        // f counts 256ths of the curve: a reach of 510 on a length of 1024 gives 127, about half
        // way. From 256 on, the tip is set to the target point itself.
        if (f < 256)
            lightning_curve_point(b, f, &b->tip);
        else
            b->tip = b->target_point;
        const world_point3d &p3 = b->target_point;
        // Once the last point has reached the target, no more path effects are dealt, so a holding
        // bolt does not strike again unless its target moves.
        if (b->last_point.x != p3.x || b->last_point.y != p3.y || b->last_point.z != p3.z) {
            // A stretch shorter than 128 units keeps the last point where it is until
            // the tip has gone far enough for it to count, so that a slow bolt still
            // deals its damage and leaves its marks.
            if (apply_path_effects(d, &b->last_point, &b->tip) || f >= 256)
                b->last_point = b->tip;
        }
    }
}

namespace {

bool point_reflects(const world_point3d *p)
{
    // Mesh cells are 512 units wide, hence the shift by 9. The bounds are tested before the cell
    // is read.
    const int32 x = p->x >> 9, y = p->y >> 9;
    return mesh_cells && x >= 0 && y >= 0 && x < mesh_width && y < mesh_height &&
           (get_mesh_cell(x, y)->flags & _cell_reflecting);
}

// The point mirrored about the water surface of its cell.
world_point3d mirrored(const world_point3d *p)
{
    // Pinned to the mesh because a segment is mirrored when just one of its ends reflects, and the
    // other end may lie outside. Such a point uses the nearest edge cell's height. With a surface
    // at 100, a z of 340 becomes 2 * 100 - 340 = -140.
    const int32 x = pin(p->x >> 9, int32(0), int32(mesh_width - 1)), y = pin(p->y >> 9, int32(0), int32(mesh_height - 1));
    return {p->x, p->y, 2 * get_mesh_cell(x, y)->media_height - p->z};
}

int16 clamp16(int64 v) { return int16(pin(v, int64(-32768), int64(32767))); }

// One segment as a camera-facing sprite from a along a - b; in mirror mode both ends
// reflected about the water and the opacity dimmed by the media's reflection shading.
void draw_segment(const effect_view *view, const world_point3d *a, const world_point3d *b, int16 shading_set,
                  uint16 transparency, bool branch, bool mirror, const lightning_system_definition *d)
{
    const world_point3d from = mirror ? mirrored(a) : *a, to = mirror ? mirrored(b) : *b;
    // Only the starting end is tested for depth, so a segment is kept or dropped as a whole by
    // that end.
    const int32 depth = effect_view_depth(view, from.x, from.y, from.z);
    if (depth >= -34)
        return;
    const int16 frame = mesh_effect_ring_frame(d->collection_index, branch ? d->branch_sequence : d->bolt_sequence, 0);
    if (frame == NONE)
        return;
    // Opacity is the complement of transparency, which lets the dimming be a plain product. A
    // transparency of 16383 is an opacity of 49152; a reflection shading of 32767 halves it to
    // 24576, stored again as a transparency of 40959.
    uint32 opacity = 65535u - transparency;
    if (mirror)
        opacity = (opacity * (65535u - media_reflection_shading())) >> 16;
    effect_image image{};
    image.position = from;
    image.depth = depth;
    image.collection = d->collection_index;
    image.shading_set = shading_set;
    image.frame = frame;
    image.flags = mirror ? 0x4u : 0u;
    image.transparency = uint16(65535u - opacity);
    image.width_scale = 256;             // along the segment
    image.height_scale = branch ? 256 : 128;
    image.sprite = true;
    // The image's direction fields get 16-bit values, so a very long difference is limited instead
    // of wrapping round to the opposite sign.
    image.direction[0] = clamp16(int64(from.x) - to.x);
    image.direction[1] = clamp16(int64(from.y) - to.y);
    image.direction[2] = clamp16(int64(from.z) - to.z);
    get_world_hooks().draw_effect_image(view->view, view->items, &image);
}

void draw_segment_and_mirror(const effect_view *view, const world_point3d *a, const world_point3d *b,
                             int16 shading_set, uint16 transparency, bool branch,
                             const lightning_system_definition *d)
{
    draw_segment(view, a, b, shading_set, transparency, branch, false, d);
    // One reflecting end is enough, so a segment crossing the water's edge is mirrored whole.
    if (view->reflections && (point_reflects(a) || point_reflects(b)))
        draw_segment(view, a, b, shading_set, transparency, branch, true, d);
}

// The drawing counterpart of random_of. It takes effects_random, so the number of segments and
// branches in view does not disturb the game_random draws that shape new bolts.
int32 local_random(int32 n) { return n > 0 ? int32((int64(n) * effects_random()) >> 16) : 0; }

bool point_visible(const effect_view *view, const world_point3d *p)
{
    return effect_cell_visible(view, p->x >> 9, p->y >> 9);
}

} // namespace

void draw_lightning(const effect_view *view)
{
    if (!enabled || bolts.high_water < 0)
        return;
    for (int16 i = 0; i < bolts.high_water; ++i) {
        const lightning_bolt *b = get_lightning_bolt(i);
        const lightning_system_definition *d = b ? get_lightning_system(b->system) : nullptr;
        if (!d || b->segments <= 0)
            continue;
        const int64 reach = int64(b->age) * d->speed;
        const int32 length = world_distance3d(&b->origin, &b->target_point);
        // The lit part lies between tail and reach, both measured from the origin. A bolt that
        // does not travel has a tail of 0 and stays lit all the way back.
        const int64 tail = (d->flags & _lightning_travels) ? reach - d->tail_length : 0;
        const int64 largest = max_of(max_of(std::abs(int64(b->target_point.x) - b->origin.x),
                                            std::abs(int64(b->target_point.y) - b->origin.y)),
                                     std::abs(int64(b->target_point.z) - b->origin.z));
        // The jitter is two thirds of a segment's extent on the longest axis. For 1024 units in 8
        // segments, 1024 * 256 / 8 / 384 = 85, which moves each coordinate by -42 to +42.
        const int32 spread = int32(((largest * 256) / b->segments) / 384);
        for (int16 strand = 0; strand < d->strands; ++strand) {
            world_point3d previous = b->origin;
            // One random transparency for the whole strand and its branches, drawn anew on each
            // call.
            const uint16 flicker = effects_random();
            // Starts at 1 and stops short of the last segment, since the origin and the target are
            // joined exactly, without jitter.
            for (int32 k = 1; k < b->segments; ++k) {
                world_point3d point;
                lightning_curve_point(b, (k * 256) / b->segments, &point);
                if (spread > 0) {
                    point.x += -spread / 2 + local_random(spread);
                    point.y += -spread / 2 + local_random(spread);
                    point.z += -spread / 2 + local_random(spread);
                }
                // Straight-line distance from the origin to the jittered point, not the length
                // along the curve.
                const int32 distance = world_distance3d(&b->origin, &point);
                if (tail < distance && distance < reach && point_visible(view, &point)) {
                    draw_segment_and_mirror(view, &previous, &point, b->shading_set, flicker, false, d);
                    // True for values below 16384, so about one drawn segment in four grows a
                    // branch.
                    if (int32(effects_random()) * 4 < 65536) {
                        // A branch: short steps turning at random from the bolt's heading.
                        const int32 half = world_distance3d(&point, &previous) / 2;
                        int32 a = direction_angle2d(point.x - previous.x, point.y - previous.y);
                        world_point3d current = point;
                        // The limit is drawn again before every step, so the branch's length is
                        // not settled in advance. With a base of 2 and a range of 4 it takes at
                        // least 2 steps and at most 5.
                        for (int32 step = 0; step < d->branch_steps_base + local_random(d->branch_steps_range); ++step) {
                            // Turns by up to branch_turn to either side of the current heading; a
                            // branch_turn of 0 keeps the branch straight.
                            const int32 turned =
                                d->branch_turn ? a - d->branch_turn + int32((int64(d->branch_turn) * 2 * effects_random()) >> 16)
                                               : a;
                            // Each step is half the length of the bolt segment it grew from, and z
                            // is left alone, so a branch stays level.
                            const world_point3d q = {current.x + int32((int64(half) * angle_cosine(turned)) >> trig_shift),
                                                     current.y + int32((int64(half) * angle_sine(turned)) >> trig_shift),
                                                     current.z};
                            draw_segment_and_mirror(view, &current, &q, b->shading_set, flicker, true, d);
                            // The next turn starts from the step just taken, so the turns add up
                            // and the branch wanders.
                            a = direction_angle2d(q.x - current.x, q.y - current.y);
                            current = q;
                        }
                    }
                }
                // Moves on even when the segment was not drawn, so the next one starts at its true
                // neighbour and not at the last visible point.
                previous = point;
            }
            // The closing segment ends on the target itself and is drawn only while the target
            // lies within the lit part.
            if (tail < length && length < reach && point_visible(view, &b->target_point))
                draw_segment_and_mirror(view, &previous, &b->target_point, b->shading_set, flicker, false, d);
        }
    }
}

} // namespace vask
