// Least stand-in for mesh effects until the world subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_mesh_effects();
// Per world tick.
void update_mesh_effects();

} // namespace vask
