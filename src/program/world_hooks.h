// The world's registrations at the top of the program: what the terrain, media,
// markers and effects ask of the renderer and the sound code, and what the sound code
// asks of the terrain; each includes the game's own (program/game_hooks.h). Called by
// the entry tables.
#pragma once

#include "cseries/world_math.h"

namespace vask {

// Where this machine's listener hears from (the camera's); false when there is none.
bool get_listener_position(world_point3d *point);

// Start-up, before the terrain is initialised.
void register_world_hooks();
// The terrain's answers among the sound hooks (with register_sound_hooks).
void register_world_sound_hooks();
// Start-up, before the models are initialised: what models, scenery and their
// animations ask of the sounds.
void register_world_model_hooks();
// The weather in every view's scene build (with the renderer's hooks); the
// renderer draws the world's other effects itself.
void add_world_effect_scene_hooks();

} // namespace vask
