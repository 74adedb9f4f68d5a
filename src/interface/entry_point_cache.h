// The entry-point cache and the map controls: every map the tag files offer, with the
// flags of its mesh header, cached once per run by the main menu; the map lists
// ('lstm') filled from it by kind; map names by tag; and the map picture ('map_').
// The level chooser, the network game parameters and the online service's dialogs use
// them.
#pragma once

#include "bitmap_dialogs/list_control.h"
#include "cseries/hooks.h"

namespace vask {

constexpr tag map_list_control_type = four_cc("lstm");
constexpr tag map_picture_control_type = four_cc("map_");

enum entry_point_flags : uint32 {
    _entry_point_multiplayer_kinds = 0xFFFF,
    _entry_point_single_player = 0x10000,
    _entry_point_listed = 0x100000,   // listed without the shortcut key
    _entry_point_hidden = 0x800000,   // never listed
};

constexpr int32 entry_point_name_size = 128;

// One cached entry point, also the row of a map list.
struct entry_point_cache_entry {
    tag entry_tag;   // the mesh tag
    uint32 flags;    // of the mesh header
    int16 plugin_index;   // NONE: the base files
    int16 map_number;     // the number at the start of the description, 0 when none
    char name[entry_point_name_size];
};
static_assert(sizeof(entry_point_cache_entry) == 140);

// The game key that lifts the map lists' listing rule when the caller allows it.
constexpr int16 map_list_shortcut_key = 57;

// What the cache reaches above the game interface, registered from the top; until
// then the build shows no progress.
struct entry_point_cache_hooks {
    // The progress dialog's driver (message, text, value).
    hook<int32(int16 message, const char *text, int32 value)> progress{"progress"};
};
entry_point_cache_hooks &get_entry_point_cache_hooks();

// Once, when the main menu is first built: answers false when memory is lacking.
bool build_entry_point_cache();
// Registered with atexit by the build; also for tests.
void dispose_entry_point_cache();
// After the tag database was loaded again: the cache holds tags and plug-in indices,
// which stay true across a reload, so it is kept.
void forget_entry_point_cache();
bool entry_point_cache_initialized();
int16 entry_point_cache_count();
// The cached entry (valid or not), none past the end.
const entry_point_cache_entry *get_entry_point_cache_entry(int16 index, bool *valid);

// The tag file holding that entry point, or NONE.
int16 find_entry_point_file_index(tag map_tag);
// The name of the entry point of that tag, asked of the tag files afresh.
bool get_entry_point_name(tag map_tag, char *text, int32 size);
// The decimal number at the start of a description (0 when none), saturated.
int16 parse_map_number(const char *description, int32 size);

// The map lists.
dialog_message_result map_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
int16 fill_entry_point_list(dialog *d, int16 item, uint32 wanted_flags, tag selected, bool shortcut);
// Whether a cached entry is listed (the filling rule, for a reached test given).
bool entry_point_is_listed(const entry_point_cache_entry *entry, uint32 wanted_flags, tag selected, bool shortcut,
                           bool reached);
tag map_list_get_selected_tag(dialog *d, int16 item);
int32 map_list_get_selected_flags(dialog *d, int16 item);
int16 map_list_get_selected_file_index(dialog *d, int16 item);
int16 map_list_get_row_file_index(dialog *d, int16 item, int16 row);
bool map_list_get_selected_name(dialog *d, int16 item, char *text);
bool map_list_get_row_name(dialog *d, int16 item, int16 row, char *text);
int32 compare_map_list_rows(const void *a, int16 size_a, const void *b, int16 size_b);
void map_list_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                       const void *data, int16 size, int16 font, int16 row_flags);
// The colour of a listed entry's name by its map number; false for the palette's.
bool map_number_color(int16 map_number, rgb_color *color);

// The map picture.
dialog_message_result map_picture_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
void set_map_picture(dialog *d, int16 item, tag mesh_tag);
// The map's own picture: the collection its mesh header names, loaded (the caller
// unloads it), whose sequence map_picture_sequence shows the map; NONE when it names
// none or the collection does not load.
constexpr int16 map_picture_sequence = 1;
int16 load_map_picture(tag mesh_tag);

} // namespace vask
