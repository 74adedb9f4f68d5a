// Local steering: between two path searches, turns a monster's waypoint into the goal
// the movement step walks to, around the units and objects standing in the way.
// Called by the per-tick update and re-planning.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

constexpr int16 maximum_steering_obstacles = 64;

// The whole step: the monster's goal from its path's waypoint.
void steer_monster(int16 monster);

// Its parts, in calling order (tests call them on a gathered table).
void gather_steering_obstacles(int16 monster);
void pull_goal_back_from_obstacles(const world_point2d *body, world_point2d *goal);
int32 steer_around_obstacles(const world_point2d *body, world_point2d *goal);
int16 steering_obstacle_count();
// The object of the table's nth obstacle, in the order gathered; NONE past the count.
int16 steering_obstacle_object(int16 n);

} // namespace vask
