// String lists and texts: every text the game shows, read once per map from 'stli',
// 'temp', 'ditl' and 'text' tags and split into numbered strings in place. The
// shell's start-up and map set-up drive the lifecycle; every module asks for strings.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "tag_files/definitions.h"

namespace vask {

// A "string list" record: the tag's bytes with a NUL appended, split in place.
struct string_list_definition {
    int16 count;
    char *text;
    char **strings;
};

// A "string" record: a whole text.
struct text_definition {
    int16 length;
    char *text;
};

// Start-up: allocates both groups.
void initialize_string_definitions();
// At each new map.
void initialize_string_definitions_for_new_map();
// When the map ends: frees every loaded text and invalidates both groups.
void dispose_string_definitions();

int16 load_string_list(tag subgroup_tag);
int16 load_template_string_list(tag subgroup_tag);
int16 load_dialog_string_list(tag subgroup_tag);
int16 load_text_string(tag subgroup_tag);
int16 load_string_definition(definition_group *group, tag tag_group, tag subgroup_tag, bool read_ahead);

const char *get_string_from_list(int16 list_index, int16 n);
int16 string_list_count(int16 list_index);
const char *get_text_string(int16 index, int16 *length);
void unload_string_list(int16 list_index);
void forget_string_list(int16 list_index);

definition_group *get_string_list_definitions();
definition_group *get_text_definitions();

// Splitting in place, as the loader does it: the number of strings, and when
// strings is given, their addresses. The dialog rule keeps empty strings and turns
// the escape "|r" into a line break.
int16 split_string_list(char *text, int32 size, char **strings);
int16 split_dialog_string_list(char *text, int32 size, char **strings);

// Whether the byte at a position starts a two-byte unit of text (a double-byte
// character or a '|' escape). The program registers the text layer's test when the
// fonts start; until then only the '|' escapes count.
bool string_escape_starts_at(const char *position);
struct string_list_hooks {
    hook<bool(const char *position)> text_unit_is_two_bytes{"text_unit_is_two_bytes", string_escape_starts_at};
};
string_list_hooks &get_string_list_hooks();

} // namespace vask
