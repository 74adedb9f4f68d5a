// The calls the world makes upward, to the simulation (units near a changed cell),
// the sounds and the drawing: one ordered table of {name, procedure}, each entry a
// do-nothing default until the program registers the real procedure at start-up.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// An object's sprite animation as animated scenery takes it over.
struct world_object_animation {
    int16 collection;
    int16 sequence;
    int16 frame;
    int16 tick_counter;
    int16 frame_delay;   // ticks
    uint32 flags;        // object flags: 0x80000 plays backwards
};

template <typename signature>
struct world_hook {
    const char *name;
    signature *procedure;
};

struct world_hook_procedures {
    // A cell's terrain type changed: the units near it look at their paths again.
    world_hook<void(int16 cell_x, int16 cell_y)> refresh_monsters_near_cell;
    // The index of a "sound" definition, loaded on demand; NONE when missing.
    world_hook<int16(tag sound_tag)> get_sound_definition;
    // Starts a sound at a location (x, y, z and three more words) with no owner.
    world_hook<void(int16 sound, int16 owner, const int32 *location, int16 factor)> play_sound;
    // Definitions of the simulation's groups, loaded on demand: objects ('obje'),
    // projectiles ('proj') and projectile groups ('prgr'); NONE when missing.
    world_hook<int16(tag object_tag)> get_object_definition;
    world_hook<int16(tag projectile_tag)> get_projectile_definition;
    world_hook<int16(tag group_tag)> get_projectile_group_definition;
    // What animated scenery reads of its object (false when the object is gone), and
    // the object's animation byte (the animated scenery record, NONE for none).
    world_hook<bool(int16 object, world_object_animation *state)> get_object_animation;
    world_hook<void(int16 object, int16 animation)> set_object_animation;
};

// The table in effect; every entry callable.
const world_hook_procedures &world_hooks();
// Start-up, from the program: entries left empty keep their defaults.
void set_world_hook_procedures(const world_hook_procedures &procedures);
// Back to the defaults (tests).
void reset_world_hook_procedures();

} // namespace vask
