// String lists and texts: loading 'stli', 'temp', 'ditl' and 'text' tags into the
// "string list" and "string" definition groups, splitting them in place, and the
// lookups every module makes. Main thread only.
#include "tag_files/string_definitions.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "tag_files/tag_files.h"

#include <cstring>

namespace vask {

namespace {

// Loads text tags whole, terminates them and keeps them as records whose pointers lead into that
// one block. load_string_definition does this for all four tag groups: a text is kept as it is,
// while a list is split in two passes, one to count and one to fill a table of pointers. The
// groups must be allocated and made valid before anything is loaded. Records own their blocks,
// which are freed by unloading a list or disposing of everything, so a string from a lookup lasts
// no longer than its record.
constexpr const char *source_file = "tag_files/string_definitions";
constexpr tag string_list_tag_group = four_cc("stli");
constexpr tag template_tag_group = four_cc("temp");
constexpr tag dialog_string_tag_group = four_cc("ditl");
constexpr tag text_tag_group = four_cc("text");

definition_group string_list_group = {
    "string list", four_cc("stli"), 1, 128, int16(sizeof(string_list_definition)), nullptr, nullptr, nullptr,
    nullptr, nullptr, definition_group_marker, nullptr, nullptr, nullptr, -1, 0, nullptr};

definition_group text_group = {
    "string", four_cc("text"), 1, 32, int16(sizeof(text_definition)), nullptr, nullptr, nullptr,
    nullptr, nullptr, definition_group_marker, nullptr, nullptr, nullptr, -1, 0, nullptr};

string_list_hooks hooks = {};

bool is_line_end(char c) { return c == 13 || c == 10 || c == 0; }

bool starts_escape(const char *p)
{
    // The test of p[1] is needed because strchr also finds the terminating zero: without it a '|'
    // at the very end of a text would count as an escape.
    return p[0] == '|' && p[1] && std::strchr("bcilprsBCILPRS", p[1]) != nullptr;
}

// A line end is never taken as the second byte of a unit, so a stray first byte before it cannot
// swallow the line break or the final zero. The caller must make sure that p[1] can be read.
int32 unit_length(const char *p)
{
    if (is_line_end(p[1]))
        return 1;
    return hooks.text_unit_is_two_bytes(p) ? 2 : 1;
}

string_list_definition *string_list_at(int16 index)
{
    return static_cast<string_list_definition *>(get_definition_data(&string_list_group, index));
}

// The table's pointers lead into the text, so the two are freed together.
void free_string_list_record(string_list_definition *record)
{
    free_memory_and_clear(&record->text);
    free_memory_and_clear(&record->strings);
}

} // namespace

string_list_hooks &get_string_list_hooks() { return hooks; }

bool string_escape_starts_at(const char *position) { return starts_escape(position); }

definition_group *get_string_list_definitions() { return &string_list_group; }
definition_group *get_text_definitions() { return &text_group; }

void initialize_string_definitions()
{
    allocate_definitions(&string_list_group);
    allocate_definitions(&text_group);
}

// load_string_definition refuses a group whose count is -1, so this has to come before a map's
// first load.
void initialize_string_definitions_for_new_map()
{
    make_definitions_valid(&string_list_group);
    make_definitions_valid(&text_group);
}

void dispose_string_definitions()
{
    // The groups know nothing of the blocks their records own, so these are freed before the
    // invalidation. A count of -1 runs neither loop.
    if (string_list_group.definitions) {
        for (int16 i = 0; i < string_list_group.count; ++i) {
            string_list_definition *record = static_cast<string_list_definition *>(
                static_cast<void *>(static_cast<uint8 *>(string_list_group.definitions) + i * string_list_group.size));
            free_string_list_record(record);
        }
    }
    if (text_group.definitions) {
        for (int16 i = 0; i < text_group.count; ++i) {
            text_definition *record = static_cast<text_definition *>(
                static_cast<void *>(static_cast<uint8 *>(text_group.definitions) + i * text_group.size));
            free_memory_and_clear(&record->text);
        }
    }
    invalidate_definitions(&string_list_group);
    invalidate_definitions(&text_group);
}

// Blank lines give no string: "One", two CR LF pairs and "Two" give 2 strings, at offsets 0 and 7.
// With no table given it only counts.
int16 split_string_list(char *text, int32 size, char **strings)
{
    int16 count = 0;
    bool at_start = true;
    for (int32 i = 0; i < size; ++i) {
        if (is_line_end(text[i])) {
            // Written in the counting pass too. That does no harm to the filling pass, since a
            // zero is itself a line end here.
            text[i] = 0;
            at_start = true;
        } else if (at_start) {
            // Strings past the count's limit are left out, in the counting pass and
            // the filling pass alike: the table holds exactly the counted strings.
            if (count == INT16_MAX)
                break;
            if (strings)
                strings[count] = text + i;
            ++count;
            at_start = false;
        }
    }
    return count;
}

// Unlike split_string_list this keeps blank lines, so a string's number follows its line: "Yes",
// CR, CR, "No" gives 3 strings, the second empty. CR and LF each end a line, and an empty text
// gives one empty string.
int16 split_dialog_string_list(char *text, int32 size, char **strings)
{
    int16 count = 0;
    int32 start = 0;
    int32 i = 0;
    // Runs up to and including text[size], which must hold the zero that load_string_definition
    // puts there: it closes the last line.
    while (i <= size && count < INT16_MAX) {
        const char c = text[i];
        if (is_line_end(c)) {
            // Nothing is written while counting: a zero ends the whole list here, so a line end
            // cleared in the first pass would stop the second at the first string.
            if (strings) {
                strings[count] = text + start;
                text[i] = 0;
            }
            ++count;
            if (c == 0)
                break;
            start = ++i;
            continue;
        }
        // Steps by whole units, so that the second byte of a two-byte character is not taken for a
        // '|'.
        const int32 length = unit_length(text + i);
        // "|r" becomes CR LF inside the string. It fills the same two bytes, and the step passes
        // over both, so they do not split the line and both passes count alike.
        if (length == 2 && strings && text[i] == '|' && text[i + 1] == 'r') {
            text[i] = 13;
            text[i + 1] = 10;
        }
        i += length;
    }
    return count;
}

// Answers the index of the record, or NONE on failure, with whatever was allocated freed again.
// The group is searched by subgroup tag alone, so a list already loaded from a 'temp' tag also
// answers for an 'stli' tag of the same subgroup.
int16 load_string_definition(definition_group *group, tag tag_group, tag subgroup_tag, bool read_ahead)
{
    if (subgroup_tag == tag(NONE) || group->count == -1)
        return NONE;
    const int16 loaded = find_definition(group, subgroup_tag);
    if (loaded != NONE)
        return loaded;

    const uint32 tag_identifier = find_tag(tag_group, subgroup_tag);
    if (tag_identifier == uint32(NONE)) {
        // A missing 'ditl' tag is not reported; the caller just gets NONE.
        if (tag_group != dialog_string_tag_group)
            report_error(error_file_read, source_file, __LINE__, "couldn't read tag header for string '%s'.",
                         tag_to_string(subgroup_tag));
        return NONE;
    }
    const int32 size = get_tag_size(tag_identifier);
    // One byte more than the tag holds, for the terminating zero. A negative size takes the same
    // way out as a failed allocation.
    const int32 bytes = size + 1;
    char *text = size >= 0 ? static_cast<char *>(allocate_memory(uint32(bytes))) : nullptr;
    if (!text) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for string", bytes);
        return NONE;
    }
    const bool read = read_ahead ? tag_file_read_ahead(tag_identifier, 0, size, text)
                                 : tag_file_read(tag_identifier, 0, size, text);
    if (!read) {
        report_error(error_file_read, source_file, __LINE__, "couldn't read string data for %s.",
                     get_tag_name(tag_identifier));
        free_memory(text);
        return NONE;
    }
    text[size] = 0;

    int16 index;
    if (tag_group == text_tag_group) {
        // The length stops at the first zero byte and is held to 16 bits: a text of 40000
        // characters is told as 32767, though the text itself is kept whole.
        const text_definition record = {int16(min_of<int32>(int32(std::strlen(text)), INT16_MAX)), text};
        index = add_definition(group, subgroup_tag, &record);
        // The record owns the text only once it has been added.
        if (index == NONE)
            free_memory(text);
        return index;
    }

    const bool dialog = tag_group == dialog_string_tag_group;
    const int16 count = dialog ? split_dialog_string_list(text, size, nullptr) : split_string_list(text, size, nullptr);
    // At least one slot is allocated, even for a list without strings.
    const int32 table_bytes = int32(max_of<int16>(count, 1)) * int32(sizeof(char *));
    char **strings = static_cast<char **>(allocate_memory(uint32(table_bytes)));
    if (!strings) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for index_table",
                     table_bytes);
        free_memory(text);
        return NONE;
    }
    if (dialog)
        split_dialog_string_list(text, size, strings);
    else
        split_string_list(text, size, strings);
    const string_list_definition record = {count, text, strings};
    index = add_definition(group, subgroup_tag, &record);
    if (index == NONE) {
        free_memory(text);
        free_memory(strings);
    }
    return index;
}

int16 load_string_list(tag subgroup_tag)
{
    return load_string_definition(&string_list_group, string_list_tag_group, subgroup_tag, false);
}

int16 load_template_string_list(tag subgroup_tag)
{
    return load_string_definition(&string_list_group, template_tag_group, subgroup_tag, false);
}

// Template and dialog lists share the string list group, so their indexes work with the same
// lookups and unloading.
int16 load_dialog_string_list(tag subgroup_tag)
{
    return load_string_definition(&string_list_group, dialog_string_tag_group, subgroup_tag, false);
}

int16 load_text_string(tag subgroup_tag)
{
    return load_string_definition(&text_group, text_tag_group, subgroup_tag, false);
}

// A missing list or a number out of range gives "", never null. The pointer leads into the list's
// own text, so it must not be freed or kept after the list is unloaded.
const char *get_string_from_list(int16 list_index, int16 n)
{
    if (list_index == NONE || n < 0)
        return "";
    const string_list_definition *record = string_list_at(list_index);
    if (!record || n >= record->count)
        return "";
    return record->strings[n];
}

int16 string_list_count(int16 list_index)
{
    if (list_index == NONE)
        return 0;
    const string_list_definition *record = string_list_at(list_index);
    return record ? record->count : int16(0);
}

// The length is optional, and is 0 when there is no record.
const char *get_text_string(int16 index, int16 *length)
{
    const text_definition *record = static_cast<const text_definition *>(get_definition_data(&text_group, index));
    if (length)
        *length = record ? record->length : int16(0);
    return record ? record->text : "";
}

void unload_string_list(int16 list_index)
{
    if (list_index == NONE)
        return;
    string_list_definition *record = string_list_at(list_index);
    if (!record)
        return;
    // The blocks go only if the definition was really removed; otherwise the record stays and
    // still needs them.
    if (remove_definition(&string_list_group, list_index))
        free_string_list_record(record);
}

// Frees nothing itself, unlike unload_string_list: the text and table are left alone here.
void forget_string_list(int16 list_index)
{
    if (list_index != NONE)
        forget_definition_tag(&string_list_group, list_index);
}

} // namespace vask
