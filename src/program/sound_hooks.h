// The sound subsystem's registrations at the top of the program: what the sound code
// asks of the world, camera, interface and shell, and its steps of map set-up and
// disposal. Called by the program tables.
#pragma once

#include "shell/world_clock.h"

namespace vask {

// Start-up, before initialize_sounds.
void register_sound_hooks();
void add_sound_map_setup(map_setup_hooks *m);
void add_sound_map_dispose(map_dispose_hooks *d);

} // namespace vask
