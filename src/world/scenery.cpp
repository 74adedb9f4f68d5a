// Least stand-in for scenery and animated scenery until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/scenery.h"

namespace vask {

void initialize_scenery() {}
void update_animated_scenery() {}

} // namespace vask
