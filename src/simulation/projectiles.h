// Projectiles and projectile groups: the "projectile" array, the projectile ('proj')
// and projectile group ('prgr') definitions with their load step, the making of
// projectiles and groups (attacks, deaths, detonations), their flight, detonation and
// expiry in the per-tick update, and the fade records that time fading copies.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/data.h"
#include "tag_files/definitions.h"
#include "simulation/objects.h"
#include "world/markers.h"

namespace vask {

constexpr tag projectile_definition_group_tag = four_cc("proj");
constexpr tag projectile_group_definition_group_tag = four_cc("prgr");
constexpr int16 maximum_projectiles = 1024;
constexpr int16 maximum_projectile_definitions = 172;
constexpr int16 maximum_projectile_group_definitions = 100;
constexpr int16 maximum_projectile_group_entries = 15;

enum : uint32 {
    _projectile_keeps_source_color = 0x1,
    _projectile_instant = 0x2000,
    _projectile_never_destroyed = 0x20000,
    _projectile_lightning = 0x1000000,
};

struct projectile_definition {
    uint32 flags;                   // 0
    tag collection_tag;             // 4
    int16 sequences[3];             // 8: flight, detonation decal, surface-hit decal
    int16 media_effect_kind;        // 14
    tag detonation_group_tag;       // 16
    tag trail_tag;                  // 20
    int16 trail_interval;           // 24
    int16 maximum_trails;           // 26
    tag object_tag;                 // 28
    int16 speed_factor;             // 32
    int16 speed_extra;              // 34
    int16 velocity_spread;          // 36
    int16 carriable_kind;           // 38: compared with the monster definition's (+138) by pick-up
    int16 camera_priority;          // 40
    uint16 dud_chance;              // 42
    uint16 impact_chance;           // 44
    uint16 media_chance;            // 46
    int16 minimum_push;             // 48
    int16 projectile_class;         // 50
    tag lightning_tag;              // 52
    uint8 unused56[4];              // 56
    tag sound_tags[4];              // 60: launch, impact, two more
    int16 animation_speed;          // 76
    int16 animation_speed_extra;    // 78
    int16 lifetime;                 // 80
    int16 lifetime_extra;           // 82
    uint16 initial_trail_chance;    // 84
    uint16 trail_chance_goal;       // 86
    uint16 trail_chance_step;       // 88
    uint16 homing_turn_rate;        // 90
    tag expiry_tag;                 // 92
    tag expiry_group_tag;           // 96
    uint8 unused100[4];             // 100
    damage_definition damage;       // 104
    tag artifact_tag;               // 120
    tag group124_tag;               // 124
    tag group128_tag;               // 128
    int16 delay;                    // 132
    int16 delay_extra;              // 134
    tag local_group_tag;            // 136
    int16 search_radius;            // 140
    int16 confusion_duration;       // 142: what a confusing hit's duration value is (x 30 / 256 / 5 ticks)
    uint8 unused144[80];            // 144
    int16 local_group;              // 224: run time from here on
    int16 group128;
    int16 group124;
    int16 lightning;
    int16 artifact;
    int16 detonation_group;
    int16 trail;
    int16 expiry_group;
    int16 expiry;
    int16 launch_sound;
    int16 impact_sound;
    int16 spare_sounds[2];
    int16 collection;
    int16 color_table;
    int16 object_definition;
};
static_assert(sizeof(projectile_definition) == 256);
extern const byte_swap_code projectile_definition_byte_swap[];

struct projectile_group_entry {
    tag projectile_tag;     // 0
    uint32 flags;           // 4: 1 at the spawn object, 2 on the ground
    int16 count;            // 8
    int16 count_extra;      // 10
    int16 height;           // 12
    int16 height_extra;     // 14
    uint8 unused16[4];      // 16
    uint16 chance;          // 20
    uint8 unused22[8];      // 22
    int16 projectile;       // 30: run time
};
static_assert(sizeof(projectile_group_entry) == 32);

struct projectile_group_definition {
    uint32 flags;                   // 0
    int16 entry_count;              // 4
    uint8 unused6[2];               // 6
    tag mesh_effect_tag;            // 8
    tag sound_tag;                  // 12
    tag local_group_tag;            // 16
    uint8 unused20[6];              // 20
    int16 local_group;              // 26: run time
    int16 mesh_effect;              // 28: run time
    int16 sound;                    // 30: run time
    projectile_group_entry entries[maximum_projectile_group_entries];   // 32
};
static_assert(sizeof(projectile_group_definition) == 512);
extern const byte_swap_code projectile_group_definition_byte_swap[];

// Record flags.
enum : uint16 {
    _projectile_record_detonates = 0x1,        // detonate at the next update
    _projectile_record_from_quiet_group = 0x2, // made by a group with group flag 0x10
    _projectile_record_built_in_trail_indc = 0x4,
    _projectile_record_built_in_trail_inst = 0x8,
    _projectile_record_has_target_point = 0x10,
};

// What a caller asks of new_projectile: the start point and the velocity are the
// caller's; the definition multiplies and scatters the velocity.
struct projectile_request {
    int16 definition;
    uint16 flags;                   // record flags to start with
    world_point3d position;
    int16 velocity[3];
    int16 height_above_ground;
    angle facing;
    uint16 orientation;
    int16 damage_scale;             // 256 = full damage
    int16 source_monster;           // NONE for none
    int16 source_projectile;        // NONE for none
    int16 source_object;            // NONE for none
    int16 target_monster;           // NONE for none
    world_point3d target_point;     // with record flag 0x10
};

// Group request flags.
enum : uint32 {
    _group_request_velocity_given = 0x1,
    _group_request_position_given = 0x2,
    _group_request_built_in_trail_indc = 0x4,
    _group_request_built_in_trail_inst = 0x8,
    _group_request_quiet = 0x10,
    _group_request_detonate_class_8_9 = 0x20,
    _group_request_random_delay = 0x80,
    _group_request_skip_scorching = 0x100,
};

struct projectile_group_request {
    uint32 flags;
    int16 group;
    int16 color_object;             // NONE for none
    int16 spawn_object;             // NONE for none
    int16 source_monster;           // NONE for none
    world_point3d point;
    int32 push_length;
    int16 velocity[4];
};

struct projectile_data {
    uint16 salt;
    uint16 flags;
    int16 definition;               // NONE marks a fade record
    int16 object;
    int16 target_monster;
    int16 source_unit;
    int16 source_monster;
    int16 damage_scale;
    int16 trail_counter;
    int16 trails_made;
    int16 lifetime;
    uint16 trail_chance;
    uint16 put_out_chance;
    uint16 delay;
    int32 horizontal_speed;
    int32 decal_y;
    int16 lightning[2];
    world_point3d target_point;
    int16 group_after_delay;
    int32 closest_approach;
};

data_array *get_projectile_array();
definition_group *get_projectile_definitions();
definition_group *get_projectile_group_definitions();
projectile_definition *get_projectile_definition(int16 index);
projectile_group_definition *get_projectile_group_definition(int16 index);
projectile_data *get_projectile_data(int16 index);

// Start-up: the array and both groups; registers the projectiles' monster-removal hook.
void initialize_projectiles();
// New map: all emptied. Map end: invalidated.
void initialize_projectiles_for_new_map();
void dispose_projectiles_for_map();
// Second of the world tick's updates.
void update_projectiles();

bool postprocess_projectile_definition(definition_group *group, int16 index, uint32 tag_identifier, void *record);
void projectile_definition_references(definition_group *group, int16 index, void *record,
                                      definition_reference_report report);
bool postprocess_projectile_group_definition(definition_group *group, int16 index, uint32 tag_identifier,
                                             void *record);
void projectile_group_definition_references(definition_group *group, int16 index, void *record,
                                            definition_reference_report report);
// A projectile made from the request: its index, or NONE (nothing made, the array or
// the objects full, or an instant projectile that has already detonated).
int16 new_projectile(const projectile_request *request);
// A group of projectiles, with its mesh effect, sound and local group.
void new_projectile_group(const projectile_group_request *request);
// One projectile of a group entry; NONE when none was made.
int16 new_projectile_from_group(const projectile_group_request *request, int16 height, int16 height_extra,
                                int16 projectile_definition_index, uint32 entry_flags, bool skip_scorching);
// The nearest body of a monster, neither hidden nor targeted, in the square of
// 2 x radius + 1 cells around the point; marks it targeted. NONE when none.
int16 find_projectile_target(const world_point3d *point, int16 radius);
// The projectile comes to rest: its body stays as a resting projectile (kind 4).
void delete_projectile(int16 projectile);
// A fade record timing an object's fade: mode 0 in, 1 out; NONE when none was free.
int16 fade_object(int16 mode, int16 object, int16 delay, int16 duration);
// The fade record timing the object's fade is freed (the object stays).
void end_object_fade(int16 object);
// The two other ends of a projectile.
void detonate_projectile(const world_point3d *point, int32 push, int16 projectile, int16 hit_object, bool keep);
void expire_projectile(int16 projectile);
// Area damage on a flying or resting projectile object (object kinds 3 and 4).
void damage_projectile_object(const damage_definition *definition, damage_context *context, int16 object);
// A resting projectile object thrown into flight again; the projectile or NONE.
int16 launch_resting_projectile(int16 object, int16 source_unit);
// The source monster of the projectile shows again (the end of a fading arrival).
void reveal_projectile_source(int16 projectile);

// Marker type 9's procedures, called by the world's marker placement in the map
// set-up: a palette entry's projectile tag resolved into its definition, and the
// projectile a marker places (its body's index, NONE for none), lying where the
// marker stands unless the marker has a value or the definition keeps animating.
struct marker_palette_entry;
struct marker_data;
void resolve_projectile_marker_palette(marker_palette_entry *entry);
int16 place_projectile_marker(marker_data *marker);

// The monster-removal hook: sources and targets that name the monster forget it.
void clear_projectile_monster_references(int16 monster, int16 reason);
// Whether a flying projectile's body never reports destruction.
bool projectile_body_is_indestructible(int16 projectile);

} // namespace vask
