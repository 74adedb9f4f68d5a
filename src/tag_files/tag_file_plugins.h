// Plug-ins, patches and entry points: scanning the "plugins" folders, loading the
// patch chain and a network game's plug-in, the encoded plug-in list that network
// games exchange, and the maps the files offer. Called by the shell's main menu,
// the network game and the update client.
#pragma once

#include "cseries/cseries.h"
#include "cseries/files.h"
#include "cseries/hooks.h"
#include "tag_files/tag_files.h"

namespace vask {

constexpr int32 encoded_plugin_list_size = 512;
constexpr int16 maximum_encoded_plugins = 16;
// Room for one report line per listed plug-in ("%s - http://%s\r").
constexpr int32 missing_plugin_report_size = maximum_encoded_plugins * (31 + 63 + 12) + 1;

// When the main menu is first built, and after an update.
void reload_plugins();
bool load_plugin_files(const int16 *plugin_indices, int16 count);
int16 find_plugin_file(const char *name, uint32 content_checksum);
void load_plugin(int16 plugin_index);
void unload_plugin();
int16 get_network_plugin_index();
// When the database is disposed: the network plug-in's file is closed with every
// other, and its place may go to another file at the next load.
void forget_network_plugin();

// The list's length in bytes, or 0 when more than 16 plug-ins are given or the
// list would not fit in its 512 bytes.
int16 write_encoded_plugin_list(const int16 *plugin_indices, int16 count, void *buffer);
// report (missing_plugin_report_size bytes, or none) gets one line per missing plug-in.
bool read_encoded_plugin_list(int16 *plugin_indices, int16 *count, const void *data, int32 length, char *report);

bool read_monolithic_entry_points(file_spec *open_file, const monolithic_file_header *header, int16 plugin_index);
void add_entry_points(const tag_file_entry_point *records, int16 count, int16 plugin_index, bool generated);
// The caller frees the array (free_memory); none with a count of 0 when empty.
tag_file_entry_point *build_entry_points_for_tags(const uint32 *tag_identifiers, int32 count, int16 *entry_count);
bool get_mesh_entry_name(uint32 tag_identifier, char *text);
void build_base_entry_points();

// What the plug-ins and entry points reach above the tag database, registered by the
// program at start-up.
struct tag_plugin_hooks {
    // The terrain: the subgroup tag of a mesh's title string list, or NONE when its
    // header cannot be read; until registered maps are named by their tags' names.
    hook<tag(uint32 mesh_tag_identifier)> mesh_title_list{"mesh_title_list",
                                                         [](uint32) { return tag(NONE); }};
    // The progress dialog's driver (message, text, value); until registered scans show
    // no progress.
    hook<int32(int16 message, const char *text, int32 value)> tag_progress{"tag_progress"};
};
tag_plugin_hooks &get_tag_plugin_hooks();
int32 tag_progress(int16 message, const char *text, int32 value);

} // namespace vask
