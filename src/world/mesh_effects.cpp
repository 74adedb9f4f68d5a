// Least stand-in for mesh effects until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/mesh_effects.h"

namespace vask {

void initialize_mesh_effects() {}
void update_mesh_effects() {}

} // namespace vask
