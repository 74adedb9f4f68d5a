// Least stand-in for map actions until the map actions subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_map_actions();
// Per world tick.
void update_map_actions();

} // namespace vask
