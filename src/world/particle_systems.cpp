// Least stand-in for particle systems until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/particle_systems.h"

namespace vask {

void initialize_particle_systems() {}
void update_particle_system_state() {}
void update_particles(int16) {}

} // namespace vask
