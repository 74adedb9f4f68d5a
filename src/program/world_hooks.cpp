// The world subsystem's registrations: the sound lookups and playing of model
// animations, and the world modules' map set-up and disposal steps. The
// simulation's objects, projectiles and units join here as their subsystem arrives.
#include "program/world_hooks.h"

#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "world/connectors.h"
#include "world/model_animations.h"
#include "world/models.h"
#include "world/scenery.h"
#include "world/wind.h"
#include "world/world_hooks.h"

namespace vask {

void register_world_hooks()
{
    world_hook_procedures &hooks = get_world_hooks();
    hooks.get_sound_definition = [](tag t) { return get_definition(get_sound_definitions(), t); };
    hooks.play_sound = [](int16 sound, int16 owner, const int32 *location, int16 factor) {
        sound_location where{{location[0], location[1], location[2]}, {location[3], location[4], location[5]}};
        play_sound(sound, owner, &where, factor);
    };
}

void add_world_map_setup(map_setup_procedures *m)
{
    m->initialize_models_for_new_map = initialize_models_for_new_map;
    m->initialize_model_animations_for_new_map = initialize_model_animations_for_new_map;
    m->initialize_scenery_for_new_map = initialize_scenery_for_new_map;
    m->initialize_connectors_for_new_map = [] { initialize_connectors_for_new_map(); };
}

void add_world_map_dispose(map_dispose_procedures *d)
{
    d->dispose_models = dispose_models;
    d->dispose_model_animations = dispose_model_animations;
    d->dispose_wind = dispose_wind;
    d->dispose_connectors = dispose_connectors;
    d->dispose_scenery = dispose_scenery;
}

} // namespace vask
