// Least stand-in for the in-game texts until the game interface subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_screen_text();
// Notice 0 out of sync, 1 failed network start.
void set_screen_notice(int16 notice);
// A caption over the game view.
void display_caption(const char *title, const char *text, int16 ticks);

} // namespace vask
