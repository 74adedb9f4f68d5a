// The world's registrations at the top of the program: what the terrain, media and
// markers ask of the subsystems above them, and what the sound code asks of the
// terrain. Called by the entry tables.
#pragma once

#include "shell/world_clock.h"

namespace vask {

// Start-up, before the terrain is initialised.
void register_world_hooks();
// The terrain's answers among the sound hooks (with register_sound_hooks).
void register_world_sound_hooks();
// Start-up, before the models are initialised: what models, scenery and their
// animations ask of the sounds.
void register_world_model_hooks();
// The models', scenery's, connectors' and wind's steps of map set-up and disposal.
void add_world_map_setup(map_setup_hooks *m);
// The weather in every view's scene build (with the renderer's hooks); the
// renderer draws the world's other effects itself.
void add_world_effect_scene_hooks();
void add_world_map_dispose(map_dispose_hooks *d);

} // namespace vask
