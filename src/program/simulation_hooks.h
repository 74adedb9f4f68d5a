// The simulation subsystem's registrations at the top of the program: its calls up to
// the interface, map actions, the renderer and sound, and down to the world's modules
// until those register themselves. Called by the entry tables.
#pragma once

namespace vask {

// Start-up, with the other tables.
void register_simulation_hooks();

} // namespace vask
