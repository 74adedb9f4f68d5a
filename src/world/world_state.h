// The world's run-time records in the canonical state form (cseries/state_encoding.h):
// the effects the world tick steps with game_random or that change the terrain and
// the models (explosions, fire, lightning, shock waves, the fire's mirror groups,
// model animations and effects, placed models, connectors, animated scenery, wind,
// the weather's cycle) and the terrain cells' heights and flags. What only draws
// (particles, local projectile groups, fades) stays out, as do the models' matrices,
// bounds and cell links, which are rebuilt from their other fields. Called by the
// program's state trace inside the world effects part.
#pragma once

#include "cseries/state_encoding.h"

namespace vask {

void encode_world_state(state_encoder *encoder);

} // namespace vask
