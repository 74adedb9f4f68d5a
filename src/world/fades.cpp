// Least stand-in for screen fades until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/fades.h"

namespace vask {

void initialize_fades() {}

} // namespace vask
