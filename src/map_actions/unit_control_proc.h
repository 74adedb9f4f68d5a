// Unit control ('ctrl'): the script's toolbox for changing units directly: bringing
// them into play or out of it, raising their start height, giving them objects,
// setting vitality, ammunition and other counters, switching behaviour flags, hiding,
// deleting and handing them to another player of their team.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Applies every option the action carries to its subjects in a fixed order; result 2.
int16 unit_control_action_proc(int16 action);

} // namespace vask
