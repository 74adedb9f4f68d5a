// The calls the world makes upward, to the simulation (units near a changed cell),
// the sounds and the drawing: one ordered table of {name, procedure}, each entry a
// do-nothing default until the program registers the real procedure at start-up.
#pragma once

#include "cseries/cseries.h"

namespace vask {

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
    world_hook<void(int16 sound, int16 owner, const int32 *location, int16 volume)> play_sound;
};

// The table in effect; every entry callable.
const world_hook_procedures &world_hooks();
// Start-up, from the program: entries left empty keep their defaults.
void set_world_hook_procedures(const world_hook_procedures &procedures);
// Back to the defaults (tests).
void reset_world_hook_procedures();

} // namespace vask
