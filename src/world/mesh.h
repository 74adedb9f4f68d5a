// Least stand-in for the mesh until the world subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_mesh();
// The loaded mesh's flags; 0 without a mesh.
uint32 get_current_mesh_flags();

} // namespace vask
