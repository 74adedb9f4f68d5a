// Least stand-in for mirror groups until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/mirror_groups.h"

namespace vask {

void update_mirror_groups() {}

} // namespace vask
