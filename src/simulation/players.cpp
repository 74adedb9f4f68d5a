// Least stand-in for players and teams until the simulation subsystem is built; the
// entry file registers these with the shell.
#include "simulation/players.h"

namespace vask {

void initialize_players() {}
int16 local_team_player_count() { return int16(0); }
bool local_player_is_team_captain() { return false; }
bool team_captain_is_computer(int16) { return false; }

} // namespace vask
