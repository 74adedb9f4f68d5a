// The observer: the one movable game camera. Its motion physics turn the camera keys
// and the mouse's edge scrolling into movement (five accelerated axes from the
// 'obpc' constants, easing at the map edges), it is placed at each new map and on
// points, it shakes, and it builds the view the renderer draws. The program starts
// and disposes it; the game view runs the motion update for every input action.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/hooks.h"
#include "input/action_queue.h"
#include "render/render.h"

namespace vask {

enum observer_flags : uint32 {
    _observer_at_rest = 0x1,
    _observer_keeps_inside_map = 0x2,
    _observer_shaking = 0x4,
};

// The part the map actions and the automatic camera write directly.
struct observer_camera {
    int32 x, y, z;
    int16 orientation[3];
    angle facing;
    angle pitch;
    int32 zoom;
    int32 vertical_velocity, pitch_velocity, forward_velocity, sideways_velocity, turn_velocity, orbit_velocity,
        zoom_velocity;
};

struct terrain_height_cache {
    int16 cell_x, cell_y;   // NONE: empty
    float heights[4];
};

struct observer_data {
    uint32 flags;
    observer_camera camera;
    int32 last_x, last_y, last_z;
    int16 last_orientation[3];
    angle last_facing, last_pitch;
    terrain_height_cache height_cache, second_height_cache;
    float input_magnitudes[5];   // turn, forward, sideways, orbit, zoom
    int16 shake_kind;
    int32 shake_amplitude;
    uint32 shake_duration;
    uint32 shake_start;
};

// 'obpc': seven camera axes of six i32 (negative maximum, acceleration, deceleration,
// then the same toward the positive side), then 88 reserved bytes.
struct camera_axis {
    int32 negative_maximum, negative_acceleration, negative_deceleration;
    int32 positive_maximum, positive_acceleration, positive_deceleration;
};
struct observer_physics_constants {
    camera_axis axes[7];
    uint8 reserved[88];
};
static_assert(sizeof(observer_physics_constants) == 256);
constexpr tag observer_physics_constants_tag = four_cc("obpc");
extern const byte_swap_code observer_physics_constants_definition[];
extern const observer_physics_constants default_observer_physics_constants;

struct observer_location {
    int32 x, y;
    angle facing;
};

// ---- What the camera calls above it: the selection (the game interface) is readied
// for each new map and returned to its inactive state at the map's end. Registered by
// the program at start-up; each does nothing until then.
struct observer_hook_procedures {
    // Last step of initialize_observer_for_new_map.
    hook<void()> initialize_selection_for_new_map{"initialize_selection_for_new_map"};
    // From dispose_observer, after the constants are released.
    hook<void()> dispose_selection_for_map{"dispose_selection_for_map"};
};
observer_hook_procedures &get_observer_hooks();

// ---- Lifecycle (the program).
// Start-up: the record, the constants' definition group, the falloff table.
void initialize_observer();
// New map: cleared, constants loaded (false when missing: the set-up fails), placed on
// the start marker.
bool initialize_observer_for_new_map(tag constants_tag);
void dispose_observer();

// ---- Motion and view.
// Before each motion update: the input strengths of the five axes.
void set_observer_shake_parameters(float turn, float forward, float sideways, float orbit, float zoom);
// Every input action of the game view.
void update_observer(const input_action *action);
// Every drawn frame of the game view, and the saved-game snapshot.
void build_view_from_observer(view_data *view, int16 elapsed_time);

// ---- Placement and queries.
void set_observer_camera(const observer_location *location, observer_camera *camera);
void move_observer_to_point(const observer_location *location);
void set_observer_location_and_zoom(const observer_location *location, const int32 *zoom);
void scroll_observer_within_map(int32 dx, int32 dy);
void get_observer_location(observer_location *location);
observer_camera *get_observer_camera();
int32 get_observer_zoom();
void start_camera_shake(int16 kind, int32 amplitude, uint32 duration);
void adjust_observer_zoom(bool increase, int32 amount);
bool observer_keeps_inside_map();
void set_observer_keeps_inside_map(bool keep);
const observer_data *get_observer_data();

struct observer_sound_listener {
    int32 x, y, z;
    int16 orientation[3];
    angle facing, pitch;
};
// Null while the game was set up without game parameters.
const observer_sound_listener *get_observer_sound_listener();

// Tests and the fuzz target: constants in place of the loaded ones (null: defaults).
void use_observer_physics_constants(const observer_physics_constants *physics);

// Internal steps, offered for tests.
void accelerate_camera_axis(int32 *velocity, const camera_axis *axis, bool positive, bool negative, float scale);
int32 edge_margin_for_facing(int32 angle_distance, int32 margin);
// The local team's first "Observer" marker, else (no local team) the first of team -1
// or the last of team 0, else the map's centre facing 0.
void choose_observer_start_location(observer_location *start);

} // namespace vask
