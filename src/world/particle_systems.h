// Least stand-in for particle systems until the world subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_particle_systems();
// Per world tick: the weather cycle.
void update_particle_system_state();
// Once per world update, after its ticks: the ambient particles.
void update_particles(int16 ticks);

} // namespace vask
