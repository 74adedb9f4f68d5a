// The world's registrations at the top of the program: what the terrain, media and
// markers ask of the subsystems above them, and what the sound code asks of the
// terrain. Called by the entry tables.
#pragma once

#include "sound/sound_services.h"

namespace vask {

// Start-up, before the terrain is initialised.
void register_world_hooks();
// The terrain's answers among the sound services.
void add_world_sound_services(sound_services *s);

} // namespace vask
