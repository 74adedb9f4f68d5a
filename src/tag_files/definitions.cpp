// Definition groups: reading definitions from their tags on first use, version
// checks, conversion and postprocessing, and the registry of groups. Called by every
// content module; main thread only.
#include "tag_files/definitions.h"

#include "cseries/state_encoding.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "tag_files/tag_files.h"

#include <cstring>

namespace vask {

// Keeps, for each group, a fixed table of records read from tags on demand, with parallel arrays
// for their subgroup tags and flags. A lookup searches the loaded slots, reads the raw bytes on a
// miss, then converts or swaps the record and postprocesses it. A group has to be allocated and
// then made valid before lookups succeed; invalidating it drops the records but keeps the memory
// for the next use. Allocated groups are also entered in a registry, where they can be found by
// group tag.
int16 grid_neighbor_offsets[grid_neighbor_count];

namespace {

constexpr const char *source_file = "tag_files/definitions";

// The registry holds bare pointers and owns nothing, so a registered group must outlive its entry.
struct definition_group_registry {
    int16 count;
    definition_group *groups[maximum_definition_groups];
};
definition_group_registry registry;

// No bounds are checked here; callers pass an index they have already tested or just assigned.
uint8 *definition_address(const definition_group *group, int32 index)
{
    return static_cast<uint8 *>(group->definitions) + int32(group->size) * index;
}

// A count of -1 means allocated but not valid, which differs from 0, a valid group with nothing
// loaded yet.
bool group_is_valid(const definition_group *group)
{
    return group->definitions && group->count != -1;
}

bool index_is_loaded(const definition_group *group, int32 index)
{
    return group_is_valid(group) && index >= 0 && index < group->count;
}

// A removed slot carries NONE as its tag, so it is answered here without a tag lookup.
const char *tag_name_or_unknown(tag group_tag, tag subgroup_tag)
{
    if (subgroup_tag == tag(NONE))
        return "<unknown>";
    return get_tag_name(find_tag(group_tag, subgroup_tag));
}

// A definition whose version was refused or whose postprocess failed keeps its
// slot, so that callers still get an index; its bytes become the group's default
// record rather than whatever half-converted data the tag gave.
void store_default_record(definition_group *group, int16 index)
{
    uint8 *definition = definition_address(group, index);
    if (group->default_record)
        std::memcpy(definition, group->default_record, size_t(group->size));
    else
        std::memset(definition, 0, size_t(group->size));
}

} // namespace

// Only the registrations are forgotten; the groups and their memory are left alone.
void clear_definition_groups() { registry.count = 0; }

// Each failed allocation is reported and ends the set-up at once, so a group is registered only
// after all four blocks exist.
void allocate_definitions(definition_group *group)
{
    group->marker = definition_group_marker;
    const int32 tag_bytes = int32(group->maximum_count) * int32(sizeof(tag));
    group->subgroup_tags = static_cast<tag *>(allocate_memory(uint32(tag_bytes)));
    if (!group->subgroup_tags) {
        report_error(error_out_of_memory, source_file, __LINE__,
                     "couldn't allocate %d bytes for subgroup_tags for %s definitions.", tag_bytes, group->name);
        return;
    }
    const int32 definition_bytes = int32(group->maximum_count) * group->size;
    group->definitions = allocate_memory(uint32(definition_bytes));
    if (!group->definitions) {
        report_error(error_out_of_memory, source_file, __LINE__,
                     "couldn't allocate %d bytes for definitions for %s definitions.", definition_bytes,
                     group->name);
        return;
    }
    const int32 flag_bytes = int32(group->maximum_count) * int32(sizeof(uint16));
    group->flags = static_cast<uint16 *>(allocate_memory(uint32(flag_bytes)));
    if (!group->flags) {
        report_error(error_out_of_memory, source_file, __LINE__,
                     "couldn't allocate %d bytes for definition flags for %s definitions.", flag_bytes,
                     group->name);
        return;
    }
    const int32 stack_bytes = definition_load_stack_size * int32(sizeof(tag));
    group->load_stack = static_cast<tag *>(allocate_memory(uint32(stack_bytes)));
    if (!group->load_stack) {
        report_error(error_out_of_memory, source_file, __LINE__,
                     "couldn't allocate %d bytes for stack for %s definitions.", stack_bytes, group->name);
        return;
    }
    // The group starts out invalid, and make_definitions_valid has to open it before anything can
    // be loaded.
    group->count = -1;
    group->load_stack_depth = 0;
    // When the registry is full, the group still works through its own pointer but cannot be found
    // by index or group tag.
    if (registry.count < maximum_definition_groups)
        registry.groups[registry.count++] = group;
}

void make_definitions_valid(definition_group *group)
{
    // A group that is already valid is left as it is, so a repeated call does not drop loaded
    // definitions.
    if (!group->definitions || group->count != -1)
        return;
    group->count = 0;
    group->load_stack_depth = 0;
    std::memset(group->flags, 0, sizeof(uint16) * size_t(group->maximum_count));
}

// Indices handed out earlier stop resolving, since index_is_loaded fails for an invalid group.
void invalidate_definitions(definition_group *group)
{
    if (group->definitions && group->count != -1)
        group->count = -1;
}

int16 find_definition(const definition_group *group, tag subgroup_tag)
{
    if (!group_is_valid(group))
        return NONE;
    // The search runs from the newest slot down, so of two slots with the same tag the later one
    // is found.
    for (int32 i = group->count - 1; i >= 0; --i)
        if (group->subgroup_tags[i] == subgroup_tag)
            return int16(i);
    return NONE;
}

// Reads a record into a new slot as raw bytes, neither swapped nor converted; get_definition does
// that afterwards. It does not look for an existing slot, so a caller that wants no duplicate must
// search first. The source name and the missing-tag kind let a caller have errors reported in its
// own terms.
int16 load_definition_data(definition_group *group, tag subgroup_tag, bool read_ahead, const char *source,
                           int16 missing_tag_kind)
{
    if (subgroup_tag == tag(NONE)) {
        report_error(error_data_corrupted, source, __LINE__,
                     "tried to read non-existant (i.e., NONE) %s definition", group->name);
        return NONE;
    }
    if (!group_is_valid(group))
        return NONE;

    const uint32 tag_identifier = find_tag(group->group_tag, subgroup_tag);
    if (tag_identifier == uint32(NONE)) {
        report_error(missing_tag_kind, source, __LINE__, "couldn't read header for %s definition '%s'.", group->name,
                     tag_to_string(subgroup_tag));
        return NONE;
    }
    const char *name = get_tag_name(tag_identifier);
    if (group->load_stack_depth >= definition_load_stack_size) {
        report_error(error_array_full, source, __LINE__, "%s definition stack overflow, couldn't load '%s'",
                     group->name, name);
        return NONE;
    }
    // The first definition-size bytes of the tag form the definition; a shorter tag
    // would have the read run on into whatever follows it.
    const int32 tag_size = get_tag_size(tag_identifier);
    if (tag_size < group->size) {
        report_error(error_data_corrupted, source, __LINE__,
                     "%s definition '%s' is too short (#%d bytes instead of #%d).", group->name, name, tag_size,
                     int32(group->size));
        return NONE;
    }

    // Reading goes through a temporary buffer, so a failed read leaves the table and its count
    // untouched.
    void *buffer = allocate_memory(uint32(group->size));
    // No return lies between this push and the pop at the end, so the depth stays balanced on the
    // failure paths too.
    group->load_stack[group->load_stack_depth++] = subgroup_tag;
    int16 index = NONE;
    if (!buffer) {
        report_error(error_out_of_memory, source, __LINE__, "couldn't allocate #%d bytes for new %s definition '%s'.",
                     int32(group->size), group->name, name);
    } else {
        std::memset(buffer, 0, size_t(group->size));
        const bool read = read_ahead ? tag_file_read_ahead(tag_identifier, 0, group->size, buffer)
                                     : tag_file_read(tag_identifier, 0, group->size, buffer);
        if (!read) {
            report_error(error_file_read, source, __LINE__, "couldn't read %s definition for '%s' (%s).", group->name,
                         name, tag_to_string(subgroup_tag));
        } else if (group->count < group->maximum_count) {
            // The slot is chosen only after the read has succeeded, and the count rises once the
            // record, tag and flags are in place.
            index = group->count;
            std::memcpy(definition_address(group, index), buffer, size_t(group->size));
            group->subgroup_tags[index] = subgroup_tag;
            // The slot may have belonged to a removed definition whose checked flag was set; left
            // standing, it would make get_definition skip the conversion of the new bytes.
            group->flags[index] = 0;
            ++group->count;
        } else {
            report_error(error_array_full, source, __LINE__, "there are no more free %s definitions for '%s'.",
                         group->name, name);
        }
        free_memory(buffer);
    }
    --group->load_stack_depth;
    return index;
}

// Returns NONE only for a NONE tag, an invalid group or a failed load. A refused version or a
// failed postprocess still gives a valid index, with the default record behind it, so an index
// alone does not prove that the tag's data was accepted.
int16 get_definition(definition_group *group, tag subgroup_tag)
{
    if (subgroup_tag == tag(NONE)) {
        report_error(error_data_corrupted, source_file, __LINE__,
                     "tried to read non-existant (i.e., NONE) %s definition", group->name);
        return NONE;
    }
    if (!group_is_valid(group))
        return NONE;

    int16 index = find_definition(group, subgroup_tag);
    if (index == NONE) {
        index = load_definition_data(group, subgroup_tag, true, source_file, error_file_open);
        if (index == NONE)
            return NONE;
    }
    // A finished record must not pass through here again, since a second byte swap would undo the
    // first.
    if (group->flags[index] & _definition_checked_flag)
        return index;

    const uint32 tag_identifier = find_tag(group->group_tag, group->subgroup_tags[index]);
    tag_info info;
    if (!get_tag_info(tag_identifier, &info)) {
        store_default_record(group, index);
        return index;
    }
    const char *name = info.name;
    void *definition = definition_address(group, index);
    const int32 stored_version = info.version;
    const int32 group_version = int32(group->version);
    // With a group at version 2, a stored 3 is refused here, a stored 1 goes to the convert
    // procedure and a stored 2 only has its bytes swapped.
    if (stored_version > group_version) {
        report_error(error_data_version, source_file, __LINE__, "%s definition for '%s' is too new (#%d>#%d).",
                     group->name, name, stored_version, group_version);
        store_default_record(group, index);
        return index;
    }
    if (stored_version < group_version) {
        void *stored_copy = allocate_memory(uint32(group->size));
        if (!stored_copy) {
            report_error(error_out_of_memory, source_file, __LINE__,
                         "couldn't allocate #%d bytes to convert '%s' definition '%s'.", int32(group->size),
                         group->name, name);
            store_default_record(group, index);
            return index;
        }
        // The convert procedure reads the old layout from this copy while it writes the new one
        // over the slot.
        std::memcpy(stored_copy, definition, size_t(group->size));
        // The byte swap below belongs to the equal-version branch alone, so convert receives the
        // bytes as stored and must itself leave a finished record. A group without a convert
        // procedure refuses older versions.
        const bool converted =
            group->convert && group->convert(group, tag_identifier, stored_version, stored_copy, definition);
        free_memory(stored_copy);
        if (!converted) {
            report_error(error_data_version, source_file, __LINE__, "%s definition for '%s' is too old (#%d<#%d).",
                         group->name, name, stored_version, group_version);
            store_default_record(group, index);
            return index;
        }
    } else if (group->byte_swap) {
        byte_swap_records(group->name, definition, group->size, 1, group->byte_swap);
    }

    // The flag is set before postprocessing, so a postprocess that asks for this same definition
    // gets its index back instead of starting over. It also stays set after a failure, so the
    // failure is reported once and not on each lookup.
    group->flags[index] |= _definition_checked_flag;
    if (group->postprocess && !group->postprocess(group, index, tag_identifier, definition)) {
        report_error(error_unknown, source_file, __LINE__, "%s definition postprocess failed on '%s'.", group->name,
                     name);
        store_default_record(group, index);
    }
    return index;
}

// The record is copied as it stands, so it must already be in this machine's order and hold at
// least the group's size in bytes. An existing slot with the same tag is not looked for.
int16 add_definition(definition_group *group, tag subgroup_tag, const void *record)
{
    if (!group_is_valid(group))
        return NONE;
    if (group->count >= group->maximum_count) {
        report_error(error_array_full, source_file, __LINE__, "there are no more free %s definitions for '%s'.",
                     group->name, tag_name_or_unknown(group->group_tag, subgroup_tag));
        return NONE;
    }
    const int16 index = group->count++;
    std::memcpy(definition_address(group, index), record, size_t(group->size));
    group->subgroup_tags[index] = subgroup_tag;
    return index;
}

// Only the last slot can be given back, because closing a gap would shift the indices others hold.
// With five loaded, removing index 4 leaves four and returns true; removing index 2 keeps the
// count at five, clears that slot's tag and returns false.
bool remove_definition(definition_group *group, int16 index)
{
    if (!index_is_loaded(group, index))
        return false;
    if (index == group->count - 1) {
        --group->count;
        return true;
    }
    group->subgroup_tags[index] = tag(NONE);
    return false;
}

tag get_definition_subgroup(const definition_group *group, int16 index)
{
    // An index past the loaded slots, or of a group without definitions, names no tag.
    return index_is_loaded(group, index) ? group->subgroup_tags[index] : tag(NONE);
}

uint32 get_definition_tag(const definition_group *group, int16 index)
{
    const tag subgroup_tag = get_definition_subgroup(group, index);
    return subgroup_tag == tag(NONE) ? uint32(NONE) : find_tag(group->group_tag, subgroup_tag);
}

const char *get_definition_name(const definition_group *group, int16 index)
{
    if (!index_is_loaded(group, index))
        return "<unknown>";
    return tag_name_or_unknown(group->group_tag, group->subgroup_tags[index]);
}

// The record keeps its slot and index, but the slot no longer answers to its old tag, so a later
// request for that tag can read it afresh into another slot.
void forget_definition_tag(definition_group *group, int16 index)
{
    if (index_is_loaded(group, index))
        group->subgroup_tags[index] = forgotten_definition_tag;
}

int16 count_definition_groups() { return registry.count; }

definition_group *get_definition_group(int16 index)
{
    return index >= 0 && index < registry.count ? registry.groups[index] : nullptr;
}

// If two registered groups share a group tag, the one registered first is returned.
definition_group *find_definition_group(tag group_tag)
{
    for (int16 i = 0; i < registry.count; ++i)
        if (registry.groups[i]->group_tag == group_tag)
            return registry.groups[i];
    return nullptr;
}

// Turns the neighbour directions into offsets within a grid stored row by row, so it has to run
// again whenever the row width changes. With 100 cells per row, {1, 1} gives 101, {1, -1} gives
// -99 and {0, -1} gives -100. The four diagonals come first, then the four sides, and the cell
// itself is last with 0.
void set_grid_neighbor_offsets(int16 cells_per_row)
{
    static const int8 directions[grid_neighbor_count][2] = {{1, 1},  {1, -1}, {-1, -1}, {-1, 1}, {0, 1},
                                                            {1, 0},  {0, -1}, {-1, 0},  {0, 0}};
    for (int i = 0; i < grid_neighbor_count; ++i)
        grid_neighbor_offsets[i] = int16(directions[i][0] + cells_per_row * directions[i][1]);
}

void encode_state_definition(state_encoder *encoder, const char *name, const definition_group *group, int32 index)
{
    // The range is tested before narrowing to 16 bits, as 65536 would otherwise become 0 and name
    // the first definition. The tag is encoded instead of the index because indices depend on the
    // order of loading.
    const tag subgroup = index < 0 || index > 32767 ? tag(NONE) : get_definition_subgroup(group, int16(index));
    encode_state_field(encoder, name, subgroup);
}

} // namespace vask
