// General, attack and player orders: the handlers of the command types that are not
// movement (general orders, attack, attack location, pick up, rename, player left,
// chat, detach, unit trade, map drawing, alliance, selection, formation) and the
// one-monster and group operations they apply. The command dispatcher runs them with
// issuer -1; map actions, ambient life and the attack AI call them with their own.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

struct decoded_command;

// General order subtypes.
enum general_order : int16 {
    _order_stop = 0,
    _order_scatter = 1,
    _order_retreat = 2,
    _order_special_ability = 3,
    _order_stand_ground = 4,
    _order_taunt = 5,
    _order_celebrate = 6,
    number_of_general_orders
};

// Attack flags (command 4).
enum : uint16 {
    _attack_order_option = 0x1,
    _attack_order_special_ability = 0x2,
    _attack_order_spare_retaliating = 0x4,
    _attack_order_focus = 0x8,
    _attack_order_only_idle = 0x10,
};
// Attack-location flags (command 5).
enum : uint16 {
    _attack_location_special_ability = 0x1,
    _attack_location_over_models = 0x2,
};

// The largest focus offset from the attackers' centre, each axis.
constexpr int32 focus_reach = 30720;
// The most points a map drawing keeps.
constexpr int16 maximum_map_drawing_points = 200;

void handle_general_order_command(int16 issuer, const decoded_command *command);
void handle_attack_command(int16 issuer, const decoded_command *command);
void handle_attack_location_command(int16 issuer, const decoded_command *command);
void handle_pick_up_command(int16 issuer, const decoded_command *command);
void handle_rename_command(int16 issuer, const decoded_command *command);
void handle_detach_command(int16 issuer, const decoded_command *command);
void handle_player_left_command(int16 issuer, const decoded_command *command);
void handle_chat_command(int16 issuer, const decoded_command *command);
void handle_trade_command(int16 issuer, const decoded_command *command);
void handle_drawing_command(int16 issuer, const decoded_command *command);
void handle_alliance_command(int16 issuer, const decoded_command *command);
void handle_selection_command(int16 issuer, const decoded_command *command);
void handle_formation_command(int16 issuer, const decoded_command *command);

void order_monster_to_attack(int16 monster, uint16 attack_flags, int16 target);
void order_monster_to_attack_location(int16 monster, const world_point3d *point, uint16 flags);
// The pick-up test's answer (0: nothing happens).
uint16 order_monster_to_pick_up(int16 monster, int16 object, int16 identifier);
void rename_monster(int16 monster, const char *name);
void set_monster_order_flags(int16 count, const int16 *monsters, bool stop, bool stand_ground, bool special_ability);
void order_monsters_to_taunt(int16 count, const int16 *monsters);
void order_monsters_to_celebrate(int16 count, const int16 *monsters);
// Each attacker takes the target nearest to its group's centre (focus), or the targets
// are shared out nearest first.
void order_group_to_attack_nearest_target(int16 count, const int16 *attackers, int16 target_count,
                                          const int16 *targets, uint16 flags);
void distribute_attack_targets(int16 count, const int16 *attackers, int16 target_count, const int16 *targets,
                               uint16 flags);

} // namespace vask
