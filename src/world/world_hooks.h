// The calls the world makes upward, to the simulation (units near a changed cell,
// the definitions scenery names, an object's sprite animation) and the sounds: one
// ordered table of named hooks, each doing nothing (lookups answering NONE) until
// the program registers the real procedure at start-up.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"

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

inline int16 no_definition(tag) { return NONE; }
inline int16 no_cell_object(int32, int32) { return NONE; }

struct damage_definition;
struct damage_context;
struct damage_target;

struct world_hook_procedures {
    // A cell's terrain type changed: the units near it look at their paths again.
    hook<void(int16 cell_x, int16 cell_y)> refresh_monsters_near_cell{"refresh_monsters_near_cell"};
    // The index of a "sound" definition, loaded on demand; NONE when missing.
    hook<int16(tag sound_tag)> get_sound_definition{"get_sound_definition", no_definition};
    // Starts a sound at a location (x, y, z and three more words) with no owner.
    hook<void(int16 sound, int16 owner, const int32 *location, int16 factor)> play_sound{"play_sound"};
    // Definitions of the simulation's groups, loaded on demand: objects ('obje'),
    // projectiles ('proj') and projectile groups ('prgr'); NONE when missing.
    hook<int16(tag object_tag)> get_object_definition{"get_object_definition", no_definition};
    hook<int16(tag projectile_tag)> get_projectile_definition{"get_projectile_definition", no_definition};
    hook<int16(tag group_tag)> get_projectile_group_definition{"get_projectile_group_definition", no_definition};
    // What animated scenery reads of its object (false when the object is gone), and
    // the object's animation byte (the animated scenery record, NONE for none).
    hook<bool(int16 object, world_object_animation *state)> get_object_animation{"get_object_animation"};
    hook<void(int16 object, int16 animation)> set_object_animation{"set_object_animation"};
    // What area damage reads of an object (false when the object is gone), and the
    // handlers of a hit by the object's kind, each given the definition, the completed
    // context and the target: scenery and projectile objects by object index, unit
    // bodies by their monster, flags by their flag index.
    hook<int16(int32 cell_x, int32 cell_y)> cell_first_object{"cell_first_object", no_cell_object};
    hook<bool(int16 object, damage_target *target)> get_damage_target{"get_damage_target"};
    hook<void(const damage_definition *definition, damage_context *context, int16 object)> damage_scenery{
        "damage_scenery"};
    hook<void(const damage_definition *definition, damage_context *context, int16 monster)> damage_monster{
        "damage_monster"};
    hook<void(const damage_definition *definition, damage_context *context, int16 object)>
        damage_projectile_object{"damage_projectile_object"};
    hook<void(const damage_definition *definition, damage_context *context, int16 flag)> hit_flag{"hit_flag"};
};

// The table in effect; the program registers into it at start-up.
world_hook_procedures &get_world_hooks();
// Every entry back to its default (tests).
void reset_world_hooks();

} // namespace vask
