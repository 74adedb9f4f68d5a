// The map actions' registrations at the top of the program: what the script asks of
// the sound definitions, the interface, the camera and the overhead map (its steps of map set-up
// and disposal are the game tables', program/game_hooks.h).
// Called by the program tables.
#pragma once

#include "shell/world_clock.h"

namespace vask {

// Start-up, before initialize_map_actions.
void register_map_action_hooks();
// Its part for the renderer's camera, the listener and the selection (also what the
// map actions' tests of camera work and heard sounds register).
void register_map_action_camera_hooks();

} // namespace vask
