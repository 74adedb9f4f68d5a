// The stored layouts of tag files: the tag header, the monolithic file header and
// its entry points, the tag group table, the name rules and the folder names. Every
// reader and writer of tag files uses these definitions; records are big-endian
// on disk and converted with the byte-swap definitions below.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/hooks.h"

namespace vask {

constexpr uint32 tag_header_signature = four_cc("vsk2");
constexpr uint32 monolithic_file_signature = four_cc("dng2");
constexpr int tag_name_length = 31;       // characters, without the NUL
constexpr int16 maximum_monolithic_tags = 9999;
constexpr int32 maximum_monolithic_tag_size = 12582912;
constexpr int32 local_tag_data_offset = 64;

enum tag_file_type : int8 {
    _tag_file_local = 0,
    _tag_file_plugin = 1,
    _tag_file_patch = 2,
    _tag_file_base = 3,
    _tag_file_cache = 4,
};

enum : uint8 {
    _tag_not_in_effect_flag = 1 << 0,
};

// The head of every local tag file and one per tag in a monolithic file.
struct tag_header {
    uint16 identifier_salt;
    uint8 flags;
    int8 type;
    char name[32];
    tag group_tag;
    tag subgroup_tag;
    int32 data_offset;
    int32 data_size;
    int32 user_data;
    int16 version;
    int8 install_class;
    int8 owner_file;     // in memory: the open monolithic file holding the tag, -1 local
    uint32 signature;
};
static_assert(sizeof(tag_header) == 64);
extern const byte_swap_code tag_header_byte_swap[];

// The 128 bytes at the start of a monolithic file.
struct monolithic_file_header {
    int16 file_type;
    int16 patch_number;
    char name[32];
    char text[64];
    int16 entry_point_count;
    int16 tag_count;
    uint32 content_checksum;
    uint32 game_data_flag;
    int32 file_size;
    uint32 header_crc;
    uint32 reserved;
    uint32 signature;
};
static_assert(sizeof(monolithic_file_header) == 128);
extern const byte_swap_code monolithic_file_header_byte_swap[];

// One map that a monolithic file offers to the player.
struct tag_file_entry_point {
    tag mesh_subgroup_tag;
    uint32 unused[2];
    int32 user_data;
    char name[32];
    char description[64];
};
static_assert(sizeof(tag_file_entry_point) == 112);
extern const byte_swap_code tag_file_entry_point_byte_swap[];

// Install classes: which base file a tag belongs to.
enum : int8 {
    _install_small = 0,
    _install_medium = 1,
    _install_large = 2,
    _install_international_small = 3,
    _install_international_large = 4,
    number_of_install_classes = 5,
};

enum : uint32 {
    _tag_group_game_data_flag = 1 << 0,   // a file holding such tags has its game-data flag set
    _tag_group_own_folder_flag = 1 << 1,  // kept in its own per-user folder, never in monolithic files
    _tag_group_numbered_flag = 1 << 2,    // colliding subgroup tags of local tags are renumbered
};

struct tag_group_definition {
    const char *name;
    uint32 flags;
    tag group_tag;
    int16 version;
    int8 install_class;
};

constexpr int number_of_tag_groups = 38;

const tag_group_definition *get_tag_group_definition(tag group_tag);
const tag_group_definition *next_tag_group_definition(const tag_group_definition *row);
const char *get_tag_group_name(tag group_tag);
int16 get_tag_group_version(tag group_tag);
int16 count_tag_groups();
void get_tag_groups(tag *groups);

enum : int16 {
    _tag_folder_local = 0,
    _tag_folder_plugins = 1,
    _tag_folder_tags = 2,
    _tag_folder_first_base_file = 3,   // then one per install class
    _tag_folder_vask2 = 8,
    number_of_tag_folder_names = 9,
};
const char *get_tag_folder_name(int16 index);
const char *get_base_file_name(int16 install_class);

enum : int16 {
    _monolithic_header_section = 0,
    _monolithic_entry_point_section = 1,
    _monolithic_tag_header_section = 2,
    _monolithic_tag_data_section = 3,
};
// Offset and size of a section as the header describes it (the header must have
// been checked by its reader first).
void monolithic_section(const monolithic_file_header *header, int16 section, int32 *offset, int32 *size);

// The name rules: true when a character was replaced or the name was cut.
bool sanitize_tag_name(char *name);

// What the name rules take from the text layer, registered by the program when the
// fonts start: whether the byte at a position starts a double-byte character of the
// language's character set (until then every character is one byte).
struct tag_name_hooks {
    hook<bool(const char *position)> double_byte_character{"double_byte_character"};
};
tag_name_hooks &get_tag_name_hooks();

} // namespace vask
