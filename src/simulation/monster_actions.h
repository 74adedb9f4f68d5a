// Monster actions: what each of the fifteen actions does tick by tick, how it ends,
// and the choice of the action that follows. The per-tick update runs one handler per
// monster in play; damage, orders and the movement step call the choice and the
// entries below.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// The idle poses (the action parameter of an idle monster).
enum : int8 {
    _idle_first_pose = 26,
    _idle_back_to_first_pose = 27,
    _idle_second_pose = 28,
    _idle_to_second_pose = 29,
};

// Second pass of update_monsters: the handler of the monster's current action.
void update_monster_action(int16 monster);

void update_idle(int16 monster);
void update_celebrating(int16 monster);
void update_taunting(int16 monster);
void update_attacking(int16 monster);
void update_parrying(int16 monster);
void update_picking_up(int16 monster);
void update_restoring(int16 monster);
void update_stunned(int16 monster);
void update_stricken(int16 monster);
void update_held(int16 monster);
void update_flinching(int16 monster);

// The action that follows an ended one, entered at once; answers 0.
int16 choose_next_monster_action(int16 monster);
// Action 8 with the current attack, and the target's chance to parry.
void begin_attack_swing(int16 monster);
// General orders: 0 when the monster acted, its index when it refused (in actions 11..14).
int16 order_monster_taunt(int16 monster);
int16 order_monster_celebrate(int16 monster);
// Ambient life: action 4 with a gait (18 walk, 19 run, 20 glide); answers 0.
int16 set_monster_moving(int16 monster, int16 gait);

// Tells the map action that gave the monster's order that it succeeded, when the order
// asked for it and came from a map action (not the local player, -1, nor the computer
// sides, -2).
void report_order_success(int16 monster);

} // namespace vask
