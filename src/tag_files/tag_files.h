// The tag database: loading the base files, the patch chain, plug-ins and local
// tags into one pool of tag headers, deciding which tag of each group and subgroup
// is in effect, and reading tags' bytes. The shell loads it at start-up and whenever
// the player's data changes; every content module reads through find_tag and
// tag_file_read.
#pragma once

#include "cseries/cseries.h"
#include "cseries/files.h"
#include "cseries/hooks.h"
#include "cseries/slot_pool.h"
#include "tag_files/tag_file_format.h"

namespace vask {

constexpr int16 maximum_tag_headers = 10000;
constexpr int16 maximum_open_tag_files = 32;
constexpr int16 maximum_tag_file_plugins = 512;
constexpr int16 maximum_tag_file_entry_points = 512;
constexpr int32 tag_read_ahead_size = 16384;
constexpr int16 maximum_tags_of_group = 1024;

enum : int16 {
    _entry_point_priority_base = 0,
    _entry_point_priority_plugin = -1,
    _entry_point_priority_generated = 32767,
};

// The description of a tag; also a query, where an empty name and -1 in a field
// match anything and the version is a minimum.
struct tag_info {
    char name[32];
    int32 user_data;
    int16 version;
    int16 install_class;
    int16 type;
    int32 size;
    tag group_tag;
    tag subgroup_tag;
};
static_assert(sizeof(tag_info) == 56);

struct entry_point_info {
    int16 plugin_index;
    char description[64];
    tag mesh_subgroup_tag;
    int32 user_data;
    char name[32];
};
static_assert(sizeof(entry_point_info) == 108);

struct plugin_info {
    char name[96];
    uint32 game_data;
    uint32 is_patch;
    uint32 has_entry_points;
};
static_assert(sizeof(plugin_info) == 108);

// Once at start-up, before the first load; registers dispose_tag_files with atexit.
void initialize_tag_files();
// At start-up, on changes of game state and after an update: level -1 asks for the
// highest complete patch chain.
bool load_tag_files(const int16 *plugin_indices, int16 count, int16 patch_level);
// Closes every file of the database; the plug-in and entry point records stay.
void dispose_tag_files();
// Empties the plug-in and entry point records and forgets that the base files' and the
// local meshes' entry points were made, so that the next load makes them again. For a
// process that changes its data folder (a test's scratch folder over other files): the
// program itself makes them once, at its first load.
void forget_tag_plugins_and_entry_points();

uint32 find_tag(tag group_tag, tag subgroup_tag);
bool tag_file_read(uint32 tag_identifier, int32 offset, int32 count, void *buffer);
bool tag_file_read_ahead(uint32 tag_identifier, int32 offset, int32 count, void *buffer);

bool get_tag_info(uint32 tag_identifier, tag_info *info);
void clear_tag_query(tag_info *query);
int32 query_tags(const tag_info *query, uint32 *identifiers, int32 maximum);
bool tag_matches_query(const tag_header *header, const tag_info *query);
int16 get_tags_of_group(tag group_tag, uint32 *identifiers);
int16 count_tags_of_group(tag group_tag);
uint32 get_nth_tag_of_group(tag group_tag, int16 n);

const char *get_tag_name(uint32 tag_identifier);
tag get_tag_group(uint32 tag_identifier);
tag get_tag_subgroup(uint32 tag_identifier);
int32 get_tag_size(uint32 tag_identifier);
int32 get_tag_user_data(uint32 tag_identifier);
int16 get_tag_version(uint32 tag_identifier);
int16 get_tag_type(uint32 tag_identifier);
int16 get_tag_install_class(uint32 tag_identifier);
int32 get_tag_data_offset(uint32 tag_identifier);

int16 get_entry_points(entry_point_info *infos);
bool get_plugin_info(int16 index, plugin_info *info);
int16 get_all_plugin_info(plugin_info *infos);

int16 highest_patch_level();
int16 get_patch_level();
uint32 get_patch_checksum(int16 patch_number);
uint32 get_data_checksum();
// At every new map.
void compute_base_data_checksum();
bool cdrom_data_available();

// What the tag database reaches above itself, registered by the program at start-up.
struct tag_database_hooks {
    // The network game's version, from which the data checksum's seed is derived;
    // 0 until the networking registers it.
    hook<int16()> local_game_version{"local_game_version"};
};
tag_database_hooks &get_tag_database_hooks();

// ---- Shared by the tag database's own modules (local tags, plug-ins, the writer).

struct tag_file_record {
    uint16 salt;
    monolithic_file_header header;   // as read, in this machine's byte order
    file_spec spec;                  // kept open for reading
};

struct tag_file_plugin {
    uint16 salt;
    int16 patch_number;
    char name[32];
    char text[64];
    uint32 content_checksum;
    uint32 game_data;
    uint32 is_patch;
    uint32 has_entry_points;
    uint16 root_location;
};

struct tag_file_entry_record {
    uint16 salt;
    int16 plugin_index;
    int16 priority;
    uint32 generated;
    tag mesh_subgroup_tag;
    int32 user_data;
    char name[32];
    char description[64];
};

slot_pool *get_tag_header_pool();
slot_pool *get_tag_file_pool();
slot_pool *get_tag_plugin_pool();
slot_pool *get_tag_entry_point_pool();

// The used header at the identifier's index (the salt is not tested), or none.
tag_header *get_tag_header(uint32 tag_identifier);
// The same, but none for a header that is not in effect.
tag_header *get_tag_header_in_effect(uint32 tag_identifier);
// Takes a header record, copies the header into it (keeping the pool's salt) and
// decides the winner of its group and subgroup. NONE (reported) when the pool is full.
uint32 register_tag_header(const tag_header *header);
// Frees a header and decides the winner of its group and subgroup again.
void free_tag_header(uint32 tag_identifier);
void resolve_tag_override(tag group_tag, tag subgroup_tag);

tag_file_record *get_tag_file_record(int16 owner_index);

// Reads and checks a monolithic file's header (the file is closed afterwards).
bool read_monolithic_header(file_spec *spec, monolithic_file_header *header);
// Reads and checks every tag header of the file; when registering, opens a file
// record and registers them. Answers the owner index when registered, 0 when only
// checked, NONE when the file fails.
int16 read_monolithic_tag_headers(file_spec *spec, const monolithic_file_header *header, bool registering);
// Frees every header a loaded file owns, closes it and frees its record.
void unload_monolithic_file(int16 owner_index);
// Lists the patches of the chain up to the level, forms the data checksum and loads
// the patch files that are not loaded yet.
bool compute_data_checksum(int16 patch_level);
// The plug-in indices of the patches in use.
int16 get_patches_in_use(const int16 **indices);

} // namespace vask
