// Least stand-in for fire until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/fire.h"

namespace vask {

void initialize_fire_cells() {}
void update_fire_cells() {}

} // namespace vask
