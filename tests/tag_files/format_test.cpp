/*
 * Pins down the stored layout of tag files and the rules for their names. Records go through a
 * helper that swaps them to stored order and back with their byte-swap codes, after which the test
 * compares them byte for byte with the original. The remaining tests check section offsets worked
 * out from a file header, the cleaning of tag names, and lookups in the group and folder tables.
 * The double-byte test changes a global hook and has to put it back for the tests that follow.
 */
#include "cseries/data.h"
#include "tag_files/preload_definitions.h"
#include "tag_files/tag_file_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vask;

namespace {

// Writes a record as stored (big-endian), checks the stored bytes of its first
// field and reads it back.
template <typename Record> Record round_trip(const Record &record, const byte_swap_code *definition, uint8 first_byte)
{
    Record stored = record;
    byte_swap_records("test", &stored, sizeof stored, 1, definition);
    // A swap that did nothing would survive the round trip too; this catches it for records that
    // begin with a number. A salt of 0x8123 must start with 0x81, not 0x23.
    EXPECT_EQ(reinterpret_cast<const uint8 *>(&stored)[0], first_byte);
    // The codes must cover the whole struct, so a field added without a code fails here.
    EXPECT_EQ(byte_swap_definition_size(definition), int32(sizeof(Record)));
    Record read = stored;
    // The same call serves both directions, as swapping twice restores the original.
    byte_swap_records("test", &read, sizeof read, 1, definition);
    return read;
}

} // namespace

TEST(TagFileFormat, EveryStoredRecordRoundTripsThroughItsByteOrder)
{
    // Zeroed first, because memcmp below also compares the unused bytes after the end of the name.
    tag_header header{};
    header.identifier_salt = 0x8123;
    std::strcpy(header.name, "alpha");
    header.group_tag = four_cc("stli");
    header.subgroup_tag = four_cc("in05");
    header.data_offset = 1000;
    header.data_size = 77;
    header.user_data = -5;
    header.version = 3;
    header.install_class = 4;
    header.owner_file = -1;
    header.signature = tag_header_signature;
    const tag_header h = round_trip(header, tag_header_byte_swap, 0x81);
    EXPECT_EQ(std::memcmp(&h, &header, sizeof h), 0);

    monolithic_file_header file{};
    file.file_type = 3;
    file.patch_number = 2;
    std::strcpy(file.text, "text");
    file.entry_point_count = 2;
    file.tag_count = 9999;
    file.content_checksum = 0xDEADBEEF;
    file.file_size = 123456;
    file.header_crc = 0x01020304;
    file.signature = monolithic_file_signature;
    // A file_type of 3 is stored with its high byte first, hence the leading 0.
    const monolithic_file_header f = round_trip(file, monolithic_file_header_byte_swap, 0);
    EXPECT_EQ(std::memcmp(&f, &file, sizeof f), 0);

    tag_file_entry_point entry{};
    entry.mesh_subgroup_tag = four_cc("mesh");
    entry.user_data = 42;
    std::strcpy(entry.name, "m");
    std::strcpy(entry.description, "Map");
    const tag_file_entry_point e = round_trip(entry, tag_file_entry_point_byte_swap, 'm');
    EXPECT_EQ(std::memcmp(&e, &entry, sizeof e), 0);

    stored_data_array array{};
    std::strcpy(array.name, "monster");
    array.maximum_count = 400;
    array.size = 192;
    array.next_salt = 0x8001;
    const stored_data_array a = round_trip(array, stored_data_array_byte_swap, 'm');
    EXPECT_EQ(std::memcmp(&a, &array, sizeof a), 0);

    stored_preload_head head{};
    head.count = 3;
    head.list_offset = 32;
    head.list_size = 24;
    const stored_preload_head p = round_trip(head, stored_preload_head_byte_swap, 0);
    EXPECT_EQ(std::memcmp(&p, &head, sizeof p), 0);
    const preload_entry pair = {four_cc("unit"), four_cc("abcd")};
    const preload_entry q = round_trip(pair, preload_entry_byte_swap, 'u');
    EXPECT_EQ(std::memcmp(&q, &pair, sizeof q), 0);
}

TEST(TagFileFormat, SectionsFollowEachOtherWithoutGaps)
{
    monolithic_file_header header{};
    header.entry_point_count = 2;
    header.tag_count = 3;
    header.file_size = 1000;
    int32 offset, size;
    // Entry points start at 128 and take 2 * 112 = 224 bytes, so the tag headers start at 352 and
    // take 3 * 64 = 192.
    monolithic_section(&header, _monolithic_tag_header_section, &offset, &size);
    EXPECT_EQ(offset, 352);
    EXPECT_EQ(size, 192);
    // The data section has no stored size of its own here: it runs from 544 to the end of the
    // file, 1000 - 544 = 456.
    monolithic_section(&header, _monolithic_tag_data_section, &offset, &size);
    EXPECT_EQ(offset, 544);
    EXPECT_EQ(size, 456);
    monolithic_section(&header, _monolithic_entry_point_section, &offset, &size);
    EXPECT_EQ(offset, 128);
    EXPECT_EQ(size, 224);
}

TEST(TagFileFormat, NameRules)
{
    struct name_case {
        const char *name;
        const char *result;
        bool changed;
    };
    // The flag reports replaced characters or a cut to 31 bytes. Dropping trailing dots and spaces
    // shortens the name but does not count as a change.
    const name_case cases[] = {
        {"what: why?", "what_ why_", true},
        {"a/b\\c|d\"e<f>g*h", "a_b_c_d_e_f_g_h", true},
        {"trailing. . ..", "trailing", false},
        {"0123456789012345678901234567890123456789", "0123456789012345678901234567890", true},
        {"plain name", "plain name", false},
        {"", "", false},
    };
    for (const name_case &c : cases) {
        // Names are cleaned in place, so each literal is copied to a writable buffer, large enough
        // for the 40-digit case.
        char name[64];
        std::strcpy(name, c.name);
        EXPECT_EQ(sanitize_tag_name(name), c.changed) << c.name;
        EXPECT_STREQ(name, c.result) << c.name;
    }
}

TEST(TagFileFormat, ADoubleByteCharacterIsNeverSplitOrReplaced)
{
    // Treats 0x81 to 0x9F as the first byte of a pair. The uint8 casts matter where char is
    // signed, since such bytes would compare as negative.
    get_tag_name_hooks().double_byte_character.set([](const char *p) { return uint8(p[0]) >= 0x81 && uint8(p[0]) <= 0x9F; });
    char name[64];
    // 30 single bytes and a two-byte character: the character does not end within 31 bytes.
    std::string text(30, 'a');
    // The total is 32 bytes. Cutting at 31 would leave half a character, so the whole pair goes
    // and 30 remain.
    text += "\x82:";
    std::strcpy(name, text.c_str());
    EXPECT_TRUE(sanitize_tag_name(name));
    EXPECT_EQ(std::string(name), std::string(30, 'a'));
    // A ':' as the second byte of a double-byte character stays.
    std::strcpy(name, "x\x82:y");
    EXPECT_FALSE(sanitize_tag_name(name));
    EXPECT_STREQ(name, "x\x82:y");
    // The hooks are shared by the whole process; left in place, this one would affect later name
    // tests.
    get_tag_name_hooks() = tag_name_hooks{};
}

TEST(TagFileFormat, GroupTableAndFolderNames)
{
    EXPECT_EQ(count_tag_groups(), 38);
    EXPECT_STREQ(get_tag_group_name(four_cc("mesh")), "meshes");
    // An unknown group yields a placeholder name and version -1, so callers need not test for null
    // here.
    EXPECT_STREQ(get_tag_group_name(four_cc("zzzz")), "<invalid group>");
    EXPECT_EQ(get_tag_group_version(four_cc("reco")), 3);
    EXPECT_EQ(get_tag_group_version(four_cc("zzzz")), -1);
    EXPECT_EQ(get_tag_group_definition(four_cc("save"))->flags, 6u);
    int rows = 0;
    // Null both starts the walk and ends it.
    for (const tag_group_definition *row = next_tag_group_definition(nullptr); row; row = next_tag_group_definition(row))
        ++rows;
    EXPECT_EQ(rows, 38);
    tag groups[38];
    // The function is given no length, so the array must have room for every group, 38 at present.
    get_tag_groups(groups);
    EXPECT_EQ(groups[37], four_cc("form"));
    EXPECT_STREQ(get_tag_folder_name(0), "local");
    EXPECT_STREQ(get_tag_folder_name(8), "vask2");
    EXPECT_STREQ(get_base_file_name(3), "international small install");
}
