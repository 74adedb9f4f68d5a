// Least stand-in for sound definitions until the sound subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step: the "sound list" definition group.
void allocate_sound_list_definitions();

} // namespace vask
