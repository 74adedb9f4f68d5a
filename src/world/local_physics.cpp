// Least stand-in for local physics until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/local_physics.h"

namespace vask {

void initialize_local_physics() {}

} // namespace vask
