/*
 * These tests write small plug-in and patch files to disk, rescan them, and check what the plug-in
 * list, tag lookups, encoded list and entry points then report. Content passes from a local tag
 * into a monolithic file, and the local tag is deleted, so later lookups have to be answered from
 * the files. A rescan has to come before a plug-in can be found by name, and the index found that
 * way is what loading and encoding take. The rescan alone opens no plug-in's tags; a load does
 * that.
 */
#include "tag_files/tag_file_plugins.h"
#include "tag_test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace vask;
using namespace vask_test;

namespace {

class Plugins : public TagFolder {
protected:
    // A plug-in or patch file in the data folder's "plugins" holding one text tag.
    void make_plugin_file(const char *file_name, int16 type, int16 patch, const char *tag_name, const char *bytes,
                          const char *text = "example.org/plugins")
    {
        // The local tag serves only as the source of the file's content. Left in place, it could
        // answer the lookups meant to reach the plug-in. A failed ASSERT here leaves this helper
        // but not the calling test.
        const uint32 t = local_tag(four_cc("text"), tag_name, bytes_of(bytes));
        ASSERT_TRUE(write_monolithic(file_location_data, "plugins", file_name, type, patch, {t}, text));
        delete_local_tag(t);
    }
    // Fills a list of every known plug-in and returns the matching position, which the tests use
    // as the plug-in's index. Patches are listed too, so "patch 2" can be looked up in the same
    // way.
    int16 plugin_named(const char *name)
    {
        plugin_info infos[maximum_tag_file_plugins];
        const int16 count = get_all_plugin_info(infos);
        for (int16 i = 0; i < count; ++i)
            if (std::strcmp(infos[i].name, name) == 0)
                return i;
        return NONE;
    }
};

} // namespace

TEST_F(Plugins, ARescanAddsEachFileOnce)
{
    make_plugin_file("extra maps", _tag_file_plugin, 0, "extra", "more");
    reload_plugins();
    reload_plugins();
    plugin_info infos[4];
    // The second rescan met a file that was already listed, so a count of 2 here would mean that
    // it was added again.
    ASSERT_EQ(get_all_plugin_info(infos), 1);
    EXPECT_STREQ(infos[0].name, "extra maps");
    EXPECT_EQ(infos[0].is_patch, 0u);
    EXPECT_FALSE(get_plugin_info(1, &infos[1]));
}

TEST_F(Plugins, ANetworkPluginIsReplacedByTheNextOne)
{
    make_plugin_file("plugin a", _tag_file_plugin, 0, "shared", "from a");
    make_plugin_file("plugin b", _tag_file_plugin, 0, "shared", "from b");
    reload_plugins();
    // The files name the tag "shared", while lookups go by its first four characters, "shar".
    EXPECT_EQ(find_tag(four_cc("text"), four_cc("shar")), uint32(NONE));   // plug-ins wait for a game
    load_plugin(plugin_named("plugin a"));
    EXPECT_EQ(tag_bytes(find_tag(four_cc("text"), four_cc("shar"))), "from a");
    load_plugin(plugin_named("plugin b"));
    EXPECT_EQ(tag_bytes(find_tag(four_cc("text"), four_cc("shar"))), "from b");
    // No base file is loaded in this test, so the single used entry is plug-in b's and shows that
    // the switch released plug-in a's.
    EXPECT_EQ(get_tag_file_pool()->used, 1);
    unload_plugin();
    EXPECT_EQ(find_tag(four_cc("text"), four_cc("shar")), uint32(NONE));
    EXPECT_EQ(get_network_plugin_index(), NONE);
}

TEST_F(Plugins, AReloadOfTheDatabaseLetsGoOfTheNetworkPlugin)
{
    make_plugin_file("plugin a", _tag_file_plugin, 0, "shared", "from a");
    make_plugin_file("plugin b", _tag_file_plugin, 0, "other", "from b");
    reload_plugins();
    load_plugin(plugin_named("plugin a"));
    ASSERT_EQ(tag_bytes(find_tag(four_cc("text"), four_cc("shar"))), "from a");

    // The reload closes every file; plug-in b, loaded with it, takes the place the
    // network plug-in's file had.
    const int16 b = plugin_named("plugin b");
    ASSERT_TRUE(load_tag_files(&b, 1, 1));
    EXPECT_EQ(find_tag(four_cc("text"), four_cc("shar")), uint32(NONE));
    EXPECT_EQ(get_network_plugin_index(), NONE);
    // With no network plug-in left, this must do nothing. If a stale reference had survived the
    // reload, it would close plug-in b, and the next lookup would fail.
    unload_plugin();
    EXPECT_EQ(tag_bytes(find_tag(four_cc("text"), four_cc("othe"))), "from b");
}

TEST_F(Plugins, TheEncodedListNamesPluginsByChecksumAndName)
{
    make_plugin_file("plugin a", _tag_file_plugin, 0, "first", "a");
    make_plugin_file("plugin b", _tag_file_plugin, 0, "second", "bb");
    reload_plugins();
    const int16 both[2] = {plugin_named("plugin a"), plugin_named("plugin b")};
    uint8 list[encoded_plugin_list_size];
    const int16 length = write_encoded_plugin_list(both, 2, list);
    ASSERT_GT(length, 0);
    int16 read[maximum_encoded_plugins];
    int16 count = 0;
    char report[missing_plugin_report_size];
    EXPECT_TRUE(read_encoded_plugin_list(read, &count, list, length, report));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(read[0], both[0]);
    EXPECT_EQ(read[1], both[1]);
    EXPECT_STREQ(report, "");

    // The checksum of the second entry differs: it is missing.
    uint8 changed[encoded_plugin_list_size];
    std::memcpy(changed, list, size_t(length));
    // The list starts with a two-byte count. Each entry is a four-byte checksum, then the name and
    // the text, both null-terminated. The first entry therefore ends at 2 + 4 + 8 + 1 + 19 + 1 =
    // 35, and byte 35 is the first of the second checksum.
    const size_t second_entry = 2 + 4 + std::strlen("plugin a") + 1 + std::strlen("example.org/plugins") + 1;
    changed[second_entry] ^= 0xFF;
    EXPECT_FALSE(read_encoded_plugin_list(read, &count, changed, length, report));
    // The count covers the entries that were found, so one missing plug-in lowers it to 1 while
    // the report names the other.
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(report, "plugin b - http://example.org/plugins\r");

    const uint8 none[2] = {0, 0};
    EXPECT_TRUE(read_encoded_plugin_list(read, &count, none, 2, report));
    EXPECT_EQ(count, 0);
    // The count is stored high byte first, so these bytes announce 17 entries with none following.
    const uint8 seventeen[2] = {0, 17};
    EXPECT_FALSE(read_encoded_plugin_list(read, &count, seventeen, 2, report));
    // 513 is one byte past the 512 that a list may take.
    EXPECT_FALSE(read_encoded_plugin_list(read, &count, list, 513, report));
    // A list cut inside an entry reports the entry as unknown.
    EXPECT_FALSE(read_encoded_plugin_list(read, &count, list, 8, report));
    // Eight bytes hold the count, the first checksum and two letters of the name. The count still
    // says 2, so both entries are reported.
    EXPECT_STREQ(report, "<unknown> - http://<unknown>\r<unknown> - http://<unknown>\r");
}

TEST_F(Plugins, AListThatWouldPassItsBytesIsRefused)
{
    // Each entry comes to exactly 100 bytes: 4 for the checksum, 31 + 1 for the name and 63 + 1
    // for the text.
    const std::string text(63, 't');
    for (int i = 0; i < 6; ++i) {
        char file[40], tag_name[8];
        std::snprintf(file, sizeof file, "plugin number %d%s", i, "xxxxxxxxxxxxxxxx");
        std::snprintf(tag_name, sizeof tag_name, "t%d", i);
        make_plugin_file(file, _tag_file_plugin, 0, tag_name, "x", text.c_str());
    }
    reload_plugins();
    int16 six[6];
    // The six files are the only ones in the folder, so their indexes are 0 to 5.
    for (int16 i = 0; i < 6; ++i)
        six[i] = i;
    uint8 list[encoded_plugin_list_size];
    EXPECT_EQ(write_encoded_plugin_list(six, 5, list), 502);   // 2 + 5 x 100 bytes
    EXPECT_EQ(write_encoded_plugin_list(six, 6, list), 0);     // 602 > 512
    int16 many[17] = {};
    EXPECT_EQ(write_encoded_plugin_list(many, 17, list), 0);
}

// The name used here has 32 characters, one more than a record can keep.
TEST_F(Plugins, AFileWhoseNameIsLongerThanATagNameIsRefused)
{
    // Its record could only keep the name cut to 31 characters, a name under which
    // the file is never found again: the chain it joined could not be loaded.
    make_plugin_file("a patch with a name far too long", _tag_file_patch, 2, "story", "patched");
    clear_pending_error();
    reload_plugins();
    EXPECT_EQ(pending_error_kind(), error_data_corrupted);
    plugin_info infos[4];
    EXPECT_EQ(get_all_plugin_info(infos), 0);
    // The refused file claimed patch level 2, so a level of 1 shows that it was not counted.
    EXPECT_EQ(highest_patch_level(), 1);
    EXPECT_TRUE(load_tag_files(nullptr, 0, -1));
}

TEST_F(Plugins, PatchEntryPointsHideTheBaseFilesAndPluginsNever)
{
    const uint32 base_map = local_tag(four_cc("mesh"), "valley", bytes_of("base"));
    ASSERT_TRUE(write_monolithic(file_location_data, "tags", "small install", _tag_file_base, 0, {base_map}));
    delete_local_tag(base_map);
    const uint32 patch_map = local_tag(four_cc("mesh"), "valley", bytes_of("patched"));
    const uint32 other_map = local_tag(four_cc("mesh"), "ridge", bytes_of("patched"));
    ASSERT_TRUE(write_monolithic(file_location_data, "plugins", "patch 2", _tag_file_patch, 2, {patch_map, other_map}));
    delete_local_tags({patch_map, other_map});
    const uint32 plugin_map = local_tag(four_cc("mesh"), "ridge", bytes_of("plugin"));
    const uint32 plugin_only = local_tag(four_cc("mesh"), "canyon", bytes_of("plugin"));
    ASSERT_TRUE(write_monolithic(file_location_data, "plugins", "extra", _tag_file_plugin, 0, {plugin_map, plugin_only}));
    delete_local_tags({plugin_map, plugin_only});

    ASSERT_TRUE(load_tag_files(nullptr, 0, 1));
    reload_plugins();
    entry_point_info infos[8];
    // Five mesh tags share three names. The patch's "valley" hides the base one, its "ridge" hides
    // the plug-in's, and "canyon" exists only in the plug-in.
    const int16 count = get_entry_points(infos);
    ASSERT_EQ(count, 3);
    std::vector<std::pair<std::string, int16>> seen;
    for (int16 i = 0; i < count; ++i)
        seen.push_back({infos[i].name, infos[i].plugin_index});
    // Sorting by name keeps the checks independent of the order in which entry points are
    // returned.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen[0].first, "canyon");
    EXPECT_EQ(seen[1].first, "ridge");
    EXPECT_EQ(seen[1].second, plugin_named("patch 2"));
    EXPECT_EQ(seen[2].first, "valley");
    EXPECT_EQ(seen[2].second, plugin_named("patch 2"));
    EXPECT_EQ(tag_bytes(find_tag(four_cc("mesh"), four_cc("vall"))), "patched");
}
