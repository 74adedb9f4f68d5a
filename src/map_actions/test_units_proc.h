// The unit test's distance services, shared with the unit-behaviour procedures.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

// True when the unit's body lies nearer the point than the radius.
bool unit_within_radius(int16 unit, const world_point2d *point, int32 radius);
// Two objects (by index) within near, or between near and far by a draw weighted by the distance.
bool objects_close(int16 a, int16 b, int32 near, int32 far);

} // namespace vask
