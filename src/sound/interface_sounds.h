// Least stand-in for interface announcements until the sound subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_interface_sounds();
// Once per world update.
void update_interface_sounds(int16 ticks);
// Queues an announcement.
void queue_interface_sound(int16 sound);

} // namespace vask
