// Least stand-in for media definitions until the world subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step: the "media" definition group.
void allocate_media_definitions();

} // namespace vask
