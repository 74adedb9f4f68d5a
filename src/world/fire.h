// Least stand-in for fire until the world subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_fire_cells();
// Per world tick.
void update_fire_cells();

} // namespace vask
