// Objects: every visible or physical thing on the battlefield that is not terrain
// (unit bodies, scenery, projectiles, fading copies, flags). Owns the "object" array,
// the object definitions ('obje'), the per-cell object lists, the animation step,
// damage to objects and the physics step that projectiles use.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/data.h"
#include "tag_files/definitions.h"
#include "cseries/world_math.h"
#include "world/explosions.h"

namespace vask {

constexpr tag object_definition_group_tag = four_cc("obje");
constexpr int16 maximum_objects = 4096;
constexpr int16 maximum_object_definitions = 64;

enum object_kind : uint8 {
    _object_is_scenery = 1,
    _object_is_monster_body = 2,
    _object_is_projectile = 3,
    _object_is_resting_projectile = 4,
    _object_is_fading_copy = 5,
    _object_is_flag = 6,
};

enum : uint32 {
    _object_event_frame = 0x1,
    _object_event_key_frame = 0x2,
    _object_event_sequence_ended = 0x4,
    _object_event_transfer = 0x8,
    _object_event_mask = 0xF,
    _object_at_rest = 0x10,
    _object_on_media = 0x20,
    _object_in_media = 0x40,
    _object_submerged = 0x80,
    _object_on_ground = 0x100,
    _object_hidden = 0x200,
    _object_solid = 0x400,
    _object_bobs = 0x800,
    _object_floats = 0x1000,
    _object_soft = 0x2000,
    _object_reflection_only = 0x4000,
    _object_no_collisions = 0x8000,
    _object_overlays = 0x10000,
    _object_mirrored = 0x20000,
    _object_upside_down = 0x40000,
    _object_backwards = 0x80000,
    _object_flag_projectile = 0x100000,
    _object_carried = 0x200000,
    _object_monster_body = 0x400000,
    _object_bumping = 0x800000,
    _object_targeted = 0x2000000,
    _object_seen_only = 0x4000000,
    _object_special_body = 0x8000000,
    _object_translucent_in_sight = 0x10000000,
    _object_not_drawn = 0x20000000,
    _object_overlays2 = 0x40000000,
    _object_overlays3 = 0x80000000,
};

enum : uint16 {
    _object_definition_outline = 0x1,
    _object_definition_vitality_bar = 0x2,
    _object_definition_follows_surface = 0x4,
    _object_definition_no_collisions = 0x8,
};

// The physics step's result word.
enum : uint32 {
    _move_hit_surface = 0x1,
    _move_hit_height_limit = 0x2,
    _move_hit_object = 0x4,
    _move_hit_second_object = 0x8,
    _move_hit_edge = 0x20,
    _move_no_bounce = 0x40,
    _move_changed_cell = 0x80,
    _move_entered_media = 0x100,
    _move_left_media = 0x200,
};

// An object's charge byte before a monster has counted its artifact's charges.
constexpr uint8 uncounted_charges = 255;

struct object_data {
    uint16 identifier;          // the negated salt of its element
    int16 scale;
    uint32 flags;
    world_point3d position;
    int16 velocity[3];
    int16 height_above_ground;
    angle facing;
    uint16 orientation;
    int16 radius;
    int16 bottom;
    int16 top;
    int16 owner;
    uint8 kind;
    int8 collection;
    int8 sequence;
    uint8 color_variant;        // colour table in the high five bits, shade in the low three
    int8 frame;
    int8 frame_tick;
    int8 ticks_per_frame;
    int8 fixed_view;
    uint8 camera_priority;
    uint8 transfer_mode;
    uint8 transfer_phase;
    uint8 transfer_period;
    int16 next_in_cell;
    int16 carried_object;
    int16 ignored_object;
    int8 render_bytes[2];
    int8 definition;
    // The charges left in an artifact lying here or carried: 255 until a monster first
    // picks it up and counts them.
    uint8 charges;
    int16 vitality;
    int16 maximum_vitality;
    int16 kept_height;
    uint16 hold_flags;
};
static_assert(sizeof(object_data) == 72);

struct object_definition {
    uint16 flags;
    int16 gravity;
    int16 elasticity;
    int16 terminal_velocity;
    int16 vitality;
    int16 vitality_extra;
    int16 scale;
    int16 scale_extra;
    int16 damage_modifiers[16];
    int16 damage_threshold;
    uint8 unused50[14];
};
static_assert(sizeof(object_definition) == 64);
extern const byte_swap_code object_definition_byte_swap[];

struct object_placement {
    uint16 flags;               // bit 0: starts at rest
    int16 definition;
    int16 kind;
    int16 owner;
    int16 camera_priority;
    int16 scale;
    world_point3d position;
    int16 velocity[3];
    int16 height_above_ground;
    angle facing;
    uint16 orientation;
    int16 collection;           // NONE makes a hidden object
    int16 color_variant;
};


// Sequence options of set_object_sequence.
enum : uint16 {
    _sequence_random_frame = 1,
    _sequence_random_tick = 2,
    _sequence_random_transfer_phase = 4,
    _sequence_random_view = 8,
    _sequence_start_at_loop_frame = 16,
    _sequence_restart = 32,
};

data_array *get_object_array();
definition_group *get_object_definitions();
object_data *get_object_data(int16 index);
object_definition *get_object_definition(int16 index);

// Start-up: the array and the group. New map: both emptied and the cell lists sized
// for the map. Map end: both invalidated.
void initialize_objects();
void initialize_objects_for_new_map();
void dispose_objects_for_map();

int16 new_object(const object_placement *placement);
void delete_object(int16 object);
void set_object_sequence(int16 object, int16 sequence, int16 speed, int16 transfer_mode, int16 transfer_period,
                         uint16 options);
void animate_object(int16 object);
uint32 move_object(int16 object);
bool damage_object(int16 object, const damage_definition *damage, int16 amount, uint16 immunity_chance,
                   uint16 *out_flags, int16 *out_applied);
void get_object_point(int16 mode, int16 object, world_point3d *point);
void get_object_key_point(int16 object, int16 sequence, int16 frame, angle direction, world_point3d *point);
int32 get_object_key_frame_delay(int16 object, int16 unused);
int16 object_identifiers_to_indices(const int16 *identifiers, int16 *indices, int16 count);
void link_object_to_cell(int16 object);
void unlink_object_from_cell(int16 object);
void rebuild_object_cell_lists();
int16 duplicate_object(int16 object);
void overwrite_object_with(int16 a, int16 b);
void attach_object(int16 carrier, int16 carried);
// The first object of a cell's list, NONE for an empty or outside cell.
int16 get_cell_first_object(int32 cell_x, int32 cell_y);
// Each cell counts the solid objects of its list, so that the collision step passes
// over a cell that holds none however many other objects lie in it (a burst of
// projectiles at one spot). The solid flag of an object in a cell list therefore
// changes only through set_object_solid; new, linked and unlinked objects are counted
// by the list calls above.
void set_object_solid(int16 object, bool solid);
bool cell_holds_solid_object(int32 cell_x, int32 cell_y);
// The same for monster bodies, which the searches for targets, comrades and crowds
// look at alone: a cell of none is passed over without walking its list. The kind of
// an object in a cell list therefore changes only through set_object_kind.
void set_object_kind(int16 object, int16 kind);
bool cell_holds_monster_body(int32 cell_x, int32 cell_y);
// The count itself (0 for an outside cell): a walk that wants only the solid objects of
// a list has met them all once it has passed this many.
int16 cell_solid_object_count(int32 cell_x, int32 cell_y);

// Plays a sound positioned at the object and owned by it.
void play_object_sound(int16 object, int16 sound);

} // namespace vask
