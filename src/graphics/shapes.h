// Least stand-in for collections until the graphics subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step: the collection caches; their release is registered with atexit.
void initialize_shapes();

} // namespace vask
