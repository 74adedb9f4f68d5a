// Least stand-in for scoring until the simulation subsystem is built; the
// entry file registers these with the shell.
#include "simulation/scoring.h"

namespace vask {

void update_scoring() {}

} // namespace vask
