// Least stand-in for the renderer until the renderer subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step: hands the table builders to the collections (the transparency
// tables are built then).
void initialize_render();

} // namespace vask
