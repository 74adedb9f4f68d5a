// The tag file format: byte-swap definitions of the stored records, the tag group
// table, the folder and base file names and the name rules. Used by every module
// of the tag database and by the writers of tags.
#include "tag_files/tag_file_format.h"

#include <cstring>

namespace vask {

// The codes walk the 64 bytes of a tag_header in order, and a plain number passes over that many
// bytes unswapped. The sum is 2 + 2 + 32 + 20 + 2 + 2 + 4 = 64, the skips being flags with type,
// the name, and install_class with owner_file. A change to the struct needs the same change here.
const byte_swap_code tag_header_byte_swap[] = {
    _bs_begin_group, 1, _bs_2byte, 2, 32, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_2byte, 2,
    _bs_4byte, _bs_end_group};

// The skip of 96 spans name (32) and text (64) together, so the total is 4 + 96 + 4 + 24 = 128
// bytes.
const byte_swap_code monolithic_file_header_byte_swap[] = {
    _bs_begin_group, 1, _bs_2byte, _bs_2byte, 96, _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_end_group};

const byte_swap_code tag_file_entry_point_byte_swap[] = {
    _bs_begin_group, 1, _bs_4byte, 8, _bs_4byte, 96, _bs_end_group};

namespace {

// Flags are sums of the _tag_group_ bits: 6 for recordings and saved games is own folder (2) plus
// numbered (4). The row count must equal number_of_tag_groups, since a row too few would leave a
// zeroed one with a null name.
const tag_group_definition tag_groups[number_of_tag_groups] = {
    {"ambient sounds", 0, four_cc("amso"), 1, 0},
    {"artifacts", 1, four_cc("arti"), 1, 0},
    {"collection references", 0, four_cc("core"), 1, 0},
    {"collections", 1, four_cc(".256"), 4, 2},
    {"dialog string lists", 0, four_cc("ditl"), 1, 3},
    {"dialogs", 0, four_cc("bina"), 1, 0},
    {"fonts", 0, four_cc("font"), 1, 3},
    {"geometries", 1, four_cc("geom"), 1, 1},
    {"interface", 0, four_cc("inte"), 1, 0},
    {"lightning", 1, four_cc("ligh"), 1, 0},
    {"local physics", 0, four_cc("phys"), 1, 0},
    {"local projectile groups", 0, four_cc("lpgr"), 1, 0},
    {"media types", 1, four_cc("medi"), 1, 0},
    {"mesh effect", 1, four_cc("meef"), 1, 0},
    {"mesh lighting", 0, four_cc("meli"), 1, 0},
    {"meshes", 1, four_cc("mesh"), 11, 0},
    {"models", 1, four_cc("mode"), 4, 0},
    {"model animations", 1, four_cc("anim"), 1, 0},
    {"monsters", 1, four_cc("mons"), 1, 0},
    {"objects", 1, four_cc("obje"), 1, 0},
    {"observer constants", 0, four_cc("obpc"), 1, 0},
    {"particle systems", 1, four_cc("part"), 1, 0},
    {"preferences", 2, four_cc("pref"), 1, 0},
    {"projectile groups", 1, four_cc("prgr"), 1, 0},
    {"projectiles", 1, four_cc("proj"), 1, 0},
    {"recordings", 6, four_cc("reco"), 3, 0},
    {"saved games", 6, four_cc("save"), 3, 0},
    {"scenery", 1, four_cc("scen"), 2, 0},
    {"sound lists", 0, four_cc("soli"), 1, 0},
    {"sounds", 0, four_cc("soun"), 1, 0},
    {"string lists", 0, four_cc("stli"), 1, 3},
    {"text", 0, four_cc("text"), 1, 0},
    {"templates", 0, four_cc("temp"), 1, 0},
    {"units", 1, four_cc("unit"), 1, 0},
    {"wind", 1, four_cc("wind"), 1, 0},
    {"connectors", 1, four_cc("conn"), 1, 0},
    {"preloaded data", 0, four_cc("prel"), 1, 0},
    {"formations", 0, four_cc("form"), 1, 0},
};

// Indexed by the _tag_folder_ constants, so the order is fixed. Entries 3 to 7 follow the install
// classes 0 to 4.
const char *const tag_folder_names[number_of_tag_folder_names] = {
    "local",
    "plugins",
    "tags",
    "small install",
    "medium install",
    "large install",
    "international small install",
    "international large install",
    "vask2",
};

tag_name_hooks name_hooks = {};

// Names are checked for every tag of every file loaded: one table lookup a byte.
struct forbidden_characters {
    bool table[256] = {};
    constexpr forbidden_characters()
    {
        // The cast to uint8, here and in the lookup, keeps bytes above 127 from becoming negative
        // indexes where char is signed.
        for (const char *p = "\\/|\"<>*?:"; *p; ++p)
            table[uint8(*p)] = true;
    }
};
constexpr forbidden_characters forbidden;

bool is_forbidden_in_name(char c) { return forbidden.table[uint8(c)]; }

} // namespace

const tag_group_definition *get_tag_group_definition(tag group_tag)
{
    for (const tag_group_definition &row : tag_groups)
        if (row.group_tag == group_tag)
            return &row;
    return nullptr;
}

// Steps through the table: null gives the first row, and the last row (index 37) gives null. The
// row must point into tag_groups itself, not at a copy, because its index comes from pointer
// subtraction.
const tag_group_definition *next_tag_group_definition(const tag_group_definition *row)
{
    if (!row)
        return &tag_groups[0];
    const ptrdiff_t index = row - tag_groups;
    return index + 1 < number_of_tag_groups ? &tag_groups[index + 1] : nullptr;
}

const char *get_tag_group_name(tag group_tag)
{
    const tag_group_definition *row = get_tag_group_definition(group_tag);
    return row ? row->name : "<invalid group>";
}

int16 get_tag_group_version(tag group_tag)
{
    const tag_group_definition *row = get_tag_group_definition(group_tag);
    return row ? row->version : int16(NONE);
}

int16 count_tag_groups() { return number_of_tag_groups; }

// The caller's array needs room for count_tag_groups() entries.
void get_tag_groups(tag *groups)
{
    for (int i = 0; i < number_of_tag_groups; ++i)
        groups[i] = tag_groups[i].group_tag;
}

const char *get_tag_folder_name(int16 index)
{
    return index >= 0 && index < number_of_tag_folder_names ? tag_folder_names[index] : "";
}

// Class 2, for example, becomes index 3 + 2 = 5, "large install". The class must lie in 0 to 4,
// because neighbouring indexes name other folders.
const char *get_base_file_name(int16 install_class)
{
    return get_tag_folder_name(int16(_tag_folder_first_base_file + install_class));
}

// The sections lie back to back, so each offset is the end of the one before. With 2 entry points
// and 10 tags, entry points start at 128 (224 bytes), tag headers at 352 (640 bytes) and data at
// 992, running to file_size.
void monolithic_section(const monolithic_file_header *header, int16 section, int32 *offset, int32 *size)
{
    const int32 entry_points_offset = int32(sizeof(monolithic_file_header));
    const int32 entry_points_size = int32(header->entry_point_count) * int32(sizeof(tag_file_entry_point));
    const int32 tag_headers_offset = entry_points_offset + entry_points_size;
    const int32 tag_headers_size = int32(header->tag_count) * int32(sizeof(tag_header));
    const int32 data_offset = tag_headers_offset + tag_headers_size;
    switch (section) {
    case _monolithic_header_section:
        *offset = 0;
        *size = entry_points_offset;
        break;
    case _monolithic_entry_point_section:
        *offset = entry_points_offset;
        *size = entry_points_size;
        break;
    case _monolithic_tag_header_section:
        *offset = tag_headers_offset;
        *size = tag_headers_size;
        break;
    default:
        *offset = data_offset;
        *size = header->file_size - data_offset;
        break;
    }
}

tag_name_hooks &get_tag_name_hooks() { return name_hooks; }

bool sanitize_tag_name(char *name)
{
    bool changed = false;
    int32 position = 0;
    while (name[position]) {
        // The next byte must exist before a pair is accepted; otherwise a lone first byte at the
        // end would carry the loop past the NUL.
        const bool two_bytes = name[position + 1] && name_hooks.double_byte_character(name + position);
        const int32 length = two_bytes ? 2 : 1;
        // A pair is kept whole or dropped whole: one starting at position 30 would end at 32, over
        // the limit of 31, so the name ends at 30.
        if (position + length > tag_name_length) {
            name[position] = 0;
            changed = true;
            break;
        }
        // Pairs are exempt because their second byte may have the value of a forbidden character.
        if (!two_bytes && is_forbidden_in_name(name[position])) {
            name[position] = '_';
            changed = true;
        }
        position += length;
    }
    int32 end = int32(std::strlen(name));
    // Trimming comes after the cut, which can expose a new trailing dot or space. A name made only
    // of these becomes empty.
    while (end > 0 && (name[end - 1] == '.' || name[end - 1] == ' '))
        name[--end] = 0;
    return changed;
}

} // namespace vask
