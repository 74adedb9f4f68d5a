// Least stand-in for formations until the simulation subsystem is built; the
// entry file registers these with the shell.
#include "simulation/formations.h"

namespace vask {

void initialize_formations() {}
void send_starting_formation() {}

} // namespace vask
