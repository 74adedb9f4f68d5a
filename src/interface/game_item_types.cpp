// Least stand-in for the game's dialog control types until the game interface subsystem is built; the
// entry file registers these with the shell.
#include "interface/game_item_types.h"

namespace vask {

void register_game_dialog_item_types() {}

} // namespace vask
