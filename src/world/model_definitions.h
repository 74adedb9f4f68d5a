// Model definitions ('mode' tags): how a geometry is dressed (its permutations of
// colourings and texture frames) and how it sits on the terrain (its footprint of
// blocked ground and the vertices the ground is fitted to). Loaded on demand by
// placed models, model animations and scenery; read by the renderer.
#pragma once

#include "cseries/byte_swapping.h"
#include "tag_files/definitions.h"

namespace vask {

constexpr tag model_group_tag = four_cc("mode");
constexpr int16 maximum_model_definitions = 128;
constexpr int32 model_texture_slots = 58;

struct model_definition {
    uint32 unused0;
    tag geometry_tag;
    int16 geometry_index;          // run time
    int16 vertex_flag_count;
    int16 permutation_count;
    int16 footprint_count;
    uint32 vertex_flags_offset;    // within the data block
    uint32 unused20;
    uint32 vertex_flags_address;   // stored as 0; addresses are kept aside
    uint32 permutations_offset;
    uint32 unused32;
    uint32 permutations_address;
    uint32 footprint_offset;
    uint32 unused44;
    uint32 footprint_address;
    uint32 data_offset;            // within the tag's data
    uint32 data_size;
    uint32 data_address;
};
static_assert(sizeof(model_definition) == 64);
extern const byte_swap_code model_definition_byte_swap[];

enum : uint32 {
    _model_vertex_fits_ground = 1,   // the ground is fitted to this vertex
};

struct model_permutation {
    int16 shading_selector;
    uint8 texture_frames[model_texture_slots];   // 255 = none
    int16 collection;      // run time
    int16 shading_set;     // run time
};
static_assert(sizeof(model_permutation) == 64);
extern const byte_swap_code model_permutation_byte_swap[];

enum : uint16 {
    _footprint_replaces_ground = 1,   // cell flag 0x4000 and blocked type 14
    _footprint_blocks = 2,            // blocked type 14
    _footprint_blocks_sight = 4,      // type 15
};

struct model_footprint_entry {
    int16 x, y;     // a cell of the geometry's space, centred at (x 512 + 256, y 512 + 256, 0)
    uint16 flags;
    uint8 unused[2];
};
static_assert(sizeof(model_footprint_entry) == 8);
extern const byte_swap_code model_footprint_entry_byte_swap[];

// Start-up, from initialize_models.
void initialize_model_definitions();
// New map, from initialize_models_for_new_map.
void initialize_model_definitions_for_new_map();
// Map end, from dispose_models: frees every data block and invalidates the group.
void dispose_model_definitions();
int16 count_model_definitions();
definition_group *get_model_definitions();
// The "model" definition of a tag, loaded on demand; NONE when missing or unusable.
int16 get_model_definition(tag model_tag);

bool postprocess_model_definition(definition_group *group, int16 index, uint32 tag_identifier, void *definition);
bool convert_model_definition(definition_group *group, uint32 tag_identifier, int32 stored_version,
                              void *stored_copy, void *definition);
bool read_model_data(uint32 tag_identifier, int16 index, bool read_ahead);

// A usable definition and its sections; none for anything else.
model_definition *get_model_definition_data(int16 index);
const uint32 *get_model_vertex_flags(int16 index);
const model_permutation *get_model_permutation(int16 index, int16 permutation);   // modulo the count
const model_footprint_entry *get_model_footprint(int16 index);

// The preload list reads a listed model's data ahead (registered by the program).
void preload_model_data(definition_group *group, int16 index);

} // namespace vask
