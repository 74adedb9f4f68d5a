// The game's dialog control types: 23 codes bound to their control procedures,
// registered with the dialog toolkit after its 16 standard types, so that every
// dialog opened later may name them in its definition.
#pragma once

#include "bitmap_dialogs/dialogs.h"

namespace vask {

struct game_item_type {
    tag code;
    dialog_item_procedure procedure;
};

constexpr int16 number_of_game_item_types = 23;
// The types in their order of registration.
extern const game_item_type game_item_types[number_of_game_item_types];

// Called once by the entry point, after the memory pool is sized and before any
// module is initialised. Answers the last registration's answer (1 registered or
// already present, 0 when the registry could not grow); a failed registration does
// not stop the ones after it.
int32 register_game_dialog_item_types();

} // namespace vask
