// Scripted camera moves and shakes ('obmo'), and the per-tick glide of the
// map-action camera. Called through the procedure table, and by the world tick
// (through the camera modes' hook) while the map-action mode flag is set.
#include "map_actions/camera_action_proc.h"

#include "map_actions/map_action_hooks.h"
#include "map_actions/map_actions.h"
#include "shell/world_clock.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/simulation_hooks.h"

#include <algorithm>

namespace vask {

namespace {

// Drives one shared camera glide and starts shakes on a script's request. The action procedure
// turns its mode number into flags, finds a destination and facing, and fills the glide; the tick
// then moves the view one step at a time until the step passes the count, and gives the camera
// back unless the glide is held. The simulation's answer to the script does not depend on whether
// a playback is running, while mode changes and glides are left out in one.
constexpr int32 look_at_distance = 5120;
constexpr int32 default_line_step = 32;
constexpr int32 default_angle_step = 512;
// Counted in eighths of a unit, so it stands for 15360 units.
constexpr int32 long_glide_distance = 1920;
constexpr int32 largest_step_count = 32767;
constexpr int16 maximum_camera_subjects = 400;
// The renderer's mode flag by which the script drives the camera.
constexpr int16 map_action_camera_mode = 0x2;

map_action_camera glide = {};

// 1 << m on the low five bits; none for -1 or for m & 63 of 32 or more.
int16 camera_mode_flags_for(int32 m)
{
    // Mode 1 gives 0x2, the map-action flag. Only six bits count, so 65 acts as 1 and 33 gives
    // none; modes 16 to 31 lose their bit in the narrowing to 16 bits.
    if (m == NONE || (m & 63) >= 32)
        return 0;
    return int16(uint16(uint32(1) << (m & 31)));
}

int32 distance_between(int64 x0, int64 y0, int64 x1, int64 y1)
{
    const int64 dx = x1 - x0, dy = y1 - y0;
    return int32(min_of<uint64>(integer_square_root64(uint64(dx * dx + dy * dy)), 0x7FFFFFFF));
}

// A step count: a step of 0 counts as 1, so that nothing divides by it, and the
// count stays within the record's 16 bits.
int16 step_count(int32 span, int32 step)
{
    // A span of 1000 at 32 a step gives 31 steps; the remainder is dropped.
    return int16(min_of<int32>(span / max_of<int32>(step, 1), largest_step_count));
}

void stop_map_action_camera() { get_map_action_hooks().set_camera_mode_flags(0); }

} // namespace

const map_action_camera *get_map_action_camera() { return &glide; }

// The outputs are left untouched when the body or the camera view can't be had, so the caller must
// set them beforehand.
void camera_look_at_unit(int16 body, world_point2d *destination, angle *facing)
{
    map_action_camera_view camera;
    const object_data *object = get_object_data(body);
    if (!object || !get_map_action_hooks().get_camera_view(&camera))
        return;
    const world_point2d at = {object->position.x, object->position.y};
    const world_point3d from = {camera.x, camera.y, camera.z};
    world_point3d out;
    point_at_distance_toward(&at, look_at_distance, &from, &out);
    const simulation_world_hooks &world = get_simulation_world_hooks();
    // On a map 64 cells wide, x stays within 0 to 32767. The inner floor of 0 keeps the upper
    // bound from falling below the lower one, which std::clamp does not allow.
    destination->x = int32(std::clamp<int64>(out.x, 0, max_of<int64>(int64(world.map_width()) * 512 - 1, 0)));
    destination->y = int32(std::clamp<int64>(out.y, 0, max_of<int64>(int64(world.map_height()) * 512 - 1, 0)));
    *facing = direction_angle2d(at.x - camera.x, at.y - camera.y);
}

// Without a camera view the earlier glide stays as it was. The hold flag is not touched here; the
// caller sets it.
void start_map_action_camera(int16 action, const world_point2d &destination, angle facing)
{
    map_action_camera_view camera;
    if (!get_map_action_hooks().get_camera_view(&camera))
        return;
    glide.start_x = camera.x;
    glide.start_y = camera.y;
    glide.start_facing = camera.facing;
    glide.start_zoom = camera.zoom;
    glide.destination_x = destination.x;
    glide.destination_y = destination.y;
    glide.destination_facing = facing;
    glide.destination_zoom = 0;

    int32 d = min_of<int32>(distance_between(glide.start_x, glide.start_y, destination.x, destination.y), 32767);
    const int32 a = angular_distance(glide.start_facing, facing);
    int32 line = default_line_step;
    read_action_parameter_long(action, four_cc("line"), _parameter_world_distance, &line);
    // A long glide is measured in eighths, at an eighth of the speed.
    const int32 reduced = distance_between(glide.start_x >> 3, glide.start_y >> 3, destination.x >> 3, destination.y >> 3);
    if (reduced > long_glide_distance) {
        d = reduced;
        line >>= 3;
    }
    int32 turn = default_angle_step;
    int32 angu;
    if (read_action_parameter_long(action, four_cc("angu"), _parameter_integer, &angu))
        turn = int32(uint16(uint32(angu) * 64));
    // The slower of the move and the turn sets the length: 100 steps of travel and 32 of turning
    // give 100. The floor of 1 keeps the interpolation from dividing by 0.
    glide.steps = max_of<int16>(max_of(step_count(d, line), step_count(a, turn)), 1);
    int32 seconds;
    // The time is a limit in seconds at 30 ticks each. With 2 seconds, 60 ticks, a glide of 100
    // steps is not sped up but cut to a single step.
    if (read_action_parameter_long(action, four_cc("time"), _parameter_fixed, &seconds) &&
        glide.steps > int64(seconds) * 30 / 65536)
        glide.steps = 1;
    glide.step = 0;
}

// The step runs from 0 to the full count, so the first call places the camera at the start and the
// last exactly at the destination. The step advances even without a view, so the glide still ends.
bool interpolate_map_action_camera()
{
    map_action_camera_view view;
    if (get_map_action_hooks().get_camera_view(&view)) {
        map_action_camera_view *camera = &view;
        const float f = float(glide.step) / float(glide.steps);
        camera->x = glide.start_x + int32(float(int64(glide.destination_x) - glide.start_x) * f);
        camera->y = glide.start_y + int32(float(int64(glide.destination_y) - glide.start_y) * f);
        camera->zoom = glide.start_zoom + int32(float(int64(glide.destination_zoom) - glide.start_zoom) * f);
        const int32 turn = int32(float(angular_distance(glide.start_facing, glide.destination_facing)) * f);
        // The 16-bit difference wraps, which picks the shorter way round. From 1000 to 64536 it is
        // 2000, so the facing goes down through 0.
        const uint16 behind = uint16(glide.start_facing - glide.destination_facing);
        // Equal facings, or half a turn apart, leave the facing alone.
        if (behind >= 1 && behind <= 32767)
            camera->facing = angle(glide.start_facing - turn);
        else if (behind > 32768)
            camera->facing = angle(glide.start_facing + turn);
        get_map_action_hooks().set_camera_view(camera);
    }
    ++glide.step;
    return glide.step > glide.steps;
}

void update_map_action_camera()
{
    // Once the glide is over the step exceeds the count, so a held camera is no longer moved from
    // here.
    if (glide.step <= glide.steps && interpolate_map_action_camera() && !glide.hold)
        stop_map_action_camera();
}

// The result is worked out the same way in every game type, so that a film's
// script branches as its game did; a playback only leaves the camera mode alone.
int16 camera_action_proc(int16 action)
{
    const bool playback = get_game_data()->game_type == _game_type_playback;
    int32 mode;
    // An action without a mode gives the camera back and ends here, before any shake.
    if (!read_action_parameter_long(action, four_cc("mode"), _parameter_integer, &mode)) {
        if (!playback)
            stop_map_action_camera();
        return 0;
    }
    const int16 flags = camera_mode_flags_for(mode);
    if (!playback)
        get_map_action_hooks().set_camera_mode_flags(flags);
    if (flags & map_action_camera_mode) {
        int16 identifiers[maximum_camera_subjects], units[maximum_camera_subjects];
        const int16 listed = read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier,
                                                        identifiers, maximum_camera_subjects);
        const int16 live = monster_identifiers_to_indices(identifiers, units, listed);
        world_point2d destination;
        int16 facing = 0;
        if (listed == 0) {
            if (!read_action_parameter_point2d(action, four_cc("dest"), &destination) ||
                !read_action_parameter_short(action, four_cc("faci"), _parameter_angle, &facing)) {
                if (!playback)
                    stop_map_action_camera();
                return 0;
            }
        } else if (live == 1) {
            angle toward = 0;
            // Set to zero first because camera_look_at_unit may return without writing them.
            destination = {};
            if (!playback)
                camera_look_at_unit(get_monster_data(units[0])->body, &destination, &toward);
            facing = int16(toward);
        } else {
            // Subjects were listed, but not exactly one is in play, so there is nothing definite
            // to look at.
            if (!playback)
                stop_map_action_camera();
            return 0;
        }
        if (!playback) {
            glide.hold = action_has_flag(action, four_cc("drco"));
            start_map_action_camera(action, destination, angle(facing));
        }
    }
    if (action_has_flag(action, four_cc("shak"))) {
        int32 seconds, amplitude = NONE;
        // A duration of 1.5 seconds, 98304 in fixed point, becomes 45 ticks. A missing duration or
        // amplitude is passed on as NONE.
        const int32 duration = read_action_parameter_long(action, four_cc("dura"), _parameter_fixed, &seconds)
                                   ? int32(int64(seconds) * 30 >> 16)
                                   : int32(NONE);
        read_action_parameter_long(action, four_cc("inte"), _parameter_world_distance, &amplitude);
        get_map_action_hooks().start_camera_shake(0, amplitude, uint32(duration));
    }
    return _action_success;
}

} // namespace vask
