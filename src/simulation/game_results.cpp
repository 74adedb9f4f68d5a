// Least stand-in for game results until the simulation subsystem is built; the
// entry file registers these with the shell.
#include "simulation/game_results.h"

namespace vask {

void build_game_results(int16) {}
void set_winning_team() {}
void build_game_summary_text() {}

} // namespace vask
