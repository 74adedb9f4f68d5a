// Least stand-in for the status bar and the control bar until the game interface subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// On entering a game.
void set_status_bar_visible(bool visible);
// On entering a game.
void set_control_bar_visible(bool visible);
// Once per world update.
void update_status_bar();
// Once per world update.
void update_control_bar();
// First tick of a single-player map when the tips are asked for.
void press_status_bar_tips_button();

} // namespace vask
