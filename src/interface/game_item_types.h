// Least stand-in for the game's dialog control types until the game interface subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up, before the module initialisers.
void register_game_dialog_item_types();

} // namespace vask
