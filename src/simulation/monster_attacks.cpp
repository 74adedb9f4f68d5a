// Least stand-in for target choice, attacks and damage; replaced in place when they
// are built.
#include "simulation/monster_attacks.h"

#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"

namespace vask {

int16 find_monster_target(int16, int16) { return NONE; }
bool set_monster_target(int16, int16, uint16) { return false; }
int16 get_target_range_status(int16) { return 0; }
bool find_retreat_point(int16, world_point2d *, angle *) { return false; }
bool try_monster_attack(int16) { return false; }
int16 perform_monster_attack(int16, int16, int16) { return 0; }
void kill_monster(int16 monster, const damage_definition *, const world_point3d *, int16)
{
    delete_monster(monster, _monster_killed);
}
uint16 monster_pick_up_object(int16, int16) { return 0; }

} // namespace vask
