// Least stand-in for formations until the simulation subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_formations();
// First tick of a map that is not a playback.
void send_starting_formation();

} // namespace vask
