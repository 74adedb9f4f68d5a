// A level's large blocks come from memory kept from the last level (collections' data,
// bitmap headers and row tables, the mesh's block). Loading a level after other levels
// must give the world loading it first gave: its definitions byte for byte, its
// collections' bitmaps row for row, its canonical state at the set-up and after a few
// seconds of battle, whether a larger or a smaller level came before it or a damaged
// level was refused in between.
#include "film_fixture.h"

#include "cseries/crc.h"
#include "cseries/string_utilities.h"
#include "program/state_trace.h"
#include "tag_files/definitions.h"
#include "tag_files/string_definitions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

using namespace film_test;

namespace {

constexpr tag level_one = four_cc("01lv");
constexpr tag large_level = four_cc("bm4h");

struct level_fingerprint {
    uint32 definitions = 0;
    uint32 bitmaps = 0;
    int32 bitmap_count = 0;
    uint32 state_at_set_up = 0;
    uint32 state_after_battle = 0;
};

bool operator==(const level_fingerprint &a, const level_fingerprint &b)
{
    return a.definitions == b.definitions && a.bitmaps == b.bitmaps && a.bitmap_count == b.bitmap_count &&
           a.state_at_set_up == b.state_at_set_up && a.state_after_battle == b.state_after_battle;
}

// A failure names the parts that differ.
void PrintTo(const level_fingerprint &print, std::ostream *out)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "{definitions %08x, bitmaps %08x (%d), state at set-up %08x, after the battle %08x}",
                  print.definitions, print.bitmaps, int(print.bitmap_count), print.state_at_set_up,
                  print.state_after_battle);
    *out << text;
}

// The tables are built for the fingerprint and freed after it (state_crcs below
// builds and frees its own).
uint32 crc_of(uint32 crc, const void *bytes, size_t size) { return crc32_accumulate(int32(size), crc, bytes); }

// Every loaded definition of every group: its subgroup tag and its bytes; the string
// groups' records hold the addresses of their texts, so their texts stand for them.
// Texts are found by their tags and a list stays loaded once shown (the loading texts
// the menus showed before the level, say), so where a text sits in its group follows what
// was shown before: the text groups are taken in the order of their tags.
uint32 definitions_crc()
{
    uint32 crc = 0;
    for (int16 g = 0; g < count_definition_groups(); ++g) {
        definition_group *group = get_definition_group(g);
        const bool strings = group == get_string_list_definitions();
        const bool texts = group == get_text_definitions();
        crc = crc_of(crc, &group->count, sizeof group->count);
        std::vector<std::pair<tag, uint32>> found_by_tag;
        for (int16 i = 0; i < group->count; ++i) {
            const tag subgroup = get_definition_subgroup(group, i);
            const void *definition = get_definition_data(group, i);
            uint32 bytes = 0;
            if (definition && strings) {
                for (int16 n = 0; n < string_list_count(i); ++n)
                    if (const char *text = get_string_from_list(i, n))
                        bytes = crc_of(bytes, text, std::strlen(text) + 1);
            } else if (definition && texts) {
                int16 length = 0;
                if (const char *text = get_text_string(i, &length))
                    bytes = crc_of(bytes, text, size_t(length));
            } else if (definition) {
                bytes = crc_of(bytes, definition, size_t(group->size));
            }
            if (strings || texts) {
                found_by_tag.emplace_back(subgroup, bytes);
                continue;
            }
            crc = crc_of(crc, &subgroup, sizeof subgroup);
            crc = crc_of(crc, &bytes, sizeof bytes);
        }
        std::sort(found_by_tag.begin(), found_by_tag.end());
        for (const auto &[subgroup, bytes] : found_by_tag) {
            crc = crc_of(crc, &subgroup, sizeof subgroup);
            crc = crc_of(crc, &bytes, sizeof bytes);
        }
    }
    return crc;
}

// Every bitmap of every loaded collection: its header's fields and its rows as drawn.
uint32 bitmaps_crc(int32 *count)
{
    uint32 crc = 0;
    *count = 0;
    for (int16 c = 0; c < get_collection_definitions()->count; ++c) {
        for (int16 b = 0; b < get_collection_bitmap_count(c); ++b) {
            const bitmap_data *bitmap = get_collection_bitmap(c, b);
            if (!bitmap)
                continue;
            ++*count;
            const int32 fields[] = {bitmap->width, bitmap->height, bitmap->bytes_per_row, bitmap->flags,
                                    bitmap->pixel_format, int32(bitmap->data_size)};
            crc = crc_of(crc, fields, sizeof fields);
            const bool encoded = (bitmap->flags & _bitmap_run_length_encoded) != 0;
            const bool has_rows = (bitmap->flags & _bitmap_single_base_address) || bitmap->row_addresses;
            for (int16 y = 0; bitmap->base && has_rows && y < bitmap->height; ++y) {
                const uint8 *row = bitmap_pixel_address(bitmap, 0, y);
                const uint32 left = bitmap->data_size - uint32(row - bitmap->base);
                const int32 bytes = encoded ? run_length_row_size(bitmap, row, left)
                                            : int32(bitmap->width) << bitmap->pixel_shift;
                crc = crc_of(crc, row, size_t(bytes));
            }
        }
    }
    return crc;
}

struct level_memory : program_tables_folder {
    tag damaged_level = tag(NONE);

    // The level loaded from New Game's two armies, fingerprinted, its battle run for
    // three seconds, then disposed.
    level_fingerprint load(tag level)
    {
        level_fingerprint print;
        new_game_parameters parameters = two_army_parameters(_game_type_single_player, 0x5EED, level);
        *get_new_game_parameters() = parameters;
        EXPECT_TRUE(initialize_vask_for_new_map(&parameters)) << tag_to_string(level) << "\n" << logged();
        build_crc32_table();
        print.definitions = definitions_crc();
        print.bitmaps = bitmaps_crc(&print.bitmap_count);
        free_crc32_table();
        print.state_at_set_up = canonical_state_checksum();
        game_data_record &g = *get_game_data();
        bool ordered = false;
        while (g.game_time < 90) {
            if (!ordered && g.phase != _phase_pregame)
                ordered = send_units_at_enemy(team_units(0), team_units(1));
            g.speed_index = number_of_speeds - 1;
            update_world(1);
        }
        print.state_after_battle = canonical_state_checksum();
        dispose_current_map();
        return print;
    }

    // Level one's mesh under another name with a marker of no known type: its block is
    // read and then refused.
    tag write_damaged_level()
    {
        bytes mesh = tag_bytes(find_tag(mesh_group_tag, level_one));
        const uint32 data_offset = read_u32(mesh, 24), markers_offset = read_u32(mesh, 56);
        EXPECT_GT(read_u32(mesh, 52), 0u) << "level one has markers";
        write_u16(mesh, data_offset + markers_offset + 4, 99);
        const int16 version = get_tag_version(find_tag(mesh_group_tag, level_one));
        uint32 identifier = new_local_tag(mesh_group_tag, "damaged level", version);
        EXPECT_NE(identifier, uint32(NONE));
        EXPECT_TRUE(tag_file_write(&identifier, 0, int32(mesh.size()), mesh.data()));
        EXPECT_TRUE(finish_local_tag(identifier));
        return get_tag_subgroup(identifier);
    }

    void refuse_damaged_level()
    {
        new_game_parameters parameters = two_army_parameters(_game_type_single_player, 0x5EED, damaged_level);
        *get_new_game_parameters() = parameters;
        EXPECT_FALSE(initialize_vask_for_new_map(&parameters)) << logged();
        dispose_current_map();
        EXPECT_NE(logged().find("a marker has an unknown type"), std::string::npos);
    }
};

} // namespace

TEST_F(level_memory, ALevelLoadsTheSameAfterALargerOneASmallerOneAndADamagedOne)
{
    damaged_level = write_damaged_level();
    // The menus before the level have shown the loading texts, which stay loaded.
    ASSERT_TRUE(initialize_vask_for_new_map(nullptr)) << logged();
    ASSERT_NE(load_string_list(four_cc("in05")), NONE);
    const level_fingerprint first = load(level_one);
    const level_fingerprint large = load(large_level);
    EXPECT_GT(first.bitmap_count, 0);
    EXPECT_GT(large.bitmap_count, 0);
    EXPECT_NE(first.definitions, large.definitions);

    // The smaller level after the larger, the larger again after it.
    EXPECT_EQ(load(level_one), first) << "level one after the large level";
    EXPECT_EQ(load(large_level), large) << "the large level after level one";

    // A damaged level refused between two good ones.
    refuse_damaged_level();
    EXPECT_EQ(load(large_level), large) << "the large level after a refused level";
    refuse_damaged_level();
    EXPECT_EQ(load(level_one), first) << "level one after a refused level";
    EXPECT_EQ(load(level_one), first) << "level one after itself";
}
