// Least stand-in for scoring until the simulation subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Per world tick.
void update_scoring();
// The team leaves the game: marked eliminated, announced and its monsters gone (a
// player who leaves as the last of a team, the end of game).
void eliminate_team(int16 team);

} // namespace vask
