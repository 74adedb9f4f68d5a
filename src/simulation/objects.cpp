// Least stand-in for objects until the simulation subsystem is built; the
// entry file registers these with the shell.
#include "simulation/objects.h"

namespace vask {

void initialize_objects() {}

} // namespace vask
