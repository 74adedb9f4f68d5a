// The world's upward calls: the defaults that do nothing (or answer NONE) and the
// table the program fills at start-up.
#include "world/world_hooks.h"

namespace vask {

namespace {

const world_hook_procedures defaults = {
    {"refresh_monsters_near_cell", [](int16, int16) {}},
    {"get_sound_definition", [](tag) { return int16(NONE); }},
    {"play_sound", [](int16, int16, const int32 *, int16) {}},
    {"get_object_definition", [](tag) { return int16(NONE); }},
    {"get_projectile_definition", [](tag) { return int16(NONE); }},
    {"get_projectile_group_definition", [](tag) { return int16(NONE); }},
    {"get_object_animation", [](int16, world_object_animation *) { return false; }},
    {"set_object_animation", [](int16, int16) {}},
};

world_hook_procedures hooks = defaults;

template <typename signature>
void take(world_hook<signature> &slot, const world_hook<signature> &given, const world_hook<signature> &fallback)
{
    slot = given.procedure ? given : fallback;
}

} // namespace

const world_hook_procedures &world_hooks() { return hooks; }

void set_world_hook_procedures(const world_hook_procedures &procedures)
{
    take(hooks.refresh_monsters_near_cell, procedures.refresh_monsters_near_cell, defaults.refresh_monsters_near_cell);
    take(hooks.get_sound_definition, procedures.get_sound_definition, defaults.get_sound_definition);
    take(hooks.play_sound, procedures.play_sound, defaults.play_sound);
    take(hooks.get_object_definition, procedures.get_object_definition, defaults.get_object_definition);
    take(hooks.get_projectile_definition, procedures.get_projectile_definition, defaults.get_projectile_definition);
    take(hooks.get_projectile_group_definition, procedures.get_projectile_group_definition,
         defaults.get_projectile_group_definition);
    take(hooks.get_object_animation, procedures.get_object_animation, defaults.get_object_animation);
    take(hooks.set_object_animation, procedures.set_object_animation, defaults.set_object_animation);
}

void reset_world_hook_procedures() { hooks = defaults; }

} // namespace vask
