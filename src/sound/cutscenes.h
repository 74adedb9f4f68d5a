// Least stand-in for cut-scenes until the sound subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// The prologue state.
void play_cutscene(const char *movie, bool interruptible, int16 volume);

} // namespace vask
