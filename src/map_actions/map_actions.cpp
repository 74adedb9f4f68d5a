// Least stand-in for map actions until the map actions subsystem is built; the
// entry file registers these with the shell.
#include "map_actions/map_actions.h"

namespace vask {

void initialize_map_actions() {}
void update_map_actions() {}

} // namespace vask
