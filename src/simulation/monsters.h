// Monsters: every unit on the battlefield. Owns the "monster" array and its life
// cycle (creation from unit markers, owners, taking out of play and bringing back,
// deletion), the per-tick update and set_monster_action. The monster definition,
// artifact and unit groups are allocated here.
#pragma once

#include "cseries/cseries.h"
#include "cseries/data.h"
#include "cseries/world_math.h"
#include "simulation/simulation_hooks.h"

namespace vask {

constexpr int16 maximum_monsters = 400;
constexpr int16 monster_update_period = 64;

enum monster_action : uint8 {
    _action_none = 0,
    _action_idle = 1,
    _action_celebrating = 2,
    _action_taunting = 3,
    _action_moving = 4,
    _action_turning = 5,
    _action_standing_ready = 6,
    _action_aiming = 7,
    _action_attacking = 8,
    _action_parrying = 9,
    _action_picking_up = 10,
    _action_restoring = 11,
    _action_stunned = 12,
    _action_stricken = 13,
    _action_held = 14,
    _action_flinching = 15,
    number_of_monster_actions
};

enum : uint32 {
    _monster_pursuing = 0x1,
    _monster_order_in_progress = 0x2,
    _monster_engaged = 0x4,
    _monster_has_target = 0x8,
    _monster_target_is_location = 0x10,
    _monster_replan = 0x20,
    _monster_fall_idle = 0x40,
    _monster_no_arrival_test = 0x80,
    _monster_patrol = 0x200,
    _monster_patrol_back_and_forth = 0x400,
    _monster_walking_backward = 0x800,
    _monster_turn_at_end = 0x1000,
    _monster_attack_flag_2000 = 0x2000,
    _monster_walking_to_pick_up = 0x4000,
    _monster_order_cleared = 0x8000,
    _monster_attack_flag_10000 = 0x10000,
    _monster_attack_flag_20000 = 0x20000,
    _monster_new_path = 0x40000,
    _monster_hold_on_target = 0x80000,
    _monster_target_out_of_reach = 0x100000,
    _monster_attack_flag_200000 = 0x200000,
    _monster_stop_order = 0x400000,
    _monster_special_order = 0x800000,
    _monster_special_under_way = 0x1000000,
    _monster_celebrated = 0x2000000,
    _monster_restoring_unshaded = 0x4000000,
    _monster_player_order = 0x8000000,
    _monster_not_commandable = 0x10000000,
    _monster_retaliating = 0x20000000,
    _monster_out_of_play = 0x40000000,
    _monster_stand_ground = 0x80000000,
};

enum : uint16 {
    _order_no_visibility = 0x2,
    _order_invisible = 0x4,
    _order_invisible_or_confused = 0x8,
    _order_invisible_only = 0x10,
    _order_action_flag_20 = 0x20,
    _order_confused = 0x100,
    _order_attack_location_kept = 0x200,
    _order_run = 0x400,
    _order_marked = 0x800,
    _order_unscored = 0x1000,
    _order_prize = 0x2000,
    _order_panicked = 0x4000,
    _order_action_flag_8000 = 0x8000,
};

struct monster_data {
    uint16 identifier;
    uint8 battles_survived;
    uint8 name_index;
    uint32 flags;
    int8 definition;
    int16 unit;
    uint8 blocked_directions;
    int8 steering_countdown;
    uint16 impassable_terrain;
    uint8 team;
    int8 player;
    uint8 action;
    int8 action_parameter;
    int8 ammunition;
    uint8 interface_changes;
    angle facing;
    int16 attack_repeats;
    int16 path;
    int16 goal_distance;
    int8 path_point_count;
    int8 path_point_index;
    world_point2d path_points[4];
    world_point2d goal;
    uint16 order_flags;
    angle final_facing;
    int16 target;
    int16 action_timer;
    int16 attack_state0;
    uint16 aiming_angle;
    int16 attack_state2;
    int16 carried_object;
    world_point2d target_location;
    int16 target_location_z;
    char name[18];
    int16 path_value;
    int16 pick_up_object;
    int16 pick_up_identifier;
    int8 experience;
    int16 last_attacker;
    int16 issuer;
    int16 body;
    int16 artifact;
    uint32 ambient_life;
    int16 energy;
    int16 speed;
    int16 move_group;
    int16 formation_slot;
    int16 formation;
    angle formation_facing;
    int16 confusion_timer;
    int16 effect_group;
};

data_array *get_monster_array();
monster_data *get_monster_data(int16 index);

// Start-up: the array, the monster, artifact and unit groups; the removal hook.
void initialize_monsters();
// New map: the array and the three groups emptied, the built-in groups resolved, the
// active squads emptied.
void initialize_monsters_for_new_map();
// Map end.
void dispose_monsters_for_map();
// Third of the world tick's updates.
void update_monsters();

// Marker type 3's procedures, called by the world's place_map_markers in the map
// set-up (after the players and teams): a unit palette entry's unit definitions are
// resolved, then each unit marker makes its monster (its index, NONE for none).
void resolve_unit_marker(marker_palette_entry *entry);
int16 new_monster(marker_data *marker);
// In network games and films that do not keep the player's view, only palette
// entries whose game-kind mask has the current kind make monsters.
bool unit_palette_allowed_in_game_kind(const marker_palette_entry *entry);
// Whether the game-kind masks apply: a network game, or a film of one that does not
// keep the player's view.
bool monster_in_network_kind_rules();
// Whether a palette entry's game-kind mask has the kind (kinds past 31 have no bit).
bool game_kind_matches(uint32 mask, int32 kind);
// The same pass over the unit markers alone, through the world hooks (tests, tools).
void place_unit_markers();
void delete_monster(int16 monster, int16 reason);
void change_monster_owner(int16 monster, int16 player, bool quiet);
int16 bring_in_marker_monster(int16 marker_identifier, int16 appearance);
void remove_marker_monster(int16 marker_identifier, int16 departure);
void preload_monster_collections();

void set_monster_action(int16 monster, int16 action, int16 parameter);
// The body's shade set (0 normal, 1 stricken, 2 held) behind a copy of the body in
// its old shade, which fades out over the period's ticks.
void fade_out_monster_body(monster_data *monster, int16 shade, int16 period);
// The fading copy a body carries goes, with its fade record.
void drop_fading_copy(int16 body);
// The local group the monster's state shows (its confusion) stops; effect_group NONE.
void end_monster_effect_group(monster_data *monster);
// An idle confused monster walks, or strikes the ground, somewhere near at random.
void wander_confused_monster(int16 monster);
// Whether the monster may use its special ability now: 1 yes, 0 yes but it is no
// order of its own (flag 0x40), -1 no; the text list naming it (the carried
// artifact's, else the definition's), NONE without one.
int16 monster_can_use_special_ability(int16 monster, int16 *text_list);
void replan_monster_movement(int16 monster);
int16 choose_attack_sequence(const void *attack, uint16 aiming_angle);
void clear_monster_order_state(monster_data *monster);
// Picking up: the bits of what the monster may take (0 none; 0x1 yes, 0x4 ammunition,
// 0x8 through the alternate definition, 3 a flag) and the taking itself: ammunition
// is counted and its object deleted, anything else is carried, hidden. Flags are
// taken by the flags' own rules (3 is answered, nothing is done here).
uint16 monster_can_pick_up_object(int16 monster, int16 object, int16 identifier);
uint16 monster_pick_up_object(int16 monster, int16 object);
int32 get_monster_group_center(int16 count, const int16 *monsters, world_point2d *centre);
void play_order_response(const int16 *monsters, int16 count, int16 kind);


} // namespace vask
