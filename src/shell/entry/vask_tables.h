// The tables through which the shell drives every module above it: the start-up
// steps, the world tick's updates, the world clock's and the game-state machine's
// calls. Filled here, at the top of the program, the one place that sees every
// subsystem; main registers them before anything starts.
#pragma once

#include "shell/vask.h"

namespace vask {

constexpr int16 number_of_startup_steps = 57;
extern const startup_step vask_startup_steps[number_of_startup_steps];

// Registers every table and hook with the shell.
void register_vask_tables();
// The simulation's calls out of its subsystem (simulation_hooks.cpp).
void register_simulation_hooks();

} // namespace vask
