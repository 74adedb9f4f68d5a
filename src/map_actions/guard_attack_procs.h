// The guard's engagement test and the attack AI's limits taken from an action.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"
#include "map_actions/simulation_seams.h"

namespace vask {

// True when the guards should fight this run: the nearest hostile group's edge lies
// inside the outer radius, by a chance falling with distance unless engaged before.
bool guard_engagement(const int16 *guards, int16 count, const world_point2d *point, int16 action, bool engaged_before);
// No distance limit, or, when the action has a two-element 'radi', its second element.
attack_ai_parameters attack_ai_parameters_from_action(int16 action);

} // namespace vask
