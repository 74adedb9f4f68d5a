// The camera modes and the automatic camera: its table of five candidates offered by
// the simulation, the choice among them each world tick, the glide between targets,
// the random orbit and the camera's placement each drawn frame; and the aiming
// operations of scripted camera work. Presentation only: every random value here is
// drawn from effects_random, never from the game's generator.
#include "render/automatic_camera.h"

#include "input/action_queue.h"
#include "render/observer.h"
#include "render/render.h"
#include "render/render_world.h"
#include "shell/world_clock.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"

namespace vask {

namespace {

int16 mode_flags = 0;
automatic_camera_globals globals = {};
camera_mode_hooks mode_hooks;

// Ten cells of 512 units: a new target nearer than this is approached by a glide, one at this
// distance or beyond by a cut.
constexpr int32 jump_distance = 5120;
constexpr int16 last_interpolation_step = 30;

// Zero while there is no game, so a reset can run before one exists.
uint32 game_time() { return uint32(get_game_data() ? get_game_data()->game_time : 0); }

// A 16-bit random value scaled by 120 / 65536 adds 0 to 119, giving 120 to 239; a draw of 32768
// gives 180.
int32 random_timeout() { return 120 + ((int32(effects_random()) * 120) >> 16); }

// The object by index, only while it is still the one the identifier names.
object_data *object_named(int16 index, int16 identifier)
{
    if (index == NONE || identifier == NONE)
        return nullptr;
    object_data *o = get_object_data(index);
    // An index can be reused for a new object; comparing the identifier keeps the camera from
    // following the newcomer.
    return o && int16(o->identifier) == identifier ? o : nullptr;
}

// Whether the local side has the cell in sight (render_world answers for the
// simulation's visibility map).
bool cell_in_sight(int32 cell_x, int32 cell_y) { return render_cell_seen(cell_x, cell_y); }

// The aim point is raised by the object's height, top - bottom, above its position.
void set_target_position(const object_data *o)
{
    globals.target_position[0] = o->position.x;
    globals.target_position[1] = o->position.y;
    globals.target_position[2] = o->position.z + (o->top - o->bottom);
}

// The pitch of the last view's camera. Before the map's first view there is none, and
// the observer's own pitch stands in for it.
angle last_view_pitch()
{
    if (get_last_render_view())
        return get_observer_data()->last_pitch;
    return get_observer_camera()->pitch;
}

// Takes 64-bit values so that a far-off result is limited before it is narrowed to 32 bits.
int32 clamp32(int64 v, int64 low, int64 high) { return int32(v < low ? low : v > high ? high : v); }

} // namespace

camera_mode_hooks &get_camera_mode_hooks() { return mode_hooks; }

int16 get_camera_mode_flags() { return mode_flags; }
void set_camera_mode_flags(int16 flags) { mode_flags = flags; }

// The game's options must be set before this call, as they alone decide whether the automatic mode
// starts on. The map action mode always starts off.
void start_camera_modes()
{
    const game_data_record *g = get_game_data();
    mode_flags = (g && (g->options & _game_option_film_keeps_player_view)) ? _camera_mode_automatic : 0;
    reset_automatic_camera();
}

void stop_camera_modes()
{
    mode_flags = 0;
    dispose_automatic_camera();
}

void choose_automatic_camera_target_if_enabled()
{
    if (mode_flags & _camera_mode_automatic)
        choose_automatic_camera_target();
}

// The hook is called without a test for null, so it must be registered before the map action flag
// is set.
void update_map_action_camera_if_enabled()
{
    if (mode_flags & _camera_mode_map_action)
        mode_hooks.update_map_action_camera();
}

void move_automatic_camera_if_enabled()
{
    if (mode_flags & _camera_mode_automatic)
        move_automatic_camera();
}

const automatic_camera_globals *get_automatic_camera_globals() { return &globals; }

// The view angle and the last target position are kept. With has_target at 0,
// move_automatic_camera leaves the camera alone until a target is chosen, and that first choice is
// a cut.
void reset_automatic_camera()
{
    globals.chosen_slot = NONE;
    globals.orbit_state = 0;
    globals.target_priority = 0;
    globals.has_target = 0;
    globals.dwell_start = game_time();
    for (int16 i = 0; i < automatic_camera_slot_count; ++i)
        clear_automatic_camera_slot(i);
}

void dispose_automatic_camera() {}

// Clearing the chosen slot also drops the choice, so the next update picks again. The
// target_object fields in globals stay, so the camera keeps following the old object, if it still
// exists, until another is chosen.
void clear_automatic_camera_slot(int16 slot)
{
    if (slot < 0 || slot >= automatic_camera_slot_count)
        return;
    if (globals.chosen_slot == slot)
        globals.chosen_slot = NONE;
    automatic_camera_slot &s = globals.slots[slot];
    s.object_index = NONE;
    s.object_identifier = NONE;
    s.priority = 0;
    s.timeout = 0;
}

bool automatic_camera_object_visible(int16 object_index)
{
    const object_data *o = object_index == NONE ? nullptr : get_object_data(object_index);
    if (!o || (o->flags & _object_hidden))
        return false;
    // A cell is 512 units wide: x = 1300 lies in cell 2.
    if (!cell_in_sight(o->position.x >> 9, o->position.y >> 9))
        return false;
    // A monster's body may stand still and qualify, unless its class is 5; a missing monster or
    // definition does not rule it out. Other objects need a velocity component above 4.
    if (o->kind == _object_is_monster_body) {
        const monster_data *m = get_monster_data(o->owner);
        const monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
        return !d || d->monster_class != 5;
    }
    return o->velocity[0] > 4 || o->velocity[1] > 4 || o->velocity[2] > 4;
}

// A free slot is used first. With none free, the lowest-priority slot gives way, but only to a
// strictly higher priority: against 3, 5, 2, 4 and 4, an offer of 2 is refused and one of 3 takes
// the place of the 2.
void offer_automatic_camera_target(int16 object_index, int8)
{
    if (!(mode_flags & _camera_mode_automatic) || !automatic_camera_object_visible(object_index))
        return;
    const object_data *o = get_object_data(object_index);
    const int16 identifier = int16(o->identifier);
    int16 free_slot = NONE, lowest = NONE;
    for (int16 i = 0; i < automatic_camera_slot_count; ++i) {
        const automatic_camera_slot &s = globals.slots[i];
        // An object already in the table keeps its slot and its remaining time, so repeated offers
        // do not prolong its stay.
        if (s.object_index == object_index && s.object_identifier == identifier)
            return;
        if (s.object_index == NONE)
            free_slot = i;
        else if (lowest == NONE || s.priority < globals.slots[lowest].priority)
            lowest = i;
    }
    int16 slot = free_slot;
    if (slot == NONE) {
        if (lowest == NONE || o->camera_priority <= globals.slots[lowest].priority)
            return;
        slot = lowest;
    }
    automatic_camera_slot &s = globals.slots[slot];
    s.object_index = object_index;
    s.object_identifier = identifier;
    s.priority = o->camera_priority;
    // The two kinds count their time differently in update_automatic_camera_slots: a projectile's
    // 30 runs only once it can no longer be followed, the others' random time only while they are
    // the chosen slot.
    if (o->kind == _object_is_projectile) {
        s.kind = 1;
        s.timeout = 30;
    } else {
        s.kind = 0;
        s.timeout = random_timeout();
    }
}

// Works in three steps: expire slots, find the best remaining one, then switch to it if it is not
// the slot already chosen. Expiry comes first so that a slot dropped here can be replaced in the
// same call.
void update_automatic_camera_slots()
{
    // Counts the slots filled before this call clears any.
    int16 n = 0;
    for (const automatic_camera_slot &s : globals.slots)
        n += s.object_index != NONE;
    for (int16 i = 0; i < automatic_camera_slot_count; ++i) {
        automatic_camera_slot &s = globals.slots[i];
        if (s.object_index == NONE || s.object_identifier == NONE)
            continue;
        const bool followable =
            object_named(s.object_index, s.object_identifier) && automatic_camera_object_visible(s.object_index);
        if (s.kind == 0) {
            if (!followable) {
                clear_automatic_camera_slot(i);
            } else if (i == globals.chosen_slot && --s.timeout <= 0) {
                // A lone candidate is never dropped for its time; it is watched on.
                if (n > 1)
                    clear_automatic_camera_slot(i);
                else
                    s.timeout = random_timeout();
            }
        } else if (!followable) {
            // The camera stays up to 30 ticks where a watched projectile ended.
            if (--s.timeout <= 0 || i != globals.chosen_slot)
                clear_automatic_camera_slot(i);
        }
    }

    // The chosen slot starts as the best, and only a strictly higher priority beats it, so ties do
    // not make the camera switch. It competes with the priority stored at the last update: if that
    // was 5 and is now 2, a rival of 4 loses this time and wins at the next update.
    int16 best = globals.chosen_slot;
    int16 best_priority = best == NONE ? 0 : globals.slots[best].priority;
    for (int16 i = 0; i < automatic_camera_slot_count; ++i) {
        automatic_camera_slot &s = globals.slots[i];
        const object_data *o = object_named(s.object_index, s.object_identifier);
        if (!o)
            continue;
        s.priority = o->camera_priority;
        // With nothing chosen, the first live candidate is accepted even at priority 0.
        if (best == NONE || s.priority > best_priority) {
            best = i;
            best_priority = s.priority;
        }
    }
    if (best == NONE || best == globals.chosen_slot)
        return;

    const automatic_camera_slot &s = globals.slots[best];
    const object_data *o = object_named(s.object_index, s.object_identifier);
    if (!o)
        return;
    globals.chosen_slot = best;
    globals.target_object_index = s.object_index;
    globals.target_object_identifier = s.object_identifier;
    globals.target_priority = s.priority;
    // The start is the old target's point, so this must be read before set_target_position
    // overwrites it below.
    const world_point2d from = {globals.target_position[0], globals.target_position[1]};
    const world_point2d to = {o->position.x, o->position.y};
    if (world_distance2d(&from, &to) < jump_distance) {
        if (globals.interpolation_step == NONE) {
            for (int k = 0; k < 3; ++k)
                globals.previous_position[k] = globals.target_position[k];
            globals.previous_angle = globals.view_angle;
        } else {
            // A glide is still running: the new one starts from the point and angle it has
            // reached, not from its old end, so the view does not jump.
            get_automatic_camera_target_position(globals.interpolation_step, globals.previous_position,
                                                 &globals.previous_angle);
        }
        globals.interpolation_step = 0;
    } else {
        globals.interpolation_step = NONE;
    }
    // The first target after a reset is never approached smoothly.
    if (!globals.has_target) {
        globals.has_target = 1;
        globals.interpolation_step = NONE;
    }
    set_target_position(o);
    // Swings the view by -16384 to 16383, up to a quarter turn of the 65536-unit circle either
    // way. previous_angle was saved above, so a glide turns through this change as well.
    globals.view_angle = angle(globals.view_angle + (effects_random() >> 1) - 16384);
    globals.orbit_state = 0;
    globals.dwell_start = game_time();
}

void choose_automatic_camera_target()
{
    const uint32 t = game_time();
    update_automatic_camera_slots();
    // Follows the moving target by its own index and identifier, not by its slot. Once the object
    // is gone, the last position stays.
    if (const object_data *o = object_named(globals.target_object_index, globals.target_object_identifier))
        set_target_position(o);
    if (globals.orbit_state == 0) {
        const uint32 r = effects_random();
        // The limit is drawn anew on each call, so an orbit grows likelier with time: impossible
        // up to 300 ticks, about an even chance per tick at 450, certain by 600.
        if (t > globals.dwell_start + 300 + ((r * 300) >> 16)) {
            // State 1 turns the view angle down and 2 turns it up; 0 is rest. An orbit's end is
            // set 60 to 89 ticks ahead.
            globals.orbit_state = int16((effects_random() & 1) + 1);
            globals.orbit_end = t + 60 + ((uint32(effects_random()) * 30) >> 16);
        }
    } else if (t > globals.orbit_end) {
        globals.dwell_start = t;
        globals.orbit_state = 0;
    }
}

void move_automatic_camera()
{
    if (!globals.has_target)
        return;
    if (globals.orbit_state != 0) {
        // The speed climbs by 16 a call and reaches 256 after 16 calls from rest. At rest it only
        // runs down, without turning the view, so an orbit that follows soon starts faster.
        globals.orbit_speed = int16(globals.orbit_speed + 16 > 256 ? 256 : globals.orbit_speed + 16);
        globals.view_angle = angle(globals.orbit_state == 1 ? globals.view_angle - globals.orbit_speed
                                                            : globals.view_angle + globals.orbit_speed);
    } else {
        globals.orbit_speed = int16(globals.orbit_speed - 16 < 0 ? 0 : globals.orbit_speed - 16);
    }
    const game_data_record *g = get_game_data();
    // With the target gone or the game paused the camera is not placed, which is what holds it
    // where a projectile ended.
    if (!object_named(globals.target_object_index, globals.target_object_identifier) ||
        (g && (g->flags & _game_paused)))
        return;
    int32 p[3];
    angle a;
    if (globals.interpolation_step == NONE) {
        for (int k = 0; k < 3; ++k)
            p[k] = globals.target_position[k];
        a = globals.view_angle;
    } else {
        get_automatic_camera_target_position(globals.interpolation_step, p, &a);
        // Steps 0 to 30 are all shown, so a glide takes 31 placements; step 30 is exactly the
        // target. NONE then means the target is followed directly.
        if (++globals.interpolation_step > last_interpolation_step)
            globals.interpolation_step = NONE;
    }
    observer_camera *camera = get_observer_camera();
    // The pitch is read as a signed value and negated, so a camera pitched below level gets a
    // positive q.
    const int32 q = -int32(int16(last_view_pitch()));
    const int32 sine = angle_sine(q);
    // A level camera sees the target at no distance: it stays where it is.
    if (sine == 0)
        return;
    // The horizontal distance at which the line of sight, at this pitch and height, meets the
    // target. Where sine and cosine are equal, a camera 3000 above the target stands 3000 away
    // from it.
    const int64 d = (int64(angle_cosine(q)) * (int64(camera->z) - p[2])) / sine;
    const int32 width = render_map_width(), height = render_map_height();
    // The camera is set d away from the target along angle a, cosines being scaled by 16384, and
    // kept inside the map. Its height is not changed here.
    camera->x = clamp32(p[0] + (d * angle_cosine(a)) / 16384, 0, int64(width) * 512 - 1);
    camera->y = clamp32(p[1] + (d * angle_sine(a)) / 16384, 0, int64(height) * 512 - 1);
    // Half a turn from a, so the camera looks back at the target.
    camera->facing = angle(a + 32768);
}

// The outputs may be globals.previous_position and globals.previous_angle themselves, as in
// update_automatic_camera_slots: each old value is read before its output is written. Keep that
// order.
void get_automatic_camera_target_position(int16 step, int32 point[3], angle *out_angle)
{
    // The fraction done in 256ths: step 15 gives 128, step 30 gives 256.
    const int32 f = (int32(step) * 256) / 30;
    for (int k = 0; k < 3; ++k) {
        const int64 previous = globals.previous_position[k];
        point[k] = int32(previous + ((int64(f) * (globals.target_position[k] - previous)) >> 8));
    }
    const angle b = globals.previous_angle, c = globals.view_angle;
    const int32 s = (angular_distance(b, c) * f) >> 8;
    // Turns the shorter way round the circle. From 60000 to 2000 the difference is 58000, over
    // half a turn, so the angle rises through zero: at step 15 it is 60000 + 3768 = 63768. Angles
    // exactly 32768 apart match neither case and keep the start angle.
    if ((b > c && b - c < 32768) || (b < c && c - b > 32768))
        *out_angle = angle(b - s);
    else if ((b < c && c - b < 32768) || (b > c && b - c > 32768))
        *out_angle = angle(b + s);
    else
        *out_angle = b;
}

// ---- Aiming.

void point_toward_camera_at_distance(const world_point2d *point, int32 distance, const observer_camera *camera,
                                     world_point3d *out)
{
    const world_point3d at = {camera->x, camera->y, camera->z};
    point_at_distance_toward(point, distance, &at, out);
}

angle turn_camera_toward_point(const world_point2d *point)
{
    observer_camera *camera = get_observer_camera();
    camera->facing = direction_angle2d(point->x - camera->x, point->y - camera->y);
    return camera->facing;
}

angle aim_camera_at_point(const world_point3d *point)
{
    observer_camera *camera = get_observer_camera();
    // Leftover motion is cancelled so that it cannot carry the camera away from its new place.
    camera->vertical_velocity = camera->pitch_velocity = camera->forward_velocity = 0;
    camera->sideways_velocity = camera->turn_velocity = camera->orbit_velocity = 0;
    const angle p = last_view_pitch();
    const int32 sine = angle_sine(p);
    // A level camera has no distance to the point; it is placed over it.
    const int64 d = sine == 0 ? 0 : (int64(angle_cosine(p)) * (int64(camera->z) - point->z)) / sine;
    const world_point2d at = {point->x, point->y};
    world_point3d out;
    point_toward_camera_at_distance(&at, int32(d), camera, &out);
    camera->x = clamp32(out.x, 0, int64(render_map_width()) * 512 - 1);
    camera->y = clamp32(out.y, 0, int64(render_map_height()) * 512 - 1);
    camera->z = out.z;
    // Taken after the clamping, so the camera still faces the point when the map's edge has moved
    // it.
    camera->facing = direction_angle2d(point->x - camera->x, point->y - camera->y);
    return camera->facing;
}

// Moves the camera only if the point is more than 24 cells (12288) away or more than a third of a
// turn (21845) off its facing; otherwise nothing changes and the result is false.
bool retarget_camera_if_needed(const world_point3d *point)
{
    const observer_camera *camera = get_observer_camera();
    const int64 dx = int64(point->x) - camera->x, dy = int64(point->y) - camera->y;
    const uint64 squares = uint64(dx * dx + dy * dy);
    // The sum is capped at the largest 32-bit value before the root. With dx and dy both 60000 it
    // would be 7200000000; capped, the root is still far above the limit, so the answer is the
    // same.
    const int32 distance = integer_square_root(uint32(squares > 0xFFFFFFFFull ? 0xFFFFFFFFull : squares));
    const angle toward = direction_angle2d(int32(dx), int32(dy));
    if (distance > 12288 || angular_distance(camera->facing, toward) > 21845) {
        aim_camera_at_point(point);
        return true;
    }
    return false;
}

// Near means less than two cells (1024) away on the ground; height is not counted.
bool point_near_camera(const world_point2d *point)
{
    const observer_camera *camera = get_observer_camera();
    const int64 dx = int64(point->x) - camera->x, dy = int64(point->y) - camera->y;
    const uint64 squares = uint64(dx * dx + dy * dy);
    return integer_square_root(uint32(squares > 0xFFFFFFFFull ? 0xFFFFFFFFull : squares)) < 1024;
}

bool facing_near_camera_facing(angle facing) { return angular_distance(facing, get_observer_camera()->facing) < 1024; }

void queue_camera_turn_toward_facing(input_action *action, angle facing)
{
    int32 e = int32(get_observer_camera()->facing) - int32(facing);
    int16 negative = 5, positive = 4;
    // A difference over half a turn means the shorter way crosses zero, so the two bits trade
    // places: facing 60000 and wanting 2000 gives 58000 and sets bit 4 instead of 5.
    if (e > 32768 || e < -32768) {
        negative = 4;
        positive = 5;
    }
    // A difference of up to 1024 either way sets no bit, so the camera does not swing back and
    // forth around the wanted facing.
    if (e > 1024)
        set_input_action_bit(action, negative);
    else if (e < -1024)
        set_input_action_bit(action, positive);
}

void queue_camera_moves_toward_point(input_action *action, const world_point2d *point)
{
    const observer_camera *camera = get_observer_camera();
    queue_camera_turn_toward_facing(action, direction_angle2d(point->x - camera->x, point->y - camera->y));
    const int64 dx = int64(point->x) - camera->x, dy = int64(point->y) - camera->y;
    const uint64 squares = uint64(dx * dx + dy * dy);
    const int32 r = integer_square_root(uint32(squares > 0xFFFFFFFFull ? 0xFFFFFFFFull : squares));
    // Bit 2 is set when the point is too far and bit 3 when it is too near. From 4608 to 5632
    // neither is, which leaves a band around 5120 where the camera can rest: 6000 sets bit 2, 5000
    // sets nothing.
    if (r > 5632)
        set_input_action_bit(action, 2);
    else if (r < 4608)
        set_input_action_bit(action, 3);
}

} // namespace vask
