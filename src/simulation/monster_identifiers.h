// Monster identifiers and the small services that name and list monsters: the
// conversions between indices and the identifiers commands carry, list filters,
// the removal hooks, names, the relation to the local player, invisibility, team
// elimination and the built-in projectile groups of the monster module.
#pragma once

#include "cseries/cseries.h"

namespace vask {

constexpr int16 maximum_monster_removal_hooks = 8;
constexpr int16 number_of_builtin_projectile_groups = 14;

enum monster_removal_reason : int16 {
    _monster_removed = 0,
    _monster_killed = 1,
};

using monster_removal_hook = void (*)(int16 monster, int16 reason);

void monster_indices_to_identifiers(const int16 *indices, int16 *identifiers, int16 count);
int16 monster_identifiers_to_indices(const int16 *identifiers, int16 *indices, int16 count);
void assign_fresh_monster_identifier(int16 monster);

int16 remove_monsters_with_flags(int16 *list, int16 count, uint32 mask);
int16 remove_player_ordered_monsters(int16 *list, int16 count);
int16 remove_removed_monsters(int16 *list, int16 count);
int16 remove_dead_monsters(int16 *list, int16 count);

// False when the table's eight places are taken (the hook is not added).
bool add_monster_removal_hook(monster_removal_hook hook);
void call_monster_removal_hooks(int16 monster, int16 reason);
void clear_monster_removal_hooks_for_testing();

const char *monster_definition_name(int16 definition, int16 count);
const char *get_monster_name(int16 monster);
uint16 monster_relation_to_local_player(int16 monster);
void set_monster_invisibility(int16 monster, bool on);
void kill_team_monsters(int16 team);

void resolve_builtin_projectile_groups();
int16 builtin_projectile_group(int16 row);
void start_builtin_projectile_group(int16 monster, int16 row);

// The monster module's own removal hook.
void forget_removed_monster(int16 monster, int16 reason);

} // namespace vask
