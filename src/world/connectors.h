// Least stand-in for connectors until the world subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_connectors();
// Per world tick.
void update_connectors();

} // namespace vask
