// The local player's selection: the selected units, the 16 numbered groups, the
// marks shown on unit bodies and the pointer's state in the game view. The input
// module starts it, the camera readies it per map, and every input action that
// reaches the game view runs through handle_game_view_input. Nothing here changes the
// world except through the commands the orders send (game_view_orders.h).
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"
#include "input/action_queue.h"
#include "interface/game_view_input.h"
#include "render/picking.h"

namespace vask {

constexpr int16 maximum_group_units = 30;
constexpr int16 number_of_numbered_groups = 16;
constexpr int16 maximum_waypoints = 4;

// Marks in a unit body's object flags, drawn by the renderer.
enum : uint32 {
    _body_selected_mark = 0x10000,
    _body_targeted_mark = 0x40000000,
    _body_highlighted_mark = 0x80000000,
};

enum : uint16 {
    _group_foreign = 0x1,   // holds a unit the local player does not control
    _group_changed = 0x2,   // set by every membership change; the status bar clears it
};

struct selection_group {
    int16 count;
    uint16 flags;
    int16 monsters[maximum_group_units];
};

enum selection_mouse_state : int16 {
    _mouse_idle = 0,
    _mouse_pressed_for_movement = 1,
    _mouse_facing_drag = 2,
    _mouse_pressed_for_box = 3,
    _mouse_box_drag = 4,
    _mouse_press_consumed = 5,
    _mouse_inactive = 6,
};

enum selection_command_mode : int16 {
    _mode_none = -1,
    _mode_numbered_groups = 0,
    _mode_formation = 1,
    _mode_attack = 2,
    _mode_special_ability = 3,
    _mode_rename = 4,
    _mode_team_chat = 5,
    _mode_chat_to_all = 6,
    _mode_give_units = 7,
    _mode_alliance = 8,
};

enum group_change_mode : int16 {
    _group_add = 0,
    _group_remove = 1,
    _group_toggle = 2,
};

struct selection_globals {
    int16 mouse_state;
    int16 command_mode;
    int16 last_click_kind;          // -1 none, 0 attacked a unit, 1 chose an own unit
    int32 alternate_press;
    int16 current_formation;
    int16 typed_group;
    int32 group_hold_counter;
    int16 pending_single_selection;
    int16 mode_hold_countdown;
    int16 order_blink_countdown;
    int16 hint_list;                // 'insm'
    int16 caption_list;             // 'insp'
    int16 still_counter;
    input_action last_press;
    input_action previous_action;
    pick_request pick;
    selection_group selection;
    selection_group box_base;
    int16 drag_left, drag_top, drag_right, drag_bottom;
    selection_group numbered_groups[number_of_numbered_groups];
    int16 last_attack_target;
    uint16 target_highlight_countdown;
    int16 highlighted_object, highlighted_object_identifier;
    selection_group last_attack_group;
    selection_group highlighted_targets;
    int16 last_chosen_unit;
    int16 waypoint_count;
    world_point2d waypoints[maximum_waypoints];
    int16 last_group_found;
    int32 press_from_overhead_map;
    uint32 last_hover_time;
};

// ---- Lifecycle.
// Start-up, from the input module's: the globals, mouse state 6 (no map) and the
// removal hook. Failure to allocate is fatal.
void initialize_selection();
// Each new map, from the camera's set-up: cleared, mouse state 0, no mode.
void initialize_selection_for_new_map();
// At the map's end: back to mouse state 6.
void dispose_selection_for_map();

// ---- Groups and the selection.
selection_globals *get_selection_globals();
const selection_group *get_selection();
void change_group_member(selection_group *group, int16 monster, int16 mode);
void merge_group(selection_group *destination, const selection_group *source, int16 mode);
int16 find_in_group(const selection_group *group, int16 monster);
int16 find_in_selection(int16 monster);
void clear_selection();
void select_single_monster(int16 monster);
void remove_monster_from_selection(int16 monster);
// The monster removal hook: also out of every numbered group.
void selection_monster_removed(int16 monster, int16 reason);
void selection_monster_changed(int16 monster);
// From a selection command (films): identifiers converted to the units in use.
void set_selection_group(int16 group, int16 count, const int16 *identifiers);
void store_numbered_group(int16 n);
void recall_numbered_group(int16 n);
void cycle_numbered_group(const input_action *action);
void delete_group_matching_selection();
int16 find_group_matching_selection(bool any_size);
void center_camera_on_group(const selection_group *group);
void center_camera_on_selection();
void select_all_visible_units();
void select_similar_nearby(int16 monster, bool additive);
// Tests 0 equal, 1 differs (team: 2 not allied); any other value skips the test.
int16 find_nearby_monsters(int16 first, int16 *list, int16 maximum, int16 radius, int16 player, int16 player_test,
                           int16 team, int16 team_test, int16 kind, int16 kind_test, int16 flag, int16 flag_test);
void prune_invisible_from_group(selection_group *group);
bool get_drag_rectangle(int16 *left, int16 *top, int16 *right, int16 *bottom);
// Every frame with true while the highlight key is held, once with false on release.
void mark_local_team_monsters(bool on);
void update_hover_highlight(const input_action *action);
void clear_hover();
// Whether a unit may enter a group (not class 5, no definition flag 0x80000).
bool monster_may_enter_groups(int16 monster);
// Clears the selected marks and starts the order blink.
void start_order_blink();

int16 get_selection_mouse_state();

// ---- Queries of the status bar.
// Whether the selection or a selected unit changed since the last call; clears both.
bool selection_changed();
void get_selected_monster_name(char *buffer, int32 size);
// "3 Archers, 2 Dwarves": counts and type names in definition order.
void get_selection_description_counts(char *buffer, int32 size);
// The longest title or description a static text holds.
constexpr int32 maximum_selection_text = 255;
// One unit: "(type)" and, for another player's unit, its player's name; several: the
// counts. Cut to the buffer and to 255 characters.
void get_selection_description(char *buffer, int32 size);
// Several units: their names, empty ones skipped, joined by ", " and ended by ".". Cut
// to the buffer and to 255 characters.
void get_selection_names(char *buffer, int32 size);
// One unit: its name; several: their names as get_selection_names gives them.
void get_selection_title(char *buffer, int32 size);

// What the status bar shows of the selection (empty values when not one unit, or
// when nothing is selected for the picture).
struct selection_picture {
    int16 collection;   // NONE: nothing selected
    int16 sequence;
    int16 color_table;  // NONE: the collection's own colours (several units)
    int16 shade;
};
// The definition most represented among the selected units (the first, by unit
// definition, on a tie): its body's collection and its picture sequence.
void get_selection_picture(selection_picture *picture);
struct selection_icon {
    int16 collection;   // NONE: no icon
    int16 sequence;
    int16 variant;
    int16 number;
};
// The unit's item count (its ammunition) with its item picture, for a unit of the
// local team holding some.
void get_selection_icon_1(selection_icon *icon);
// What a unit of the local team holds.
void get_selection_icon_2(selection_icon *icon);
// The single unit's pip counters and pip kind (0, 0, NONE: no pips). The unit record
// keeps no pip counters, so the counts are 0.
void get_selection_pips(int16 *count1, int16 *count2, int16 *kind);
// The single unit's variant (the view of its icons), else -1.
int16 get_selection_view();

} // namespace vask
