// Least stand-in for selection until the game interface subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up, with the input action queue.
void initialize_selection();

} // namespace vask
