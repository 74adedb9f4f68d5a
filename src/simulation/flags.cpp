// Least stand-in for flags until the simulation subsystem is built; the
// entry file registers these with the shell.
#include "simulation/flags.h"

namespace vask {

void initialize_flags() {}

} // namespace vask
