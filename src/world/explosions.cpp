// Least stand-in for explosions until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/explosions.h"

namespace vask {

void initialize_explosions() {}
void update_explosions() {}

} // namespace vask
