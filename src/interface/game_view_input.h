// The game view's share of every input action: presses, double-clicks, facing drags,
// rubber-band boxes and the command modes that change what a press means. The frame
// dispatches each action here last, after the camera, sniffing and the overhead map.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"
#include "input/action_queue.h"

namespace vask {

// Called once per input action while a game runs. Answers 0 (the action is not used up).
int32 handle_game_view_input(input_action *action);

// Enters command mode -1..8 when it applies (hint lines, text entry, recipients).
void set_selection_command_mode(int16 mode);
int16 get_selection_command_mode();
// The status bar's rename button.
void enter_rename_mode();

// The three phases of a press.
void selection_mouse_pressed(const input_action *action);
void selection_drag(const input_action *action);
void selection_finish_drag();
// True when a button press only ended a command mode (modes 0 and 4..8).
bool mouse_cancels_command_mode(const input_action *action);

// Valid in mouse state 2 for a press not made on the overhead map; kind 0 terrain,
// 1 unit.
bool get_facing_drag(int16 *kind, world_point3d *start, world_point3d *end);

} // namespace vask
