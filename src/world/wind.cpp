// Least stand-in for wind until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/wind.h"

namespace vask {

void initialize_wind() {}
void update_wind() {}

} // namespace vask
