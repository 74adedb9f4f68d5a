// Least stand-in for game statistics until the simulation subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_game_statistics();
// Damage done by the attacker's unit entry to the victim's (damage, draining): kept
// once the statistics are in place.
void record_damage_statistics(int16 attacker_unit, int16 victim_unit, int16 damage, bool killed, bool marked,
                              bool unscored, int16 victim_player);

} // namespace vask
