// Markers: the mesh's marker palette (the kinds of thing a level uses) and marker
// list (where it places them). At each new map the markers get their identifiers;
// place_map_markers then walks the twelve marker types and lets each type's
// procedures create its things. Map actions, unit trading and the camera find
// markers through the iterators and look-ups here.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "cseries/world_math.h"

namespace vask {

enum marker_type : int16 {
    _marker_observer = 0,
    _marker_scenery = 1,
    _marker_unit = 3,
    _marker_sound_source = 5,
    _marker_model = 6,
    _marker_projectile = 9,
    _marker_local_projectile_group = 10,
    _marker_model_animation = 11,
    number_of_marker_types = 12
};

// Identifiers given at load count up from here, per type.
constexpr int16 first_marker_identifier = 1000;

struct marker_palette_entry {
    int16 type;
    int16 option0;
    tag definition_tag;
    int16 option1;
    uint8 padding[2];
    uint32 scoring_kinds;    // bit k allows the thing in network games of scoring kind k
    uint8 type_data[12];     // not swapped
    int16 placed_count;      // run time
    int16 definition_index;  // run time, NONE when unresolved
};
static_assert(sizeof(marker_palette_entry) == 32);

struct marker_data {
    uint32 flags;
    int16 type;
    int16 palette_index;     // the n-th palette entry of the same type
    int16 identifier;        // 0: none yet
    int16 minimum_difficulty;
    world_point3d position;
    int16 values[6];         // orientation and per-type values (+24..+35)
    uint8 user_data[16];     // laid out per type
    uint8 unswapped[8];
    int16 instance;          // run time, NONE when none
    int16 instance_salt;     // run time
};
static_assert(sizeof(marker_data) == 64);


struct marker_iterator {
    int16 type, palette_index, instance;
    int16 current, next;
};

struct marker_palette_iterator {
    int16 type;
    uint8 padding[2];
    tag definition_tag;
    int16 current;
    int16 count;   // entries of the filter type seen so far, from -1
    int16 next;
};

// What each marker type does: its palette procedure resolves a palette entry, its
// marker procedure places a thing and answers its index (NONE when it places none),
// its instance procedure removes the thing. The subsystems that own the things
// register them from the top at start-up; until then a type does nothing and
// places nothing. Types not listed (observers and the unused ones) have none.
inline int16 no_marker_instance(marker_data *) { return NONE; }

struct marker_type_hooks {
    hook<void(marker_palette_entry *entry)> scenery_palette{"scenery_palette"};
    hook<int16(marker_data *marker)> new_scenery{"new_scenery", no_marker_instance};
    hook<void(int16 instance)> delete_scenery{"delete_scenery"};
    hook<void(marker_palette_entry *entry)> unit_palette{"unit_palette"};
    hook<int16(marker_data *marker)> new_unit{"new_unit", no_marker_instance};
    hook<void(int16 instance)> delete_unit{"delete_unit"};
    hook<void(marker_palette_entry *entry)> sound_source_palette{"sound_source_palette"};
    hook<int16(marker_data *marker)> new_sound_source{"new_sound_source", no_marker_instance};
    hook<void(int16 instance)> delete_sound_source{"delete_sound_source"};
    hook<void(marker_palette_entry *entry)> model_palette{"model_palette"};
    hook<int16(marker_data *marker)> new_model{"new_model", no_marker_instance};
    hook<void(int16 instance)> delete_model{"delete_model"};
    hook<void(marker_palette_entry *entry)> projectile_palette{"projectile_palette"};
    hook<int16(marker_data *marker)> new_projectile{"new_projectile", no_marker_instance};
    hook<void(int16 instance)> delete_projectile{"delete_projectile"};
    hook<void(marker_palette_entry *entry)> local_projectile_group_palette{"local_projectile_group_palette"};
    hook<int16(marker_data *marker)> new_local_projectile_group{"new_local_projectile_group", no_marker_instance};
    hook<void(int16 instance)> delete_local_projectile_group{"delete_local_projectile_group"};
    hook<void(marker_palette_entry *entry)> model_animation_palette{"model_animation_palette"};
    hook<int16(marker_data *marker)> new_model_animation{"new_model_animation", no_marker_instance};
    hook<void(int16 instance)> delete_model_animation{"delete_model_animation"};
};
// The table in effect; the program registers into it at start-up.
marker_type_hooks &get_marker_type_hooks();
// Every entry back to its default (tests).
void reset_marker_type_hooks();

struct marker_type_definition {
    tag group_tag;   // NONE for the types without a group
    const char *name;
};
// The twelve types in order.
const marker_type_definition *get_marker_type_definition(int16 type);

// Start-up: the marker globals.
void initialize_markers();
// After load_mesh in the map set-up: run-time fields reset, identifiers assigned.
void initialize_markers_for_new_map();
void assign_marker_identifiers();
// Later in the map set-up, after the players and teams: 32 progress steps.
void place_map_markers();

// The loaded mesh's markers (none and 0 without a mesh).
marker_data *get_markers(int32 *count);
marker_palette_entry *get_marker_palette(int32 *count);

void initialize_marker_iterator(marker_iterator *iterator, int16 type, int16 palette_index, int16 instance);
marker_data *get_next_marker(marker_iterator *iterator);
void initialize_marker_palette_iterator(marker_palette_iterator *iterator, int16 type, tag definition_tag);
marker_palette_entry *get_next_marker_palette_entry(marker_palette_iterator *iterator);

marker_palette_entry *get_marker_palette_entry(int16 type, int16 n);
marker_data *find_marker_by_identifier(int16 type, int16 identifier);
marker_data *find_marker_by_instance(int16 type, int16 instance);
int16 count_markers(int16 type);
int16 count_marker_palette_entries(int16 type);

void call_marker_palette_proc(int16 type, marker_palette_entry *entry);
int16 call_marker_proc(int16 type, marker_data *marker);
void call_marker_instance_proc(marker_data *marker);

// Before the mesh is written: descending order of type, then ascending identifier.
void sort_markers();

// Byte order of the stored records, for a machine of the other order.
void byte_swap_marker_palette(void *entries, int32 count);
void byte_swap_markers_from_file(void *markers, int32 count);
void byte_swap_markers_to_file(void *markers, int32 count);
extern const byte_swap_code marker_palette_entry_byte_swap[];
extern const byte_swap_code marker_data_byte_swap[];
// The user data of the types that have one (5 and 6); none for the others.
const byte_swap_code *marker_user_data_byte_swap(int16 type);

} // namespace vask
