// Least stand-in for target choice, attacks and damage until they are built: the calls
// the actions and the movement step make are here and do the least (no target is found
// or accepted, no attack is performed, a killed monster is removed).
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

struct damage_definition;

// Target choice: a monster index or NONE; whether the candidate is (now) the target.
int16 find_monster_target(int16 monster, int16 mode);
bool set_monster_target(int16 monster, int16 candidate, uint16 mode);
// The range status to the target: below 0 too close, 0 in range, above 0 too far.
int16 get_target_range_status(int16 monster);
// A point and facing away from danger; false when none is found.
bool find_retreat_point(int16 monster, world_point2d *point, angle *facing);
// Attacks: whether a monster engaged with a target started an attack now.
bool try_monster_attack(int16 monster);
// Attacks: decide (mode 0) or release (mode 1) the attack.
int16 perform_monster_attack(int16 monster, int16 attack, int16 mode);
// Damage: the monster ends with its death effects.
void kill_monster(int16 monster, const damage_definition *damage, const world_point3d *point, int16 death_kind);
// Picking up: the bits of what the monster took, 0 when it took nothing.
uint16 monster_pick_up_object(int16 monster, int16 object);

} // namespace vask
