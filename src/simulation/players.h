// Least stand-in for players and teams until the simulation subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_players();
// Players of the local team; 0 without one.
int16 local_team_player_count();
// Whether the local player leads its team.
bool local_player_is_team_captain();
// Whether that team's captain is a computer player.
bool team_captain_is_computer(int16 team);

} // namespace vask
