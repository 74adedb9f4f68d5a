// Least stand-in for monsters until the simulation subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_monsters();
// Per world tick.
void update_monsters();

} // namespace vask
