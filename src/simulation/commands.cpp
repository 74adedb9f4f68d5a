// Least stand-in for the command types and their handlers until the simulation subsystem is built; the
// entry file registers these with the shell.
#include "simulation/commands.h"

namespace vask {

void execute_commands_for_tick(int32) {}
void send_sync_check_command() {}

} // namespace vask
