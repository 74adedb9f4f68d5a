// Least stand-in for the key and command watch until the map actions subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// 1 lets a local command through, 0 drops it.
int16 sniff_player_command(const void *command);

} // namespace vask
