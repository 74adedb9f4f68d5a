// Model animations: the lifecycle of their definitions; the shell's start-up, map
// set-up, world tick and map end call it.
#include "world/model_animations.h"

#include "world/model_animation_definitions.h"

namespace vask {

void initialize_model_animations() { initialize_model_animation_definitions(); }
void initialize_model_animations_for_new_map() { initialize_model_animation_definitions_for_new_map(); }
void update_model_animations() {}
void dispose_model_animations() { dispose_model_animation_definitions(); }

} // namespace vask
