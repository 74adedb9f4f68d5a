// The unit orders the game view's pointer and keys make: each is a command with
// issuer -1 handed to the simulation's senders, so it takes effect on every machine
// at the same tick. Only feedback stays here: the order blink, the target highlights,
// the path and target markers and the acknowledgement sounds. The selection calls it.
#pragma once

#include "simulation/movement_orders.h"
#include "cseries/cseries.h"
#include "cseries/world_math.h"
#include "input/action_queue.h"

namespace vask {

struct selection_group;

enum general_order_subtype : int16 {
    _general_order_stop = 0,
    _general_order_scatter = 1,
    _general_order_retreat = 2,
    _general_order_special_ability = 3,
    _general_order_stand_ground = 4,
    _general_order_taunt = 5,
};

enum : uint16 {
    _movement_on_waypoint = 0x01,
    // 0x02: the simulation's _movement_back_and_forth.
    _movement_formation_given = 0x08,
    _movement_facing_given = 0x10,
    _movement_on_unit = 0x40,
};

enum order_response_kind : int16 {
    _response_attack = 0,
    _response_movement = 3,
    _response_selection = 5,
};

// The keyed orders, tested in a fixed order, every action their function is set.
void handle_selection_keys(const input_action *action);
void send_general_order(int16 subtype);
void attack_monster(int16 count, const int16 *attackers, int16 target, uint16 flags, bool spread_by_enemy_team);
// Whether a press on a unit spreads by enemy team: the selection's most common class
// is 0 and shift is not held.
bool attack_spreads_by_enemy_team(const input_action *action);
void set_target_highlight(bool on);
// Ground (terrain) and model variants; special marks a special-ability attack.
void send_ground_attack(const world_point2d *point, bool special);
void send_model_attack(const world_point3d *point, bool special);
void send_pick_up_order(int16 object, int16 identifier);
// On release after a press on an own unit: a facing order, or the waypoints held.
void send_facing_or_pending_path(bool has_facing, angle facing);
// On release after a terrain press: the waypoint added, then the order sent unless
// shift was held at the press.
void send_movement_order(const world_point2d *point, bool has_facing, angle facing, bool shift_held);
void rotate_selection(int16 turn);
void give_selection_to_player(int16 player);
void give_selection_to_teammate_number(int16 n);
void ally_with_team_number(int16 k);
void set_selection_formation(int16 n);
void begin_chat();
// Where a unit at position stands after the selection turns by turn about centre.
world_point2d rotation_marker_position(const world_point2d *centre, const world_point2d *position, int16 turn);
// The formation every controllable, local-team selected unit shares, NONE when they differ.
int16 selection_common_formation();
// Whether the units chained by distances under the limit reach all of them.
bool group_is_compact(int16 count, const int16 *monsters, int32 limit);

} // namespace vask
