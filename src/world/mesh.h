// Least stand-in for the mesh until the world subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_mesh();
// Map set-up: a map whose mesh tag is missing fails as the mesh definitions report
// it (kind 11); a mesh that exists is not read yet.
bool load_mesh(tag map_tag);
// The loaded mesh's flags; 0 without a mesh.
uint32 get_current_mesh_flags();

} // namespace vask
