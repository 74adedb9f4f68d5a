// Least stand-in for the command types and their handlers until the simulation
// subsystem is built: commands are taken off the incoming queue at their tick, a
// command of the wrong tick or a sync check that disagrees puts the game out of sync,
// and every other command draws the synchronised random generator once, so that a
// film's playback shows whether it gave the world the same commands at the same ticks.
#pragma once

#include "cseries/cseries.h"

namespace vask {

constexpr int16 sync_check_command_type = 1;

// Step 2 of every world tick.
void execute_commands_for_tick(int32 tick);
// Every 170 ticks in single-player games and on a network host: command type 1 with
// {u16 0, 2 bytes, u32 checksum, u32 tick of the checksum} on the outgoing queue.
void send_sync_check_command();

} // namespace vask
