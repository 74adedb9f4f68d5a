// Least stand-in until the main menu and the background dialogs are built: the
// states that show them set the modules up without a map and wait for a quit.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// On entering the main menu state.
void build_main_menu();
void close_main_menu();
// On entering the state that waits for the CD-ROM.
void run_background_dialog(tag dialog, int16 next_state);
void close_background_dialog();

} // namespace vask
