// Platoon states ('plmo' guards its route, 'plsc' scouts and weighs its strength
// before it engages): one procedure that moves the whole platoon along its route of
// waypoints and, each run, decides to go on, stand off or attack. Its memory is in
// hidden parameters of the state action. Runs nested in its platoon's run.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

int16 platoon_move_action_proc(int16 action);

enum platoon_sub_state : int16 {
    _platoon_fresh = -1,
    _platoon_moving = 0,
    _platoon_standing_off = 1,
    _platoon_standing_off_behind = 2,
    _platoon_attacking = 3,
};

// An interpolated route: leg k (1..n) runs from point k - 1 to point k, the last leg
// back to the first point on a loop (else it is the last point alone).
struct platoon_route {
    const world_point2d *points;
    int16 count;
    bool loop;
};
// Steps of leg k at the spacing; at least 1, so that nothing divides by 0.
int16 count_leg_steps(const platoon_route &route, int16 leg, int32 spacing);
world_point2d interpolate_leg_point(const platoon_route &route, int16 leg, int16 step, int16 steps);
world_point2d next_leg_point(const platoon_route &route, int16 leg, int16 step, int16 steps);
world_point2d previous_leg_point(const platoon_route &route, int16 leg, int16 step, int16 steps);
int16 nearest_waypoint(const platoon_route &route, const world_point2d &point);
// Sum of the power of the units' definitions.
int32 total_monster_power(const int16 *units, int16 count);

} // namespace vask
