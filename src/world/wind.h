// Least stand-in for wind until the world subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_wind();
// Per world tick.
void update_wind();

} // namespace vask
