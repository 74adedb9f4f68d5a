/*
 * These tests record which definitions are loaded, save them as a preload list for a map, read the
 * list back, and preload a single definition from a file. The fixture registers one small
 * definition group beside the preload group, and loading definitions into it supplies the entries
 * that a save writes out. Both groups outlive a single call, so tear-down has to release their
 * storage before the next test allocates it again. Hand-built list tags check that a head is
 * compared with the bytes behind it before it is used.
 */
#include "tag_files/preload_definitions.h"
#include "tag_test_folder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vask;
using namespace vask_test;

namespace {

class Preload : public TagFolder {
protected:
    definition_group group{};
    // The groups are cleared first, so that the preload group and the test's own group are
    // registered in an empty table.
    void SetUp() override
    {
        TagFolder::SetUp();
        clear_definition_groups();
        allocate_preload_definitions();
        std::strcpy(group.name, "object");
        group.group_tag = four_cc("obje");
        group.version = 1;
        group.maximum_count = 8;
        // Four bytes make one definition, so a tag body such as "aaaa" fills exactly one.
        group.size = 4;
        allocate_definitions(&group);
        make_definitions_valid(&group);
    }
    void TearDown() override
    {
        dispose_preload_list();
        release_storage(&group);
        // The next test allocates the "preload" group afresh, as start-up would.
        release_storage(find_definition_group(preload_group_tag));
        TagFolder::TearDown();
    }
    static void release_storage(definition_group *allocated)
    {
        free_memory_and_clear(&allocated->definitions);
        free_memory_and_clear(&allocated->subgroup_tags);
        free_memory_and_clear(&allocated->flags);
        free_memory_and_clear(&allocated->load_stack);
    }
    // Builds a 32-byte head, with count, offset and size at bytes 0, 4 and 8, followed by 8 bytes
    // for each pair. The three head values are written as given and not derived from the pairs, so
    // a caller can make them disagree. Three pairs give 32 + 24 = 56 bytes.
    std::vector<uint8_t> preload_tag(int32 count, int32 offset, int32 size, const std::vector<std::pair<tag, tag>> &pairs)
    {
        std::vector<uint8_t> bytes(32 + pairs.size() * 8, 0);
        put_u32(bytes, 0, uint32(count));
        put_u32(bytes, 4, uint32(offset));
        put_u32(bytes, 8, uint32(size));
        for (size_t i = 0; i < pairs.size(); ++i) {
            put_u32(bytes, 32 + i * 8, pairs[i].first);
            put_u32(bytes, 36 + i * 8, pairs[i].second);
        }
        return bytes;
    }
};

} // namespace

TEST_F(Preload, ASavedListIsSortedByInstallClassAndOffsetAndReadsBack)
{
    // Three objects in two base files: written in the order c, a (small) and b (medium).
    const uint32 c = local_tag(four_cc("obje"), "cccc", bytes_of("cccc"));
    const uint32 a = local_tag(four_cc("obje"), "aaaa", bytes_of("aaaa"));
    uint32 b = local_tag(four_cc("obje"), "bbbb", bytes_of("bbbb"));
    ASSERT_TRUE(set_tag_install_class(&b, _install_medium));
    ASSERT_TRUE(build_base_tag_files());
    delete_local_tags({a, b, c});
    // The build writes under the root's "tags", while loading looks in the data folder, so the
    // result is moved there.
    fs::rename(root / "tags", data / "tags");
    ASSERT_TRUE(load_tag_files(nullptr, 0, 1));
    // The definitions are loaded in the order b, a, c, so the expected order c, a, b cannot simply
    // be the load order.
    for (const char *name : {"bbbb", "aaaa", "cccc"})
        ASSERT_NE(get_definition(&group, name_to_local_tag(name)), NONE) << name;

    const tag map = four_cc("map1");
    save_preload_data(map);
    // A second save for the same map must replace the first tag, not add another.
    save_preload_data(map);
    EXPECT_EQ(count_tags_of_group(preload_group_tag), 1);

    load_preload_list(map);
    const preload_data *loaded = get_loaded_preload_data();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->count, 3);
    // c and a share the small install file, where c was written first; b follows because its
    // install class is medium.
    EXPECT_EQ(loaded->list[0].subgroup_tag, four_cc("cccc"));
    EXPECT_EQ(loaded->list[1].subgroup_tag, four_cc("aaaa"));
    EXPECT_EQ(loaded->list[2].subgroup_tag, four_cc("bbbb"));
    EXPECT_EQ(loaded->list[2].group_tag, four_cc("obje"));
}

TEST_F(Preload, AMapWithoutAListHasNone)
{
    load_preload_list(four_cc("none"));
    EXPECT_EQ(get_loaded_preload_data(), nullptr);
    EXPECT_EQ(get_preload_list(), nullptr);
    // Applying must be harmless when no list is loaded.
    apply_preload_list();
}

TEST_F(Preload, AListWhoseHeadDisagreesWithItsBytesIsRefused)
{
    struct head_case {
        const char *what;
        int32 count, offset, size;
        size_t pairs;
    };
    // Each row breaks a rule. 2 x 8 is 16, not 24, though three pairs are present. 5000 x 8 does
    // match 40000, but passes the limit. 32 + 24 = 56 runs past a 48-byte tag. -1 x 8 matches -8,
    // so the sign must be checked by itself. Offset 8 with size 8 fits the tag's 40 bytes but lies
    // inside the head.
    const head_case cases[] = {
        {"size not count x 8", 2, 32, 24, 3},
        {"count past the list's limit", 5000, 32, 40000, 1},
        {"list past the tag's end", 3, 32, 24, 2},
        {"negative count", -1, 32, -8, 0},
        {"offset inside the head", 1, 8, 8, 1},
    };
    for (const head_case &c : cases) {
        std::vector<std::pair<tag, tag>> pairs(c.pairs, {four_cc("obje"), four_cc("aaaa")});
        local_tag(preload_group_tag, "map2", preload_tag(c.count, c.offset, c.size, pairs));
        // The list and error of the previous round are dropped, so each result belongs to its own
        // case.
        dispose_preload_list();
        clear_pending_error();
        load_preload_list(four_cc("map2"));
        EXPECT_EQ(get_loaded_preload_data(), nullptr) << c.what;
        EXPECT_EQ(pending_error_kind(), error_data_corrupted) << c.what;
    }
    // The same tag with a consistent head, 1 x 8 = 8 and 32 + 8 = 40 bytes, loads, so the refusals
    // above came from the head values.
    local_tag(preload_group_tag, "map2", preload_tag(1, 32, 8, {{four_cc("obje"), four_cc("aaaa")}}));
    dispose_preload_list();
    load_preload_list(four_cc("map2"));
    ASSERT_NE(get_loaded_preload_data(), nullptr);
    EXPECT_EQ(get_loaded_preload_data()->list[0].subgroup_tag, four_cc("aaaa"));
}

TEST_F(Preload, PreloadingReadsThroughTheWindowAndMarksTheDefinition)
{
    const uint32 t = local_tag(four_cc("obje"), "dddd", bytes_of("dddd"));
    ASSERT_TRUE(write_monolithic(file_location_data, "tags", "small install", _tag_file_base, 0, {t}));
    delete_local_tag(t);
    ASSERT_TRUE(load_tag_files(nullptr, 0, 1));
    const int16 index = preload_definition(&group, four_cc("dddd"));
    ASSERT_NE(index, NONE);
    EXPECT_TRUE(group.flags[index] & _definition_preloaded_flag);
    EXPECT_EQ(std::memcmp(get_definition_data(&group, index), "dddd", 4), 0);
    // An ordinary request after the preload must find the same slot instead of taking a second
    // one.
    EXPECT_EQ(get_definition(&group, four_cc("dddd")), index);
    const preload_entry x = {four_cc("obje"), four_cc("dddd")};
    EXPECT_EQ(compare_preload_entries(&x, &x), 0);
}
