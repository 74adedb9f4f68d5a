// Least stand-in for scoring until the simulation subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Per world tick.
void update_scoring();

} // namespace vask
