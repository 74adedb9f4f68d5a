// Least stand-in for game results until the simulation subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// At game over.
void build_game_results(int16 flag);
// At game over.
void set_winning_team();
// When the postgame has ended.
void build_game_summary_text();

} // namespace vask
