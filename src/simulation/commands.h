// Least stand-in for the command types and their handlers until the simulation subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Step 2 of every world tick.
void execute_commands_for_tick(int32 tick);
// Every 170 ticks in single-player games and on a network host.
void send_sync_check_command();

} // namespace vask
