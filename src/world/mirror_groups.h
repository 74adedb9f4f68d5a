// Least stand-in for mirror groups until the world subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

// Per world tick.
void update_mirror_groups();
// A mirror of a shared group at a point for a lifetime between its fades (ticks);
// NONE until mirror groups exist.
int16 new_mirror_group(int16 shared_group, const world_point3d *point, int32 lifetime, int32 fade_in,
                       int32 fade_out);

} // namespace vask
