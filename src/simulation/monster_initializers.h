// Least stand-in for veterans and pregame trading until the simulation subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// When the pregame countdown runs out.
void end_pregame_trading();
// When the postgame has ended.
void save_veteran_monsters();
// A unit trade command of the team's captain: the entries as the trading dialog sent
// them. Until trading is built nothing changes hands.
void apply_unit_trade(int16 team, int16 count, const int16 *entries);

} // namespace vask
