// The world subsystem's registrations at the top of the program: what the world
// asks of the sounds (and, as they arrive, of the simulation and drawing), and its
// steps of map set-up and disposal. Called by the entry tables.
#pragma once

#include "shell/world_clock.h"

namespace vask {

// Start-up, before initialize_models.
void register_world_hooks();
void add_world_map_setup(map_setup_procedures *m);
void add_world_map_dispose(map_dispose_procedures *d);

} // namespace vask
