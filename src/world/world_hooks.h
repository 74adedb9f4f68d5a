// The calls the world makes upward, to the simulation (units near a changed cell,
// the definitions scenery names, an object's sprite animation) and the sounds: one
// ordered table of named hooks, each doing nothing (lookups answering NONE) until
// the program registers the real procedure at start-up.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "cseries/world_math.h"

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

// An ambient sound ('amso') as the world's sounds use it: its index, the volume base
// and spread of its looping sound (256 = full; 256 and 0 without one), and the
// distances within which it is heard at full volume and beyond which it is silent.
struct world_ambient_sound {
    int16 index;
    int16 volume_base;
    int16 volume_spread;
    int16 full_volume_distance;
    int16 silent_distance;
};

inline int16 no_definition(tag) { return NONE; }
inline int16 no_cell_object(int32, int32) { return NONE; }

struct damage_definition;
struct effect_image;
struct effect_quad;
struct damage_context;
struct damage_target;

// What scenery asks the simulation to make: an object of a kind (1 scenery) from an
// object definition, placed and oriented as its marker says.
struct world_object_placement {
    int16 kind;
    int16 definition;        // object definition index
    int16 owner;             // the scenery definition, or the projectile definition
    int16 scale;             // the object's size, 256 = its sequence's own
    world_point3d position;
    int16 orientation[6];    // the marker's six values: facing first
    int16 collection;
    int16 color_table;
};

inline int16 no_object(const world_object_placement *) { return NONE; }

// What scenery reads of one of its objects.
struct world_object_state {
    uint16 salt;
    int16 kind;
    uint32 flags;
    world_point3d position;
    int16 collection;
    int16 sequence;
    int16 scale;
    int16 vitality;
    int16 maximum_vitality;
    int16 sprite_extents[2];   // the sprite's extents above and below, as its sequence sets them
};

// A hit handed to a scenery object: the damage definition (the simulation's record,
// passed through), the damage and push worked out for it, where it happened, and
// the context's flag word and result that the handler writes.
struct scenery_hit {
    const void *damage_definition;
    int16 damage;
    int16 push;
    world_point3d point;
    uint16 *flags;
    int16 *result;
};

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
    // context and the target: projectile objects by object index, unit bodies by their
    // monster, flags by their flag index (scenery is the world's own).
    hook<int16(int32 cell_x, int32 cell_y)> cell_first_object{"cell_first_object", no_cell_object};
    hook<bool(int16 object, damage_target *target)> get_damage_target{"get_damage_target"};
    hook<void(const damage_definition *definition, damage_context *context, int16 monster)> damage_monster{
        "damage_monster"};
    hook<void(const damage_definition *definition, damage_context *context, int16 object)>
        damage_projectile_object{"damage_projectile_object"};
    hook<void(const damage_definition *definition, damage_context *context, int16 flag)> hit_flag{"hit_flag"};

    // Objects, for scenery: made, removed and read; the sprite sequence set as
    // set_object_sequence does (speed 256, options 15 for scenery); the object's kind
    // changed and flags set and cleared; NONE or false where the object is gone.
    hook<int16(const world_object_placement *placement)> new_object{"new_object", no_object};
    hook<void(int16 object)> delete_object{"delete_object"};
    hook<bool(int16 object, world_object_state *state)> get_object_state{"get_object_state"};
    hook<void(int16 object, int16 sequence, int16 speed, int16 transfer_mode, int16 transfer_period, uint16 options)>
        set_object_sequence{"set_object_sequence"};
    hook<void(int16 object, int16 kind, uint32 set_flags, uint32 clear_flags)> change_object{"change_object"};
    hook<void(int16 object, const world_point3d *position)> move_object_to{"move_object_to"};
    // get_object_point: mode 1 the object's centre.
    hook<void(int16 mode, int16 object, world_point3d *point)> get_object_point{"get_object_point"};
    // The object definition's size and size variance (+12, +14); false when missing.
    hook<bool(int16 definition, int16 *size, int16 *variance)> get_object_definition_size{
        "get_object_definition_size"};
    // damage_object: true when the object's vitality fell to 0 or below; out flag 2:
    // no damage applied.
    hook<bool(int16 object, const void *damage_definition, int16 damage, uint16 *out_flags)> damage_object{
        "damage_object"};
    // The object's velocity gains the vector of length push from the point toward its
    // centre.
    hook<void(int16 object, const world_point3d *from, int16 push)> push_object{"push_object"};
    // A projectile group started by a scenery object at a point with a push.
    hook<void(int16 group, int16 object, const world_point3d *point, int16 push)> new_projectile_group{
        "new_projectile_group"};
    // Fire: units round a cell that starts (on) or stops (off) burning are told.
    hook<void(int16 cell_x, int16 cell_y, bool on)> alert_units_near_fire{"alert_units_near_fire"};
    // Damage with no target object at a point (cause_damage): the 16-byte damage
    // definition as eight words (type, flags, damage, delta, radius, radius delta,
    // front speed, push) and the cause, cause unit and its salt (NONE for none).
    hook<void(const int16 definition[8], const int16 cause[3], const world_point3d *point)> cause_damage_at{
        "cause_damage_at"};
    // Model effects tell the map action that waits for them (its index from its
    // identifier, NONE when gone) how they ended, and may launch a projectile.
    hook<int16(int16 identifier)> find_map_action{"find_map_action", [](int16) { return int16(NONE); }};
    hook<void(int16 action)> map_action_succeeded{"map_action_succeeded"};
    hook<void(int16 action)> map_action_error{"map_action_error"};
    hook<void(int16 projectile_definition, const world_point3d *point)> launch_projectile{"launch_projectile"};
    // Shock waves: the camera shakes (a kind, its default amplitude and duration),
    // and the objects standing on a cell whose height moved are kept on it.
    hook<void(int16 kind)> start_camera_shake{"start_camera_shake"};
    hook<void(int16 cell_x, int16 cell_y)> reseat_cell_objects{"reseat_cell_objects"};
    // The drawing of local effects (particles, mirrors, weather): one picture into the
    // renderer's view and item list being built, and one ground shadow (list 0 darkens,
    // 1 lightens) at x, y from the visible region's first column and row.
    hook<void(void *view, void *items, const effect_image *image)> draw_effect_image{"draw_effect_image"};
    hook<void(void *view, int16 list, int32 x, int32 y, int16 collection, int16 bitmap, uint16 strength)>
        add_effect_shadow{"add_effect_shadow"};
    // One textured quad (a shock-wave ring's segment, a fence panel) into the view.
    hook<void(void *view, void *items, const effect_quad *quad)> draw_effect_quad{"draw_effect_quad"};
    // The camera's ground position (the weather keeps its particles by the density there).
    hook<void(int32 *x, int32 *y)> get_observer_location{"get_observer_location"};
    // The sound listener (where the camera hears from); false while sound listening is off.
    hook<bool(world_point3d *listener)> get_sound_listener{"get_sound_listener"};
    // An ambient sound by its tag, loaded on demand; false when the data lacks it or it
    // cannot be loaded. Fire asks for its own each sound update; a particle system for
    // the one its definition names when it loads.
    hook<bool(tag ambient_tag, world_ambient_sound *sound)> get_ambient_sound{"get_ambient_sound"};
    // Flag scenery: true when the game keeps it as a flag.
    hook<bool(void *marker, int16 value)> new_flag{"new_flag"};
};

// The table in effect; the program registers into it at start-up.
world_hook_procedures &get_world_hooks();
// Every entry back to its default (tests).
void reset_world_hooks();

} // namespace vask
