// Least stand-in for veterans and pregame trading until the simulation subsystem is built; the
// entry file registers these with the shell.
#include "simulation/monster_initializers.h"

namespace vask {

void end_pregame_trading() {}
void save_veteran_monsters() {}
void apply_unit_trade(int16, int16, const int16 *) {}

} // namespace vask
