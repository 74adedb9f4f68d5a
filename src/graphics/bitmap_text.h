// Least stand-in for fonts until the graphics subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step: the "font" definition group.
void initialize_fonts();

} // namespace vask
