// Least stand-in for cut-scenes until the sound subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// The prologue state.
void play_cutscene(const char *movie, bool interruptible, int16 volume);
// Whether the cut-scene can be played (the main menu's intro row); none can until the
// player is built.
bool cutscene_exists(const char *movie);

} // namespace vask
