// Least stand-in for selection until the game interface subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value), except that
// the game view's input already moves the camera.
#pragma once

#include "cseries/cseries.h"
#include "input/action_queue.h"

namespace vask {

// Start-up, with the input action queue.
void initialize_selection();

// Every input action that reaches the game view: the camera's motion update. Answers
// 0 (the action is not used up).
int32 handle_game_view_input(input_action *action);

} // namespace vask
