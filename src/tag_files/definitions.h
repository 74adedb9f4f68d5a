// Definition groups: the per-map caches of content definitions read from tags on
// first use. Every content module declares one static group descriptor per kind of
// definition, allocates it at start-up and asks get_definition for records by
// subgroup tag; the map set-up makes the groups valid and the map's end invalid.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"

namespace vask {

struct definition_group;

using definition_reference_report = void (*)(tag group_tag, tag subgroup_tag, int16 *index_slot, int16 kind);
using definition_references_procedure = void (*)(definition_group *group, int16 index, void *definition,
                                                 definition_reference_report report);
using definition_postprocess_procedure = bool (*)(definition_group *group, int16 index, uint32 tag_identifier,
                                                  void *definition);
// Rewrites the definition in place into the current version from a copy of the
// record as stored (big-endian, of the older layout); false when it cannot.
using definition_convert_procedure = bool (*)(definition_group *group, uint32 tag_identifier, int32 stored_version,
                                              void *stored_copy, void *definition);

constexpr uint32 definition_group_marker = 0xFDDA;
constexpr int maximum_definition_groups = 64;
constexpr int definition_load_stack_size = 8;

enum : uint16 {
    _definition_checked_flag = 1 << 0,   // version checked and postprocessed
    _definition_preloaded_flag = 1 << 1, // data read ahead by the preloader
};

// The static descriptor of one group. Owners fill everything up to the marker word.
struct definition_group {
    char name[32];
    tag group_tag;
    uint32 version;
    int16 maximum_count;
    int16 size;
    definition_references_procedure references;
    definition_postprocess_procedure postprocess;
    definition_convert_procedure convert;
    const void *default_record;        // size bytes, or none for all zeros
    const byte_swap_code *byte_swap;   // none for records built in memory
    uint32 marker;

    void *definitions;
    tag *subgroup_tags;   // NONE marks a removed slot, '????' a forgotten one
    uint16 *flags;
    int16 count;          // -1 while invalid
    int16 load_stack_depth;
    tag *load_stack;
};

constexpr tag forgotten_definition_tag = four_cc("????");

// Start-up, before the first group is allocated.
void clear_definition_groups();
// Start-up, from each owner's initialiser; allocation failure is fatal.
void allocate_definitions(definition_group *group);
// At each new map: an invalid group is emptied, a valid one keeps its definitions.
void make_definitions_valid(definition_group *group);
// When the map ends.
void invalidate_definitions(definition_group *group);

int16 get_definition(definition_group *group, tag subgroup_tag);
int16 find_definition(const definition_group *group, tag subgroup_tag);
int16 add_definition(definition_group *group, tag subgroup_tag, const void *record);
bool remove_definition(definition_group *group, int16 index);
// The definition at a loaded index, or none for a removed slot or no slot; inline, as
// the world's loops ask for definitions all the time.
inline void *get_definition_data(definition_group *group, int16 index)
{
    if (!group->definitions || group->count == -1 || index < 0 || index >= group->count ||
        group->subgroup_tags[index] == tag(NONE))
        return nullptr;
    return static_cast<uint8 *>(group->definitions) + int32(group->size) * index;
}
// The subgroup tag a slot was read from (NONE for a removed slot or no slot).
tag get_definition_subgroup(const definition_group *group, int16 index);
// The state trace: a definition held by its index, which is this process's (definitions
// load in the order they are first asked for), named by its subgroup tag instead.
struct state_encoder;
void encode_state_definition(state_encoder *encoder, const char *name, const definition_group *group, int32 index);
// The identifier of the tag a slot was read from, NONE when the slot names no tag.
uint32 get_definition_tag(const definition_group *group, int16 index);
const char *get_definition_name(const definition_group *group, int16 index);
void forget_definition_tag(definition_group *group, int16 index);

// The loading half of get_definition: reads the tag's first definition-size bytes
// into a new slot without checking the version or postprocessing. The preloader
// reads through the read-ahead window and names itself in the reports.
int16 load_definition_data(definition_group *group, tag subgroup_tag, bool read_ahead, const char *source_file,
                           int16 missing_tag_kind);

// The registry of allocated groups, in order of allocation (the preloader walks it).
int16 count_definition_groups();
definition_group *get_definition_group(int16 index);
definition_group *find_definition_group(tag group_tag);

// The terrain's neighbour offsets, filled by the mesh loader for each map.
constexpr int grid_neighbor_count = 9;
extern int16 grid_neighbor_offsets[grid_neighbor_count];
void set_grid_neighbor_offsets(int16 cells_per_row);

} // namespace vask
