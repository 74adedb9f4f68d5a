// Least stand-in for selection until the game interface subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value), except that
// the game view's input already moves the camera.
#pragma once

#include "cseries/cseries.h"
#include "input/action_queue.h"

namespace vask {

// Start-up, with the input action queue.
void initialize_selection();

// Each new map, from the camera's set-up: the selection readied for the map; and at
// the map's end: returned to its inactive state. Nothing is selected yet.
void initialize_selection_for_new_map();
void dispose_selection_for_map();

// Every input action that reaches the game view: the camera's motion update. Answers
// 0 (the action is not used up).
int32 handle_game_view_input(input_action *action);

} // namespace vask
