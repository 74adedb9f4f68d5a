// The map actions in the canonical state form (cseries/state_encoding.h): each used
// record's fields and its parameters element by element at their own width, and the
// driver's run-time globals. The editor's indent and the watch on the local player's
// keys stay out. Called by the program's state trace inside the map actions part.
#pragma once

#include "cseries/state_encoding.h"

namespace vask {

void encode_map_action_state(state_encoder *encoder);

} // namespace vask
