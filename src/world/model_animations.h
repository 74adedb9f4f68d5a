// Least stand-in for model animations until the world subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_model_animations();
// Per world tick, last of the updates.
void update_model_animations();

} // namespace vask
