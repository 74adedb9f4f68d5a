// The group set-up's helpers: sub-groups made from templates, and the nearest units.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

// A new 'grou' action with units taken from the list (taken ones become NONE); -1 when the array is full.
int16 make_group_from_template(int16 template_action, int16 *units, int16 n);
// Each unit's distance from the centre (none: 0); a taken or missing unit gets the largest value.
void compute_unit_distances(int32 *distances, const world_point2d *centre, const int16 *units, int16 n);
// The nearest unit not yet taken, marked taken; -1 when none is left.
int16 take_nearest_unit(const int32 *distances, int16 *units, int16 n);

} // namespace vask
