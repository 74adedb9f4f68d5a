// Scripted camera work ('obmo'): the script takes the camera into the map-action
// mode and glides it to a point and facing (or to look at one unit) over a number of
// ticks, gives it back or holds it, and shakes it. The glide is presentation only: it
// draws no random numbers and touches no simulation state.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

// The one glide of the map-action camera.
struct map_action_camera {
    int32 start_x, start_y;
    angle start_facing;
    int32 start_zoom;
    int32 destination_x, destination_y;
    angle destination_facing;
    int32 destination_zoom;   // always 0
    int16 steps;
    int16 step;
    bool hold;
};
const map_action_camera *get_map_action_camera();

int16 camera_action_proc(int16 action);

// Fills the glide from the present camera toward (destination, facing) and counts
// its steps from the action's "line", "angu" and "time".
void start_map_action_camera(int16 action, const world_point2d &destination, angle facing);
// A point 5120 units from the body toward the camera, inside the map, and the facing
// from the camera toward the body.
void camera_look_at_unit(int16 body, world_point2d *destination, angle *facing);
// Places the camera for the present step and advances; true when the glide is over.
bool interpolate_map_action_camera();
// The world tick, every tick while the camera's map-action mode flag is set
// (registered by the program in the camera modes' hook table).
void update_map_action_camera();

} // namespace vask
