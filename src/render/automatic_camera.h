// The camera modes and the automatic camera. The mode flags say what drives the
// camera instead of the player: a scripted map-action move (0x2) or the automatic
// camera (0x4), a spectator that follows what the simulation offers as worth
// watching and circles it now and then. Also the aiming operations of scripted
// camera work. The shell's world tick, frame drawing and map set-up call in here.
#pragma once

#include "cseries/hooks.h"
#include "cseries/world_math.h"

namespace vask {

struct input_action;
struct observer_camera;

enum camera_mode_flags : int16 {
    _camera_mode_map_action = 0x2,
    _camera_mode_automatic = 0x4,
};

// What the camera modes call above the renderer, registered by the program.
struct camera_mode_hooks {
    // Map actions: one step of the scripted camera, every world tick while flag 0x2 is set.
    hook<void()> update_map_action_camera{"update_map_action_camera"};
};
camera_mode_hooks &get_camera_mode_hooks();

int16 get_camera_mode_flags();
void set_camera_mode_flags(int16 flags);
// Map set-up, after the observer: flag 0x4 from the game option 0x400, then the reset.
void start_camera_modes();
// Map end.
void stop_camera_modes();
// Every world tick, in this order.
void choose_automatic_camera_target_if_enabled();
void update_map_action_camera_if_enabled();
// Every drawn frame with a mode flag set, before the view is built.
void move_automatic_camera_if_enabled();

// ---- The automatic camera.
constexpr int16 automatic_camera_slot_count = 5;

struct automatic_camera_slot {
    int16 kind;   // 0 an ordinary object, 1 a projectile in flight
    int16 object_index, object_identifier;
    int16 priority;
    int32 timeout;
};

struct automatic_camera_globals {
    int16 chosen_slot;
    int16 target_object_index, target_object_identifier;
    int32 target_position[3];
    angle view_angle;
    int16 target_priority;
    int16 orbit_state;   // 0 none, 1 angle decreasing, 2 increasing
    uint32 dwell_start, orbit_end;
    int16 orbit_speed;
    uint32 has_target;
    int32 previous_position[3];
    angle previous_angle;
    int16 interpolation_step;   // NONE when no change runs, else 0..30
    automatic_camera_slot slots[automatic_camera_slot_count];
};
const automatic_camera_globals *get_automatic_camera_globals();

void offer_automatic_camera_target(int16 object_index, int8 player);
void reset_automatic_camera();
void dispose_automatic_camera();
void clear_automatic_camera_slot(int16 slot);
bool automatic_camera_object_visible(int16 object_index);
void update_automatic_camera_slots();
void choose_automatic_camera_target();
void move_automatic_camera();
void get_automatic_camera_target_position(int16 step, int32 point[3], angle *out_angle);

// ---- Aiming the camera (scripted camera work).
void point_toward_camera_at_distance(const world_point2d *point, int32 distance, const observer_camera *camera,
                                     world_point3d *out);
angle turn_camera_toward_point(const world_point2d *point);
angle aim_camera_at_point(const world_point3d *point);
bool retarget_camera_if_needed(const world_point3d *point);
bool point_near_camera(const world_point2d *point);
bool facing_near_camera_facing(angle facing);
void queue_camera_turn_toward_facing(input_action *action, angle facing);
void queue_camera_moves_toward_point(input_action *action, const world_point2d *point);

} // namespace vask
