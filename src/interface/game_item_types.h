// The game's dialog control types: registered with the dialog toolkit at start-up,
// after the toolkit's 16 standard types. Until the game's own types are built only
// the standard ones (and the interface fonts they draw with) are handed over.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up, before the module initialisers.
void register_game_dialog_item_types();

} // namespace vask
