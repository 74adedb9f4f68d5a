// Least stand-in for veterans and pregame trading until the simulation subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// When the pregame countdown runs out.
void end_pregame_trading();
// When the postgame has ended.
void save_veteran_monsters();

} // namespace vask
