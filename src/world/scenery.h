// Least stand-in for scenery and animated scenery until the world subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_scenery();
// Per world tick.
void update_animated_scenery();

} // namespace vask
