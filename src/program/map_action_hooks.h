// The map actions' registrations at the top of the program: what the script asks of
// the sound definitions and the interface, and its steps of map set-up and disposal.
// Called by the program tables.
#pragma once

#include "shell/world_clock.h"

namespace vask {

// Start-up, before initialize_map_actions.
void register_map_action_hooks();
void add_map_action_map_setup(map_setup_hooks *m);
void add_map_action_map_dispose(map_dispose_hooks *d);

} // namespace vask
