// Least stand-in for the overhead map until the renderer subsystem is built; the
// entry file registers these with the shell.
#include "render/overhead_map.h"

namespace vask {

void initialize_overhead_map() {}

} // namespace vask
