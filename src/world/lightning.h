// Least stand-in for lightning until the world subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_lightning();
// Per world tick, first of the updates.
void update_lightning();

} // namespace vask
