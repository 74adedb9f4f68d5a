// The action procedure table: the 56 codes a map action's type selects, the call of
// a procedure through a trigger, actions made at run time, and the text forms of
// actions and parameters for lists, editors and diagnostics. Called by the driver
// (execute_map_action), the start-up (check_action_proc_table) and the simulation's
// ambient life (new_map_action and the editor views).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// An action procedure: the action's index in, the result bits (2 success, 4 finished) out.
using action_proc = int16 (*)(int16 action);

struct action_proc_entry {
    uint32 code;
    action_proc procedure;
};
constexpr int16 number_of_action_procs = 56;
const action_proc_entry *get_action_proc_table();

action_proc find_action_proc(uint32 code);      // null when no row has the code
// Start-up: a code that stands twice in the table is fatal.
void check_action_proc_table();
// The trigger's call: 0 without a call for a type of no row; clears flags 0x20 and 0x80 after the call.
int16 execute_map_action(int16 index);
int16 new_map_action(int16 source);

struct map_action_editor_view {
    int16 deactivation_condition;
    uint32 only_once;
    uint32 initially_active;
    uint32 no_delay_on_activation;
    uint32 no_delay_on_rescheduling;
    char name[256];
    char type[256];
    char delay[256];
    char delay_plus_random[256];
};
void get_map_action_editor_fields(int16 index, map_action_editor_view *view);
void set_map_action_editor_fields(int16 index, const map_action_editor_view *view);

using map_action_line_procedure = void (*)(void *data, const char *line);
int16 list_map_actions(map_action_line_procedure procedure, void *data);
using parameter_text_procedure = void (*)(const char *name, void *data, const char *text);
int16 describe_action_parameter(int16 index, int16 k, parameter_text_procedure procedure, void *data);
void set_map_action_debugging(int16 mode);

// The procedures, by the module that holds them.
// Control procedures.
int16 activate_list_action_proc(int16 action);
int16 delayed_search_action_proc(int16 action);
int16 end_game_action_proc(int16 action);
int16 general_order_action_proc(int16 action);
int16 group_action_proc(int16 action);
int16 lock_action_proc(int16 action);
int16 mission_text_action_proc(int16 action);
int16 munger_action_proc(int16 action);
int16 find_objects_action_proc(int16 action);
// Game-state tests and group set-up.
int16 game_type_test_action_proc(int16 action);
int16 game_phase_test_action_proc(int16 action);
int16 player_count_test_action_proc(int16 action);
int16 team_goal_action_proc(int16 action);
int16 threshold_setup_action_proc(int16 action);
// The unit test.
int16 test_units_action_proc(int16 action);
// Sniffing.
int16 sniff_action_proc(int16 action);
// Guard and attack.
int16 guard_action_proc(int16 action);
int16 attack_action_proc(int16 action);
// Unit behaviours.
int16 harass_action_proc(int16 action);
int16 pursue_action_proc(int16 action);
int16 legion_action_proc(int16 action);
int16 leader_action_proc(int16 action);
int16 geometry_filter_action_proc(int16 action);
int16 assassin_action_proc(int16 action);
int16 follow_action_proc(int16 action);
// Unit orders and unit manipulation.
int16 move_action_proc(int16 action);
int16 route_action_proc(int16 action);
int16 pick_up_action_proc(int16 action);
int16 healer_action_proc(int16 action);
int16 monster_manipulation_action_proc(int16 action);
// Meandering and wandering.
int16 meander_action_proc(int16 action);
int16 wander_action_proc(int16 action);
// Surround and lookout.
int16 surr_action_proc(int16 action);
int16 lookout_action_proc(int16 action);
// Ambient wildlife.
int16 chic_ambient_action_proc(int16 action);
int16 deer_ambient_action_proc(int16 action);
int16 peas_ambient_action_proc(int16 action);
int16 soar_ambient_action_proc(int16 action);
// World effects.
int16 cd_audio_action_proc(int16 action);
int16 lightning_action_proc(int16 action);
int16 local_projectile_group_action_proc(int16 action);
// World and media effects.
int16 mesh_cells_action_proc(int16 action);
int16 model_animation_action_proc(int16 action);
int16 model_effect_action_proc(int16 action);
int16 particle_action_proc(int16 action);
int16 reveal_objects_action_proc(int16 action);
int16 sound_action_proc(int16 action);
int16 ambient_sound_action_proc(int16 action);
// Melee groups and suicide units.
int16 melee_action_proc(int16 action);
int16 suicide_action_proc(int16 action);

} // namespace vask
