// Least stand-in for mirror groups until the world subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Per world tick.
void update_mirror_groups();

} // namespace vask
