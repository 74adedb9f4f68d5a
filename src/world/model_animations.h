// Model animations: until the placed models stand on the terrain this module holds
// the lifecycle of the "model animation" definition group.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_model_animations();
void initialize_model_animations_for_new_map();
// Per world tick, last of the updates.
void update_model_animations();
// Map end.
void dispose_model_animations();

} // namespace vask
