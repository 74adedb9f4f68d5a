// Least stand-in for game statistics until the simulation subsystem is built; the
// entry file registers these with the shell.
#include "simulation/game_statistics.h"

namespace vask {

void initialize_game_statistics() {}

} // namespace vask
