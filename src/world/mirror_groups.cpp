// Least stand-in for mirror groups until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/mirror_groups.h"

namespace vask {

void update_mirror_groups() {}
int16 new_mirror_group(int16, const world_point3d *, int32, int32, int32) { return NONE; }

} // namespace vask
