// Preload lists: reading a map's 'prel' tag into the "preload" definition group at
// each new map, saving the list of the map's loaded definitions on request, and the
// machinery that would load them ahead in disk order. Called by the shell's map
// set-up and disposal. Main thread only.
#include "tag_files/preload_definitions.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/sorting.h"
#include "cseries/string_utilities.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

#include <cstring>

namespace vask {

// Turns a map's preload list from stored bytes into a record in memory and back. Loading takes the
// head through the definition group, checks it, then reads the entries into a separate block that
// the record owns until dispose_preload_list frees it. Saving walks the definition groups, sorts
// what it finds by position on disk and writes a new local tag of the same layout. Both directions
// share the two byte-swap tables and the entry limit, so a change to the layout must be made on
// both sides. The hooks must be registered before a list is saved or a definition preloaded.
const byte_swap_code stored_preload_head_byte_swap[] = {_bs_begin_group, 1, _bs_4byte, _bs_4byte, _bs_4byte, 20,
                                                        _bs_end_group};
const byte_swap_code preload_entry_byte_swap[] = {_bs_begin_group, 1, _bs_4byte, _bs_4byte, _bs_end_group};

namespace {

constexpr const char *source_file = "tag_files/preload_definitions";
// A record has the size of the stored head, so a head fits it unchanged. In memory the list
// pointer lies over the head's unused bytes, and the assertion keeps preload_data from outgrowing
// the record: with 8-byte pointers it takes 24 of the 32 bytes.
constexpr int16 preload_definition_size = 32;
static_assert(sizeof(preload_data) <= preload_definition_size);

definition_group preload_group = {
    "preload", preload_group_tag, 1, 1, preload_definition_size, nullptr, nullptr, nullptr, nullptr,
    stored_preload_head_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, -1, 0, nullptr};

preload_hooks hooks;

// The first two fields serve only as sort keys; the tag pair alone reaches the stored list.
struct saved_entry {
    int16 install_class;
    int32 data_offset;
    tag group_tag;
    tag subgroup_tag;
};

const tag interface_collections[] = {four_cc("isb6"), four_cc("isb8"), four_cc("isb1"),
                                     four_cc("icb6"), four_cc("icb8"), four_cc("icb1")};

// Both tags must match: a '.256' definition with another subgroup tag is still saved.
bool is_interface_collection(tag group_tag, tag subgroup_tag)
{
    if (group_tag != four_cc(".256"))
        return false;
    for (tag t : interface_collections)
        if (t == subgroup_tag)
            return true;
    return false;
}

// Orders by install class first and by offset within a class, so class 2 at offset 900 comes
// before class 3 at offset 100. The values are compared, not subtracted, as the difference of two
// 32-bit offsets could overflow.
int32 compare_saved_entries(const void *a, const void *b)
{
    const saved_entry *x = static_cast<const saved_entry *>(a);
    const saved_entry *y = static_cast<const saved_entry *>(b);
    if (x->install_class != y->install_class)
        return x->install_class < y->install_class ? -1 : 1;
    if (x->data_offset != y->data_offset)
        return x->data_offset < y->data_offset ? -1 : 1;
    return 0;
}

preload_data *loaded_record()
{
    return static_cast<preload_data *>(get_definition_data(&preload_group, 0));
}

// Flags are cleared only when the definition really goes. preload_definition only adds a bit to
// them, so an old bit would otherwise stay in the slot.
void drop_definition(int16 index)
{
    if (remove_definition(&preload_group, index))
        preload_group.flags[index] = 0;
}

// The head is trusted only when its list lies inside the tag and holds exactly
// count entries of 8 bytes, no more than a list can have.
bool preload_head_is_valid(const preload_data *head, int32 tag_size)
{
    if (head->count < 0 || head->count > maximum_preload_entries)
        return false;
    // The count is bounded before this product is formed, so it cannot overflow: at most 1024 * 8
    // = 8192.
    if (head->list_size != head->count * int32(sizeof(preload_entry)))
        return false;
    // A list starting before byte 32 would overlap the head.
    if (head->list_offset < preload_list_offset || head->list_offset > tag_size)
        return false;
    // The offset is already known to be at most tag_size, so the subtraction cannot go negative,
    // whereas adding offset and size could overflow. With a tag of 56 bytes, an offset of 32 and 3
    // entries, 24 <= 24 passes; a fourth entry would not.
    return head->list_size <= tag_size - head->list_offset;
}

} // namespace

preload_hooks &get_preload_hooks() { return hooks; }

void allocate_preload_definitions() { allocate_definitions(&preload_group); }

void load_preload_list(tag map_subgroup_tag)
{
    // Done before the tag is looked up, so a map without a 'prel' tag still has a valid, empty
    // group.
    make_definitions_valid(&preload_group);
    const uint32 tag_identifier = find_tag(preload_group_tag, map_subgroup_tag);
    if (tag_identifier == uint32(NONE))
        return;
    const int16 index = get_definition(&preload_group, map_subgroup_tag);
    preload_data *head = static_cast<preload_data *>(get_definition_data(&preload_group, index));
    if (!head)
        return;
    // The pointer's bytes came from the stored head's unused part and mean nothing as an address.
    // They are cleared before any path can leave the record with them.
    head->list = nullptr;
    if (!preload_head_is_valid(head, get_tag_size(tag_identifier))) {
        report_error(error_data_corrupted, source_file, __LINE__, "the preload data for map %s is damaged",
                     tag_to_string(map_subgroup_tag));
        drop_definition(index);
        return;
    }
    // An empty list still gets a block of one byte, so a null pointer here can only mean that the
    // allocation failed.
    preload_entry *list = static_cast<preload_entry *>(allocate_memory(uint32(max_of(head->list_size, 1))));
    if (!list) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for preloading data",
                     head->list_size);
        drop_definition(index);
        return;
    }
    if (head->list_size > 0 && !tag_file_read(tag_identifier, head->list_offset, head->list_size, list)) {
        report_error(error_file_read, source_file, __LINE__, "couldn't write read preload data for map %s",
                     tag_to_string(map_subgroup_tag));
        free_memory(list);
        drop_definition(index);
        return;
    }
    byte_swap_records("preload entry", list, sizeof(preload_entry), head->count, preload_entry_byte_swap);
    // The record takes the block only once it is read and swapped; until then each failure frees
    // it here and drops the record.
    head->list = list;
}

const preload_data *get_loaded_preload_data()
{
    // Covers both an empty group and one marked invalid by a count of -1.
    if (preload_group.count <= 0)
        return nullptr;
    return loaded_record();
}

void dispose_preload_list()
{
    // The list belongs to the record; it goes with the map.
    if (preload_group.count > 0) {
        // The list is a block of its own, so it must be freed while the record can still be
        // reached, before the group is invalidated.
        preload_data *record = loaded_record();
        if (record)
            free_memory_and_clear(&record->list);
    }
    invalidate_definitions(&preload_group);
}

void save_preload_data(tag map_subgroup_tag)
{
    if (!hooks.mesh_is_loaded())
        return;
    // Room for the largest list is taken at once, so the walk below never has to grow it.
    saved_entry *entries =
        static_cast<saved_entry *>(allocate_memory(maximum_preload_entries * uint32(sizeof(saved_entry))));
    if (!entries) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for preloading data to save",
                     maximum_preload_entries * int32(sizeof(saved_entry)));
        return;
    }
    int32 count = 0;
    // Both loops stop at 1024 entries, the most that preload_head_is_valid accepts on loading;
    // definitions found after that are left out. A group whose count is -1 adds nothing.
    for (int16 g = 0; g < count_definition_groups() && count < maximum_preload_entries; ++g) {
        const definition_group *group = get_definition_group(g);
        for (int16 i = 0; i < group->count && count < maximum_preload_entries; ++i) {
            const tag subgroup_tag = group->subgroup_tags[i];
            if (is_interface_collection(group->group_tag, subgroup_tag))
                continue;
            // A definition with no tag behind it has no install class or offset to sort by, so it
            // is passed over.
            const uint32 identifier = find_tag(group->group_tag, subgroup_tag);
            if (identifier == uint32(NONE))
                continue;
            entries[count++] = {get_tag_install_class(identifier), get_tag_data_offset(identifier), group->group_tag,
                                subgroup_tag};
        }
    }
    // Sorting comes before the copy below, which drops the keys.
    heap_sort(entries, count, sizeof(saved_entry), compare_saved_entries);

    const int32 list_size = count * int32(sizeof(preload_entry));
    preload_entry *list = static_cast<preload_entry *>(allocate_memory(uint32(max_of(list_size, 1))));
    if (!list) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for preloading data to save",
                     list_size);
        free_memory(entries);
        return;
    }
    for (int32 i = 0; i < count; ++i)
        list[i] = {entries[i].group_tag, entries[i].subgroup_tag};
    free_memory(entries);
    // Swapped in place: from here on the entries are in stored order and must not be read as tags.
    byte_swap_records("preload entry", list, sizeof(preload_entry), count, preload_entry_byte_swap);

    const char *map_name = tag_to_string(map_subgroup_tag);
    uint32 tag_identifier = new_local_tag(preload_group_tag, map_name, 1);
    if (tag_identifier != uint32(NONE)) {
        // The fields are set in machine order and then swapped together. Three entries give count
        // 3, offset 32 and size 24, which is what the loader checks for.
        stored_preload_head head = {};
        head.count = count;
        head.list_offset = preload_list_offset;
        head.list_size = list_size;
        byte_swap_records("preload head", &head, sizeof head, 1, stored_preload_head_byte_swap);
        bool written = false;
        if (!tag_file_write(&tag_identifier, 0, sizeof head, &head))
            report_error(error_file_write, source_file, __LINE__, "couldn't write header for preload data for map %s",
                         map_name);
        else if (list_size > 0 && !tag_file_write(&tag_identifier, preload_list_offset, list_size, list))
            report_error(error_file_write, source_file, __LINE__, "couldn't write preload data for map %s", map_name);
        else
            written = true;
        if (!written)
            abandon_local_tag(tag_identifier);
    }
    free_memory(list);
    // The bitmaps' part goes into the new list before it replaces the old one whole.
    hooks.write_bitmap_preload_data(map_subgroup_tag);
    if (tag_identifier != uint32(NONE))
        finish_local_tag(tag_identifier);
}

const preload_data *get_preload_list() { return nullptr; }

void apply_preload_list()
{
    const preload_data *list = get_preload_list();
    if (!list || !list->list)
        return;
    for (int32 i = 0; i < list->count; ++i) {
        definition_group *group = find_definition_group(list->list[i].group_tag);
        if (group)
            preload_definition(group, list->list[i].subgroup_tag);
    }
}

// A definition already loaded is answered by its index, with no second read of its tag.
int16 preload_definition_data(definition_group *group, tag subgroup_tag)
{
    const int16 loaded = find_definition(group, subgroup_tag);
    if (loaded != NONE)
        return loaded;
    return load_definition_data(group, subgroup_tag, true, source_file, error_file_read);
}

// Answers the definition's index, or NONE when it could not be loaded, in which case neither the
// hook nor the flag is touched. A definition that was loaded before still goes through both.
int16 preload_definition(definition_group *group, tag subgroup_tag)
{
    if (group->count == -1)
        make_definitions_valid(group);
    int16 index;
    // String groups need their own loader, because their records point to separately allocated
    // text that has to be terminated and, for lists, split. It is asked to read ahead.
    if (group == get_string_list_definitions())
        index = load_string_definition(group, four_cc("stli"), subgroup_tag, true);
    else if (group == get_text_definitions())
        index = load_string_definition(group, four_cc("text"), subgroup_tag, true);
    else
        index = preload_definition_data(group, subgroup_tag);
    if (index == NONE)
        return NONE;
    hooks.read_definition_data(group, index);
    group->flags[index] |= _definition_preloaded_flag;
    return index;
}

// Groups are ordered by tag value, and entries of one group by tag name rather than by subgroup
// tag.
int32 compare_preload_entries(const void *a, const void *b)
{
    const preload_entry *x = static_cast<const preload_entry *>(a);
    const preload_entry *y = static_cast<const preload_entry *>(b);
    if (x->group_tag != y->group_tag)
        return x->group_tag < y->group_tag ? -1 : 1;
    return std::strcmp(get_tag_name(find_tag(x->group_tag, x->subgroup_tag)),
                       get_tag_name(find_tag(y->group_tag, y->subgroup_tag)));
}

} // namespace vask
