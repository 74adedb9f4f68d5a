// Least stand-in for markers until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/markers.h"

namespace vask {

void initialize_markers() {}

} // namespace vask
