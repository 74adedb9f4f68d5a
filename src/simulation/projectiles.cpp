// Least stand-in for projectiles until the simulation subsystem is built; the
// entry file registers these with the shell.
#include "simulation/projectiles.h"

namespace vask {

void initialize_projectiles() {}
void update_projectiles() {}

} // namespace vask
