// Least stand-in for monsters until the simulation subsystem is built; the
// entry file registers these with the shell.
#include "simulation/monsters.h"

namespace vask {

void initialize_monsters() {}
void update_monsters() {}

} // namespace vask
