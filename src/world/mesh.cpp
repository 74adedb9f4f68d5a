// Least stand-in for the mesh until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/mesh.h"

namespace vask {

void initialize_mesh() {}
uint32 get_current_mesh_flags() { return 0; }

} // namespace vask
