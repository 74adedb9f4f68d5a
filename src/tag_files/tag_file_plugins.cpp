// Plug-ins, patches and entry points: the scan of the "plugins" folders into the
// plug-in pool, loading patch files and a network game's plug-in, the encoded
// plug-in list, and the entry point pool. Called by the tag database, the shell's
// main menu, the network game and the update client. Main thread only.
#include "tag_files/tag_file_plugins.h"

#include "cseries/byte_stream.h"
#include "cseries/byte_swapping.h"
#include "cseries/errors.h"
#include "cseries/find_files.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "tag_files/local_tags.h"

#include <cstdio>
#include <cstring>

namespace vask {

namespace {

constexpr const char *source_file = "tag_files/tag_file_plugins";
constexpr tag mesh_group = four_cc("mesh");
constexpr tag string_list_group = four_cc("stli");

// The one plug-in file opened through load_plugin. Both fields are NONE or both are set:
// file_index is what unload_plugin closes, and plugin_index is the pool record it came from.
struct network_plugin_state {
    int16 file_index;
    int16 plugin_index;
};
network_plugin_state network_plugin = {NONE, NONE};

tag_plugin_hooks plugin_hooks = {};

// Messages for tag_progress. reload_plugins opens once, sends a value and a draw for each file,
// and closes once.
enum : int16 {
    _progress_open_delayed = 2,
    _progress_close = 3,
    _progress_set_value = 5,
    _progress_draw = 7,
};

// Looks a record up by index alone. The result is null for a negative index, so callers may pass
// NONE and must test what they get.
tag_file_plugin *plugin_at(int16 index)
{
    if (index < 0)
        return nullptr;
    return static_cast<tag_file_plugin *>(get_slot(get_tag_plugin_pool(), make_slot_identifier(0, index)));
}

// The path is rebuilt from the record and not stored. The name was copied from the file's header
// during the scan, so the file on disk has to bear that same name to be found again.
void plugin_file_spec(const tag_file_plugin *plugin, file_spec *spec)
{
    file_spec_initialize(spec, int16(plugin->root_location));
    file_spec_append_folder(spec, get_tag_folder_name(_tag_folder_plugins));
    file_spec_set_name(spec, plugin->name);
}

void plugins_folder_spec(int16 location, file_spec *spec)
{
    file_spec_initialize(spec, location);
    file_spec_append_folder(spec, get_tag_folder_name(_tag_folder_plugins));
}

// Runs a whole search only to count, giving reload_plugins its total before the real scan. The
// search calls take no handle, so this one is finished before the next is started.
int16 count_folder_files(int16 location)
{
    file_spec folder, spec;
    plugins_folder_spec(location, &folder);
    find_files_start(0, &folder);
    int16 count = 0;
    while (find_files_next(&spec))
        ++count;
    return count;
}

void delete_entry_points_of_plugin(int16 plugin_index)
{
    slot_pool *pool = get_tag_entry_point_pool();
    // high_water bounds the slots in use, but slots below it may be free; hence the test for a
    // null entry.
    for (int16 i = 0; i < pool->high_water; ++i) {
        const uint32 identifier = slot_identifier_at(pool, i);
        const tag_file_entry_record *entry = static_cast<const tag_file_entry_record *>(get_slot(pool, identifier));
        if (entry && entry->plugin_index == plugin_index)
            delete_slot(pool, identifier);
    }
}

// The plug-in record of a file already known from an earlier scan, or none.
int16 find_plugin_record(const char *name, int16 location)
{
    const slot_pool *pool = get_tag_plugin_pool();
    for (int16 i = 0; i < pool->high_water; ++i) {
        const tag_file_plugin *plugin = plugin_at(i);
        // The location is cast as it was when stored; a negative int16 would otherwise never equal
        // the unsigned field. Because location is part of the match, the same plug-in in both
        // folders gets two records.
        if (plugin && plugin->root_location == uint16(location) && std::strcmp(plugin->name, name) == 0)
            return i;
    }
    return NONE;
}

// Describes one file in the plug-in pool without keeping it as a loaded file. Files with
// unreadable headers, other file types and a full pool are passed over silently, so one bad file
// doesn't stop the scan.
void scan_plugin_file(file_spec *spec, int16 location)
{
    monolithic_file_header header;
    if (!read_monolithic_header(spec, &header))
        return;
    if (header.file_type != _tag_file_plugin && header.file_type != _tag_file_patch)
        return;
    if (read_monolithic_tag_headers(spec, &header, false) == NONE)
        return;

    // A rescan keeps one record per file: an unchanged file is left as it is, a
    // changed one is described afresh under its old index.
    int16 index = find_plugin_record(header.name, location);
    if (index != NONE) {
        if (plugin_at(index)->content_checksum == header.content_checksum)
            return;
        // The old maps go first, since read_monolithic_entry_points adds the new ones under the
        // same index and would leave both sets in the pool.
        delete_entry_points_of_plugin(index);
    } else {
        const uint32 identifier = new_slot(get_tag_plugin_pool());
        if (identifier == uint32(NONE))
            return;
        index = slot_identifier_index(identifier);
    }
    // The record is filled before the entry points are read, because add_entry_points takes
    // is_patch and patch_number from it to set their priority.
    tag_file_plugin *plugin = plugin_at(index);
    plugin->patch_number = header.patch_number;
    std::memcpy(plugin->name, header.name, sizeof plugin->name);
    std::memcpy(plugin->text, header.text, sizeof plugin->text);
    plugin->content_checksum = header.content_checksum;
    plugin->game_data = header.game_data_flag & 1;
    plugin->is_patch = header.file_type == _tag_file_patch;
    plugin->has_entry_points = header.entry_point_count > 0;
    plugin->root_location = uint16(location);

    bool read = file_open(spec, file_open_read) && read_monolithic_entry_points(spec, &header, index);
    file_close(spec);
    // Entry points are added only after a successful read, so a failure here leaves none pointing
    // at the deleted record.
    if (!read)
        delete_slot(get_tag_plugin_pool(), make_slot_identifier(0, index));
}

// Unlike the scan, this passes true when reading the tag headers and keeps the result as the index
// of the open file. When the file header can't be read, *file_index is left untouched, so the
// caller must set it beforehand.
bool load_one_plugin_file(const tag_file_plugin *plugin, int16 *file_index)
{
    file_spec spec;
    plugin_file_spec(plugin, &spec);
    monolithic_file_header header;
    if (!read_monolithic_header(&spec, &header))
        return false;
    const int16 owner = read_monolithic_tag_headers(&spec, &header, true);
    if (file_index)
        *file_index = owner;
    return owner != NONE;
}

// Copies at most size - 1 characters and always ends the text: a 32-byte field holds 31. strncpy
// also fills the rest with zeros. size must be at least 1.
void copy_bounded(char *destination, const char *source, size_t size)
{
    std::strncpy(destination, source, size - 1);
    destination[size - 1] = 0;
}

} // namespace

tag_plugin_hooks &get_tag_plugin_hooks() { return plugin_hooks; }

int32 tag_progress(int16 message, const char *text, int32 value)
{
    return plugin_hooks.tag_progress(message, text, value);
}

// Counts the files of both folders, then scans the user folder before the data folder. With no
// files at all it returns before the progress display is opened.
void reload_plugins()
{
    const int16 user_files = count_folder_files(file_location_user);
    const int16 data_files = count_folder_files(file_location_data);
    const int32 total = int32(user_files) + data_files;
    if (total == 0)
        return;

    tag_progress(_progress_open_delayed, nullptr, 0);
    int32 scanned = 0;
    static const int16 locations[] = {file_location_user, file_location_data};
    for (int16 location : locations) {
        file_spec folder, spec;
        plugins_folder_spec(location, &folder);
        find_files_start(0, &folder);
        while (find_files_next(&spec)) {
            // The value runs up to 32: with 8 files the first sends 4 and the last 32. total can't
            // be 0 here because of the early return.
            tag_progress(_progress_set_value, nullptr, (scanned + 1) * 32 / total);
            tag_progress(_progress_draw, nullptr, 0);
            ++scanned;
            scan_plugin_file(&spec, location);
        }
        // Done after each folder, so the second pass already takes in the patches found in both.
        compute_data_checksum(highest_patch_level());
    }
    tag_progress(_progress_close, nullptr, 0);
}

// Tries each file even after a failure, so false means that at least one is not loaded, not that
// none is. A count of 0 gives true.
bool load_plugin_files(const int16 *plugin_indices, int16 count)
{
    bool all = true;
    for (int16 i = 0; i < count; ++i) {
        const tag_file_plugin *plugin = plugin_at(plugin_indices[i]);
        if (!plugin || !load_one_plugin_file(plugin, nullptr))
            all = false;
    }
    return all;
}

// Searches the open files, not the plug-in pool. Both checksum and name must match, the name
// without regard to case.
int16 find_plugin_file(const char *name, uint32 content_checksum)
{
    const slot_pool *pool = get_tag_file_pool();
    for (int16 i = 0; i < pool->high_water; ++i) {
        const tag_file_record *file = get_tag_file_record(i);
        if (file && file->header.content_checksum == content_checksum && strcasecmp(file->header.name, name) == 0)
            return i;
    }
    return NONE;
}

int16 get_network_plugin_index() { return network_plugin.plugin_index; }

// Clears the state without closing anything. Calling unload_plugin later with a stale index could
// close whichever file has since taken that place.
void forget_network_plugin() { network_plugin = {NONE, NONE}; }

// Makes the given plug-in the network game's, replacing any earlier one. An unknown index returns
// first and leaves the earlier plug-in loaded.
void load_plugin(int16 plugin_index)
{
    const tag_file_plugin *plugin = plugin_at(plugin_index);
    if (!plugin)
        return;
    if (network_plugin.file_index != NONE)
        unload_plugin();
    // A file already open by another route is used as it is and not recorded, so unload_plugin
    // won't close a file that this function didn't open.
    if (find_plugin_file(plugin->name, plugin->content_checksum) != NONE)
        return;
    int16 file_index = NONE;
    if (load_one_plugin_file(plugin, &file_index)) {
        network_plugin.file_index = file_index;
        network_plugin.plugin_index = plugin_index;
    }
}

void unload_plugin()
{
    if (network_plugin.file_index != NONE)
        unload_monolithic_file(network_plugin.file_index);
    network_plugin.file_index = NONE;
    network_plugin.plugin_index = NONE;
}

// The layout is a big-endian int16 count, then for each plug-in a big-endian checksum, its name
// and its text. 16 plug-ins with full names and texts would need over 1500 bytes, so the 512 can
// run out well below the count limit.
int16 write_encoded_plugin_list(const int16 *plugin_indices, int16 count, void *buffer)
{
    if (count < 0 || count > maximum_encoded_plugins)
        return 0;
    byte_stream stream;
    start_byte_stream_writer(&stream, buffer, encoded_plugin_list_size);
    uint8 count_bytes[2];
    write_big_endian<int16>(count_bytes, count);
    bool written = stream_write_records(&stream, count_bytes, 1, 2, nullptr);
    for (int16 i = 0; i < count && written; ++i) {
        const tag_file_plugin *plugin = plugin_at(plugin_indices[i]);
        if (!plugin)
            return 0;
        const uint32 checksum = plugin->content_checksum;
        uint8 checksum_bytes[4];
        write_big_endian<uint32>(checksum_bytes, checksum);
        written = stream_write_records(&stream, checksum_bytes, 1, 4, nullptr) &&
                  stream_write_string(&stream, plugin->name, 31) && stream_write_string(&stream, plugin->text, 63);
    }
    // A list that does not fit would tell the other machines of a game that needs
    // fewer plug-ins than it does; it is refused whole.
    return written ? stream.position : int16(0);
}

// Turns the list back into indexes of this machine's plug-in pool. plugin_indices needs room for
// maximum_encoded_plugins entries. On false, the plug-ins that were found are still in the array
// and *count; a malformed list gives false with a count of 0.
bool read_encoded_plugin_list(int16 *plugin_indices, int16 *count, const void *data, int32 length, char *report)
{
    if (report)
        report[0] = 0;
    *count = 0;
    if (length < 0 || length > encoded_plugin_list_size)
        return false;
    byte_stream stream;
    start_byte_stream_reader(&stream, data, int16(length));
    const uint8 *count_bytes = static_cast<const uint8 *>(stream_read_records(&stream, 1, 2, nullptr));
    if (!count_bytes)
        return false;
    const int16 listed = read_big_endian<int16>(count_bytes);
    if (listed < 0 || listed > maximum_encoded_plugins)
        return false;

    bool all_present = true;
    for (int16 i = 0; i < listed; ++i) {
        const uint8 *checksum_bytes = static_cast<const uint8 *>(stream_read_records(&stream, 1, 4, nullptr));
        // Each read depends on the one before, so a text that isn't null proves the checksum and
        // name were read too. An entry cut short counts as missing.
        const char *name = checksum_bytes ? stream_read_string(&stream, 31) : nullptr;
        const char *text = name ? stream_read_string(&stream, 63) : nullptr;
        int16 found = NONE;
        if (text) {
            const uint32 checksum = read_big_endian<uint32>(checksum_bytes);
            const slot_pool *pool = get_tag_plugin_pool();
            for (int16 j = 0; j < pool->high_water && found == NONE; ++j) {
                const tag_file_plugin *plugin = plugin_at(j);
                // Matched by content and name only, since the folder may differ between machines.
                // The first match wins when both folders hold the plug-in.
                if (plugin && plugin->content_checksum == checksum && strcasecmp(plugin->name, name) == 0)
                    found = j;
            }
        }
        if (found != NONE) {
            plugin_indices[(*count)++] = found;
            continue;
        }
        all_present = false;
        if (report) {
            // One line per listed entry at most: the report's size bounds it.
            const size_t used = std::strlen(report);
            // A line takes at most 31 + 3 + 7 + 63 + 1 = 105 characters, so 16 lines make 1680,
            // within the 1697 bytes of the report. The size passed shrinks by what is already
            // used.
            std::snprintf(report + used, size_t(missing_plugin_report_size) - used, "%s - http://%s\r",
                          name ? name : "<unknown>", text ? text : "<unknown>");
        }
    }
    return all_present;
}

// Needs an open file and a checked header, whose counts give the offset and size. No entry points
// counts as success. The buffer is freed here because add_entry_points copies what it keeps.
bool read_monolithic_entry_points(file_spec *open_file, const monolithic_file_header *header, int16 plugin_index)
{
    const int16 count = header->entry_point_count;
    if (count <= 0)
        return true;
    int32 offset, size;
    monolithic_section(header, _monolithic_entry_point_section, &offset, &size);
    tag_file_entry_point *records = static_cast<tag_file_entry_point *>(allocate_memory(uint32(size)));
    if (!records)
        return false;
    if (!file_read_from_position(open_file, offset, size, records)) {
        char path[maximum_path_length + 1];
        file_spec_get_path(open_file, file_part_whole, path);
        report_error(error_data_corrupted, source_file, __LINE__,
                     "couldn't read entry points from the monolithic file '%s'", path);
        free_memory(records);
        return false;
    }
    // The swap must come before add_entry_points, which reads the tags and user_data as native
    // values.
    byte_swap_records("entry point", records, sizeof(tag_file_entry_point), count, tag_file_entry_point_byte_swap);
    add_entry_points(records, count, plugin_index, false);
    free_memory(records);
    return true;
}

void add_entry_points(const tag_file_entry_point *records, int16 count, int16 plugin_index, bool generated)
{
    slot_pool *pool = get_tag_entry_point_pool();
    const tag_file_plugin *plugin = plugin_at(plugin_index);
    // Generated entries take their own priority whatever the plug-in; a patch uses its patch
    // number, another plug-in the fixed plug-in value, and entries without a plug-in the base
    // value.
    int16 priority = _entry_point_priority_base;
    if (generated)
        priority = _entry_point_priority_generated;
    else if (plugin)
        priority = plugin->is_patch ? plugin->patch_number : int16(_entry_point_priority_plugin);

    for (int16 i = 0; i < count; ++i) {
        const uint32 identifier = new_slot(pool);
        tag_file_entry_record *entry = static_cast<tag_file_entry_record *>(get_slot(pool, identifier));
        // When no slot is left the remaining maps are dropped, while those already added stay.
        if (!entry)
            return;
        entry->plugin_index = plugin_index;
        entry->priority = priority;
        entry->generated = generated ? 1 : 0;
        entry->mesh_subgroup_tag = records[i].mesh_subgroup_tag;
        entry->user_data = records[i].user_data;
        copy_bounded(entry->name, records[i].name, sizeof entry->name);
        copy_bounded(entry->description, records[i].description, sizeof entry->description);
    }
}

// Builds records in the stored layout from the mesh tags among the identifiers; others are
// skipped. The array grows by one record at a time, and *entry_count is the number filled so far.
tag_file_entry_point *build_entry_points_for_tags(const uint32 *tag_identifiers, int32 count, int16 *entry_count)
{
    tag_file_entry_point *records = nullptr;
    *entry_count = 0;
    for (int32 i = 0; i < count; ++i) {
        const tag_header *header = get_tag_header_in_effect(tag_identifiers[i]);
        if (!header || header->group_tag != mesh_group)
            continue;
        const uint32 bytes = uint32(*entry_count + 1) * sizeof(tag_file_entry_point);
        tag_file_entry_point *grown = static_cast<tag_file_entry_point *>(reallocate_memory(records, bytes));
        // A failed reallocation leaves the old block allocated, so it is freed here and the caller
        // gets nothing, not a partial list.
        if (!grown) {
            free_memory(records);
            *entry_count = 0;
            return nullptr;
        }
        records = grown;
        tag_file_entry_point &record = records[*entry_count];
        // Grown memory has undefined contents; clearing it sets the unused fields and the ends of
        // the texts to zero.
        std::memset(&record, 0, sizeof record);
        record.mesh_subgroup_tag = header->subgroup_tag;
        record.user_data = header->user_data;
        std::memcpy(record.name, header->name, sizeof record.name);
        get_mesh_entry_name(tag_identifiers[i], record.description);
        ++*entry_count;
    }
    return records;
}

// text must hold 64 bytes. The tag's own name is written first, so each later step that fails can
// return true with a usable name in place. Only a tag that isn't a mesh in effect gives false,
// with text untouched.
bool get_mesh_entry_name(uint32 tag_identifier, char *text)
{
    const tag_header *header = get_tag_header_in_effect(tag_identifier);
    if (!header || header->group_tag != mesh_group)
        return false;
    copy_bounded(text, header->name, 64);

    const tag title_list = plugin_hooks.mesh_title_list(tag_identifier);
    if (title_list == tag(NONE))
        return true;
    const uint32 list_identifier = find_tag(string_list_group, title_list);
    const int32 size = get_tag_size(list_identifier);
    if (size < 0)
        return true;
    char title[64] = {};
    // Reading stops at 63 bytes to leave room for the NUL: a list of 200 bytes ends at title[63].
    const int32 bytes = min_of<int32>(size, 63);
    if (!tag_file_read(list_identifier, 0, bytes, title))
        return true;
    title[bytes] = 0;
    // Only the first line is the title: "Desert\rNight" becomes "Desert".
    title[std::strcspn(title, "\r\n")] = 0;
    std::memcpy(text, title, sizeof title);
    return true;
}

// Offers the maps found as local mesh tags, marked as generated and tied to no plug-in. Nothing
// here looks for earlier entries, so a second call would add the same maps again.
void build_base_entry_points()
{
    tag_info query;
    clear_tag_query(&query);
    query.group_tag = mesh_group;
    query.type = _tag_file_local;
    uint32 identifiers[maximum_tags_of_group];
    const int32 count = query_tags(&query, identifiers, maximum_tags_of_group);
    int16 entry_count = 0;
    tag_file_entry_point *records = build_entry_points_for_tags(identifiers, count, &entry_count);
    if (records) {
        add_entry_points(records, entry_count, NONE, true);
        free_memory(records);
    }
}

} // namespace vask
