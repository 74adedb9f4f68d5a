// Collection references ('core' tags): a collection with up to five colour
// permutations, each built into a set of five shading tables; the copies recoloured
// in a player's team colours; the map's global tint. Units, objects and effects
// name their pictures through references.
#pragma once

#include "cseries/byte_swapping.h"
#include "tag_files/definitions.h"
#include "graphics/bitmaps.h"

#include <cstddef>

namespace vask {

constexpr tag collection_reference_group_tag = four_cc("core");
constexpr int16 maximum_collection_references = 320;
constexpr int16 maximum_permutations = 5;
constexpr int16 colors_per_permutation = 8;

struct collection_reference {
    tag collection_tag;
    int16 permutation_count;     // 1 to 5 (a player's copy has 1)
    int16 tint_amount;           // 0..256
    rgb_color permutations[maximum_permutations][colors_per_permutation];
    rgb_color tint_color;        // flags 0x2: the global tint instead
    uint8 reserved[36];
    int16 collection_index;      // run time
    int16 shading_sets[maximum_permutations];   // run time
};
static_assert(sizeof(collection_reference) == 384);
extern const byte_swap_code collection_reference_byte_swap[];

// The group, allocated and made valid with the collections (initialize_shapes).
definition_group *get_collection_reference_definitions();
// The loaded reference a tag names and its index, or none (the index NONE).
const collection_reference *find_collection_reference(tag reference_tag, int16 *reference_index);

// The first steps of loading a definition that names its pictures through a reference
// (its fields collection_reference_tag, collection_reference_index and
// collection_index, and the shading field given): an index inside the table of
// usable flags, the definition marked unusable until its loader says otherwise, and
// the reference's index, collection and first shading set put into it. The
// definition, or null when the index is out of range or the tag names no loaded
// reference.
template <typename definition, size_t count>
definition *resolve_definition_pictures(void *record, int16 index, bool (&usable)[count], int16 definition::*shading)
{
    if (index < 0 || size_t(index) >= count)
        return nullptr;
    usable[index] = false;
    definition *d = static_cast<definition *>(record);
    int16 reference_index;
    const collection_reference *reference = find_collection_reference(d->collection_reference_tag, &reference_index);
    if (!reference)
        return nullptr;
    d->collection_reference_index = reference_index;
    d->collection_index = reference->collection_index;
    d->*shading = reference->shading_sets[0];
    return d;
}

// A player's copy of a reference recoloured in the two team colours, with a
// permutation drawn from game_random; NONE when the reference or a colour is
// missing or the group is full. When the tables could not be built the copy keeps
// the reference's own sets and count: built, when given, tells which happened.
int16 new_collection_reference_instance(tag reference_tag, const rgb_color *primary, const rgb_color *secondary,
                                        bool use_global_tint, bool *built = nullptr);
// The permutation whose table set is table_set, 0 when none is.
int16 collection_reference_instance_index(int16 reference, int16 table_set);

// The map's global tint (set when a map's terrain is set up).
void set_collection_reference_tint(const rgb_color *color, int16 amount);
const rgb_color *get_collection_reference_tint_color();
int16 get_collection_reference_tint_amount();

} // namespace vask
