// Preload lists: for each map, the {group, subgroup} pairs of every definition it
// loaded, in disk order, kept as a local 'prel' tag; read at each new map and used
// to build the CD-ROM cache. Driven by the shell's map set-up and disposal.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "tag_files/definitions.h"

namespace vask {

constexpr tag preload_group_tag = four_cc("prel");
constexpr int32 maximum_preload_entries = 1024;
constexpr int32 preload_list_offset = 32;

// The head of a 'prel' tag as stored.
struct stored_preload_head {
    int32 count;
    int32 list_offset;
    int32 list_size;
    uint8 unused[20];
};
static_assert(sizeof(stored_preload_head) == 32);
extern const byte_swap_code stored_preload_head_byte_swap[];

struct preload_entry {
    tag group_tag;
    tag subgroup_tag;
};
static_assert(sizeof(preload_entry) == 8);
extern const byte_swap_code preload_entry_byte_swap[];

// The loaded "preload" record: the head's fields and the list read from the tag.
struct preload_data {
    int32 count;
    int32 list_offset;
    int32 list_size;
    preload_entry *list;
};

// Start-up.
void allocate_preload_definitions();
// At each new map.
void load_preload_list(tag map_subgroup_tag);
const preload_data *get_loaded_preload_data();
// When the map ends.
void dispose_preload_list();
void save_preload_data(tag map_subgroup_tag);
const preload_data *get_preload_list();
void apply_preload_list();
int16 preload_definition(definition_group *group, tag subgroup_tag);
int16 preload_definition_data(definition_group *group, tag subgroup_tag);
int32 compare_preload_entries(const void *a, const void *b);

// The owners of groups whose data blocks are read ahead (geometries, collections,
// fonts, models, meshes, sounds) register a reader; and the collections module
// registers the writer of a map's bitmap preload data.
using preload_data_reader = void (*)(definition_group *group, int16 index);
void set_preload_data_reader(tag group_tag, preload_data_reader reader);
using bitmap_preload_writer = void (*)(tag map_subgroup_tag);
void set_bitmap_preload_writer(bitmap_preload_writer writer);

// Whether a mesh is loaded (the map's definitions are worth saving); the terrain
// module registers it at start-up.
using mesh_loaded_test = bool (*)();
void set_preload_mesh_loaded_test(mesh_loaded_test test);

} // namespace vask
