// Preload lists: for each map, the {group, subgroup} pairs of every definition it
// loaded, in disk order, kept as a local 'prel' tag; read at each new map and used
// to build the CD-ROM cache. Driven by the shell's map set-up and disposal.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/hooks.h"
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

// What the preload list asks of the owners of groups above it (the terrain's
// geometries, models and meshes, the collections and fonts): one table of hooks the
// program registers at start-up (register_tag_file_hooks).
inline bool mesh_counts_as_loaded() { return true; }

struct preload_hooks {
    // Each definition preloaded from the list: the owner reads its data block ahead
    // (the program dispatches on the group's tag); groups nobody reads ahead are left.
    hook<void(definition_group *group, int16 index)> read_definition_data{"read_definition_data"};
    // Last of save_preload_data: the collections write the map's bitmap preload data
    // into the new list before it replaces the old one.
    hook<void(tag map_subgroup_tag)> write_bitmap_preload_data{"write_bitmap_preload_data"};
    // First of save_preload_data: whether a mesh is loaded (the map's definitions are
    // worth saving); until registered every map counts as loaded.
    hook<bool()> mesh_is_loaded{"mesh_is_loaded", mesh_counts_as_loaded};
};
preload_hooks &get_preload_hooks();

} // namespace vask
