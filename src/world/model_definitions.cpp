// Model definitions: the "model" group with its data blocks (vertex flags,
// permutations, footprint), checked against the geometry they dress and converted
// once when read. Placed models, model animations and scenery load them.
#include "world/model_definitions.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "graphics/collection_references.h"
#include "tag_files/preload_definitions.h"
#include "tag_files/tag_files.h"
#include "world/geometry_definitions.h"

#include <cstring>

namespace vask {

// Each model record has a separately allocated data block, kept in a runtime table under the same
// index. Looking up a tag loads its definition through the group, whose postprocess step reads the
// block unless a preload already has, checks and converts it, then ties it to its geometry and
// collection. Only then is the entry marked usable, and the accessors return null for an entry
// without that mark. The pointers they return lead into the block and last only until it is freed
// or read again.
constexpr const char *source_file = "model_definitions";

const byte_swap_code model_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_4byte, 4,
    _bs_4byte, _bs_4byte, 4,
    _bs_4byte, _bs_4byte, 4,
    _bs_4byte, _bs_4byte, 4,
    _bs_end_group};

const byte_swap_code model_permutation_byte_swap[] = {
    _bs_begin_group, 1, _bs_2byte, model_texture_slots, _bs_2byte, _bs_2byte, _bs_end_group};

const byte_swap_code model_footprint_entry_byte_swap[] = {
    _bs_begin_group, 1, _bs_2byte, _bs_2byte, _bs_2byte, 2, _bs_end_group};

namespace {

// Owns the block. Data can be present while usable is still false, as after a preload, when the
// sections are converted but the geometry has not been checked.
struct model_runtime {
    uint8 *data;
    uint32 data_size;
    bool usable;
};

model_runtime runtimes[maximum_model_definitions];

definition_group model_definitions = {
    "model", model_group_tag, 4, maximum_model_definitions, int16(sizeof(model_definition)), nullptr,
    postprocess_model_definition, convert_model_definition, nullptr, model_definition_byte_swap,
    definition_group_marker, nullptr, nullptr, nullptr, 0, 0, nullptr};

// Resets the size and the usable mark along with the pointer, so the accessors refuse the entry
// from here on.
void free_runtime(model_runtime *runtime)
{
    if (runtime->data)
        free_memory(runtime->data);
    *runtime = model_runtime{};
}

// A negative count, as an invalid group has, refuses every index.
bool loaded_index(int16 index)
{
    return index >= 0 && index < maximum_model_definitions && model_definitions.count > index;
}

// The sum is done in 64 bits because a large offset would wrap in 32: 4294967292 plus one record
// of 8 bytes would come out as 4 and pass. An empty section passes even with its offset at the
// very end of the block.
bool section_inside(uint32 offset, int64 count, int64 record_size, uint32 block_size)
{
    return count >= 0 && (offset & 3) == 0 && int64(offset) + count * record_size <= int64(block_size);
}

// The sections lie inside the block on 4-byte boundaries and there is at least one
// permutation; then they are converted in place. False (kind 10) for damaged data.
bool check_and_convert_model_data(const char *name, const model_definition *d, model_runtime *runtime)
{
    const char *problem = nullptr;
    // At least one is needed because get_model_permutation divides by this count.
    if (d->permutation_count < 1)
        problem = "it has no permutation";
    else if (!section_inside(d->vertex_flags_offset, d->vertex_flag_count, 4, runtime->data_size))
        problem = "its vertex flags lie outside its data block";
    else if (!section_inside(d->permutations_offset, d->permutation_count, sizeof(model_permutation),
                             runtime->data_size))
        problem = "its permutations lie outside its data block";
    else if (!section_inside(d->footprint_offset, d->footprint_count, sizeof(model_footprint_entry),
                             runtime->data_size))
        problem = "its footprint lies outside its data block";
    if (problem) {
        report_error(error_data_corrupted, source_file, __LINE__, "model %s is damaged: %s.", name, problem);
        return false;
    }
    // Conversion starts only after all sections have passed, since swapping a section outside the
    // block would overwrite other memory. It must run once per block, as a second swap would undo
    // the first; read_model_data therefore calls it just after filling a new block.
    uint8 *data = runtime->data;
    byte_swap_values("model vertex flags", data + d->vertex_flags_offset, d->vertex_flag_count, _bs_4byte);
    byte_swap_records("model permutations", data + d->permutations_offset, int32(sizeof(model_permutation)),
                      d->permutation_count, model_permutation_byte_swap);
    byte_swap_records("model footprint", data + d->footprint_offset, int32(sizeof(model_footprint_entry)),
                      d->footprint_count, model_footprint_entry_byte_swap);
    return true;
}

// Checks nothing itself; get_model_definition_data tests the index and the usable mark before
// calling it.
model_definition *definition_of(int16 index)
{
    return static_cast<model_definition *>(get_definition_data(&model_definitions, index));
}

} // namespace

// The result is dropped on purpose of the flow: after a failed read the entry has no data, and
// postprocess_model_definition then reads the block itself. A successful one still isn't usable
// until that step has run.
void preload_model_data(definition_group *group, int16 index)
{
    read_model_data(find_tag(group->group_tag, group->subgroup_tags[index]), index, true);
}

definition_group *get_model_definitions() { return &model_definitions; }

void initialize_model_definitions()
{
    if (!model_definitions.definitions)
        allocate_definitions(&model_definitions);
}

void initialize_model_definitions_for_new_map()
{
    if (!model_definitions.definitions)
        return;
    // Blocks are freed here only while the group is invalid; with a count of zero or more, those
    // already loaded are kept.
    if (model_definitions.count < 0)
        for (model_runtime &runtime : runtimes)
            free_runtime(&runtime);
    make_definitions_valid(&model_definitions);
}

void dispose_model_definitions()
{
    // Goes through the whole table and not just the loaded count, so that no block is left behind
    // whatever state the group is in.
    for (model_runtime &runtime : runtimes)
        free_runtime(&runtime);
    invalidate_definitions(&model_definitions);
}

int16 count_model_definitions() { return max_of<int16>(model_definitions.count, 0); }

// The group can give an index whose block or geometry failed, so the usable mark is tested too,
// and callers see NONE for both cases.
int16 get_model_definition(tag model_tag)
{
    const int16 index = get_definition(&model_definitions, model_tag);
    return index != NONE && loaded_index(index) && runtimes[index].usable ? index : int16(NONE);
}

// Replaces the entry's block with one newly read, checked and converted. After any failure past
// the index check the entry is empty, and an earlier block is gone as well. Success does not make
// the entry usable.
bool read_model_data(uint32 tag_identifier, int16 index, bool read_ahead)
{
    if (!loaded_index(index))
        return false;
    model_definition d;
    // Works on a copy because this can run before the group's record has been converted. The flag
    // tells whether the copy still needs swapping, and the record itself is left as it was.
    std::memcpy(&d, static_cast<uint8 *>(model_definitions.definitions) + index * model_definitions.size, sizeof d);
    if (!(model_definitions.flags[index] & _definition_checked_flag))
        byte_swap_records("model", &d, int32(sizeof d), 1, model_definition_byte_swap);
    model_runtime *runtime = &runtimes[index];
    free_runtime(runtime);
    const char *name = get_tag_name(tag_identifier);
    const int32 tag_size = get_tag_size(tag_identifier);
    // Added in 64 bits, so that a damaged offset and size can't wrap round to a sum that fits the
    // tag.
    if (tag_size < 0 || int64(d.data_offset) + int64(d.data_size) > tag_size) {
        report_error(error_file_read, source_file, __LINE__, "couldn't read data from model %s.", name);
        return false;
    }
    // At least 4 bytes are asked for, so an empty block still gets a pointer; null data is taken
    // to mean that nothing is loaded.
    runtime->data = static_cast<uint8 *>(allocate_memory(max_of<uint32>(d.data_size, 4)));
    if (!runtime->data) {
        report_error(error_out_of_memory, source_file, __LINE__, "allocation failed for data from model %s.", name);
        return false;
    }
    // The size in the tag is kept, not the rounded-up allocation, because the section checks
    // measure against it.
    runtime->data_size = d.data_size;
    const bool read =
        d.data_size == 0 ||
        (read_ahead ? tag_file_read_ahead(tag_identifier, int32(d.data_offset), int32(d.data_size), runtime->data)
                    : tag_file_read(tag_identifier, int32(d.data_offset), int32(d.data_size), runtime->data));
    if (!read) {
        report_error(error_file_read, source_file, __LINE__, "couldn't read data from model %s.", name);
        free_runtime(runtime);
        return false;
    }
    if (!check_and_convert_model_data(name, &d, runtime)) {
        free_runtime(runtime);
        return false;
    }
    return true;
}

// Each failure after the block is loaded frees it again, so a rejected model holds no memory and
// leaves no half-prepared entry.
bool postprocess_model_definition(definition_group *group, int16 index, uint32 tag_identifier, void *record)
{
    model_definition *d = static_cast<model_definition *>(record);
    if (index < 0 || index >= maximum_model_definitions)
        return false;
    model_runtime *runtime = &runtimes[index];
    const bool preloaded = (group->flags[index] & _definition_preloaded_flag) != 0;
    // The data pointer is tested as well as the flag, since a preload that failed leaves the entry
    // empty.
    if (!preloaded || !runtime->data) {
        if (!read_model_data(tag_identifier, index, true))
            return false;
    }
    // The sections are reached through the runtime entry and the offsets, so the record's address
    // fields are not used and are held at 0.
    d->vertex_flags_address = d->permutations_address = d->footprint_address = d->data_address = 0;
    const char *name = get_tag_name(tag_identifier);
    const int16 geometry = get_definition(get_geometry_definitions(), d->geometry_tag);
    const geometry_definition *shape = get_geometry_definition(geometry);
    if (!shape) {
        report_error(error_unknown, source_file, __LINE__, "unable to get geometry '%s' for model %s.",
                     tag_to_string(d->geometry_tag), name);
        free_runtime(runtime);
        return false;
    }
    // One flag per vertex of the geometry, in its vertex order.
    if (d->vertex_flag_count != get_geometry_vertex_count(geometry)) {
        // A mismatch is refused because the flags are matched to vertices by position, and the
        // accessor gives no length of its own.
        report_error(error_data_corrupted, source_file, __LINE__,
                     "model %s is damaged: #%d vertex flags for #%d vertices.", name, int32(d->vertex_flag_count),
                     get_geometry_vertex_count(geometry));
        free_runtime(runtime);
        return false;
    }
    d->geometry_index = geometry;
    const collection_reference *reference = static_cast<const collection_reference *>(
        get_definition_data(get_collection_reference_definitions(), shape->collection_reference_index));
    model_permutation *permutations = reinterpret_cast<model_permutation *>(runtime->data + d->permutations_offset);
    for (int16 p = 0; p < d->permutation_count; ++p) {
        // The count is pinned to the size limit so that the index below stays within the shading
        // sets. Without a collection reference it is 0, and each permutation gets NONE for both
        // its collection and its shading set.
        const int16 count = reference ? pin<int16>(reference->permutation_count, 0, maximum_permutations) : 0;
        permutations[p].collection = reference ? reference->collection_index : int16(NONE);
        // The selector wraps round the sets available: 7 with 3 sets picks set 1. Adding the count
        // before the second remainder keeps a negative value in range.
        permutations[p].shading_set =
            count > 0 ? reference->shading_sets[((permutations[p].shading_selector % count) + count) % count]
                      : int16(NONE);
    }
    // Set last, once nothing more can fail.
    runtime->usable = true;
    return true;
}

bool convert_model_definition(definition_group *, uint32, int32, void *, void *) { return false; }

model_definition *get_model_definition_data(int16 index)
{
    return loaded_index(index) && runtimes[index].usable ? definition_of(index) : nullptr;
}

const uint32 *get_model_vertex_flags(int16 index)
{
    // The number of flags is the definition's vertex_flag_count, which postprocessing has matched
    // to the geometry.
    const model_definition *d = get_model_definition_data(index);
    return d ? reinterpret_cast<const uint32 *>(runtimes[index].data + d->vertex_flags_offset) : nullptr;
}

const model_permutation *get_model_permutation(int16 index, int16 permutation)
{
    const model_definition *d = get_model_definition_data(index);
    if (!d)
        return nullptr;
    const int32 n = d->permutation_count;
    // Any permutation number is accepted and wrapped, negative ones included: with 4 permutations,
    // -1 gives -1 + 4 = 3 and 5 gives 1.
    const int32 p = ((permutation % n) + n) % n;
    return reinterpret_cast<const model_permutation *>(runtimes[index].data + d->permutations_offset) + p;
}

// A model with an empty footprint still gets a non-null pointer, so the definition's
// footprint_count has to be read before the first entry is.
const model_footprint_entry *get_model_footprint(int16 index)
{
    const model_definition *d = get_model_definition_data(index);
    return d ? reinterpret_cast<const model_footprint_entry *>(runtimes[index].data + d->footprint_offset) : nullptr;
}

} // namespace vask
