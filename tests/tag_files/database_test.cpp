/*
 * Checks how tags are looked up when base files, patches and local tags hold the same ones, and
 * how damaged files and out-of-range reads are refused. Most tests make local tags, write them
 * into a single file, delete the local copies and load again, so that a lookup then has to be
 * answered from that file. The last argument of the load picks the patch level: 1 for the base
 * files alone, -1 for the highest complete chain. Patch files count only once the plugins have
 * been listed again, so that call comes between writing a patch and loading it.
 */
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"
#include "tag_test_folder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vask;
using namespace vask_test;

namespace {

// Works in the scratch data folder of its base class; a test that wants the sample data moves the
// data root itself.
class Database : public TagFolder {
protected:
    // Writes local tags into a base file of the data folder, deletes the local
    // copies and loads the database again.
    void make_base_file(const char *name, const std::vector<std::pair<std::string, std::string>> &tags,
                        tag group = four_cc("text"))
    {
        std::vector<uint32> made;
        for (const auto &[tag_name, bytes] : tags)
            made.push_back(local_tag(group, tag_name.c_str(), bytes_of(bytes)));
        // A failed assertion here leaves only this helper, not the test that called it. The file
        // is written while the local tags still exist, since they are its source; they are deleted
        // next because a local tag would hide the base copy.
        ASSERT_TRUE(write_monolithic(file_location_data, "tags", name, _tag_file_base, 0, made));
        delete_local_tags(made);
        ASSERT_TRUE(load_tag_files(nullptr, 0, 1));
    }
};

} // namespace

TEST_F(Database, TheSampleDataLoadsItsBaseFilesAndTheCompletePatchChain)
{
    set_file_data_root(VASK_TEST_DATA_DIR);
    ASSERT_TRUE(load_tag_files(nullptr, 0, -1));
    for (int16 install_class = 0; install_class < number_of_install_classes; ++install_class)
        EXPECT_TRUE(fs::exists(fs::path(VASK_TEST_DATA_DIR) / "tags" / get_base_file_name(install_class)));
    // The patches are not listed yet, so -1 loads base files only. After the plugins are listed,
    // patches 2 and 3 bring the count from 5 to 7.
    EXPECT_EQ(get_tag_file_pool()->used, 5);
    EXPECT_EQ(pending_error_kind(), error_none);
    const uint32 base_checksum = get_data_checksum();
    EXPECT_EQ(get_tag_type(find_tag(four_cc("stli"), four_cc("in05"))), _tag_file_base);

    reload_plugins();
    EXPECT_EQ(highest_patch_level(), 3);
    ASSERT_TRUE(load_tag_files(nullptr, 0, -1));
    EXPECT_EQ(get_patch_level(), 3);
    EXPECT_EQ(get_tag_file_pool()->used, 7);
    // Level 1 is the base data, so the chain's checksum is the base checksum combined by exclusive
    // or with those of patches 2 and 3.
    EXPECT_EQ(get_data_checksum(), base_checksum ^ get_patch_checksum(2) ^ get_patch_checksum(3));
    const uint32 in05 = find_tag(four_cc("stli"), four_cc("in05"));
    // The same lookup gave a base tag before the patches were loaded; a tag that no patch
    // replaces, such as rdme below, still comes from its base file.
    EXPECT_EQ(get_tag_type(in05), _tag_file_patch);
    EXPECT_NE(tag_bytes(in05).find("your hard disk"), std::string::npos);
    EXPECT_EQ(get_tag_type(find_tag(four_cc("text"), four_cc("pnot"))), _tag_file_patch);
    EXPECT_EQ(get_tag_type(find_tag(four_cc("text"), four_cc("rdme"))), _tag_file_base);
    EXPECT_EQ(pending_error_kind(), error_none);
}

// The game may be installed by one user and played by others: every file of the
// sample data (the tag files, which the database's writer makes private, too) reads
// for everyone, and every folder of it opens for everyone.
TEST_F(Database, EverySampleDataFileIsReadableByEveryUser)
{
    int files = 0;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(VASK_TEST_DATA_DIR)) {
        SCOPED_TRACE(entry.path().string());
        const fs::perms mode = entry.status().permissions();
        if (entry.is_directory()) {
            EXPECT_NE(mode & fs::perms::others_exec, fs::perms::none);
        } else {
            ++files;
            // The whole mode is compared, so an executable or group-writable file fails as well as
            // an unreadable one.
            EXPECT_EQ(mode & fs::perms::all, fs::perms(0644));
        }
    }
    // Keeps the test from passing on a folder where the walk met few files or none.
    EXPECT_GE(files, 7);
}

TEST_F(Database, ALocalTagWinsOverTheBaseFileUntilItIsDeleted)
{
    make_base_file("small install", {{"story", "from the base file"}});
    const uint32 base = find_tag(four_cc("text"), four_cc("stor"));
    ASSERT_NE(base, uint32(NONE));
    EXPECT_EQ(tag_bytes(base), "from the base file");

    const uint32 local = local_tag(four_cc("text"), "Story", bytes_of("edited"));
    // The subgroup is the first four letters of the name in lower case, so "Story" lands on the
    // same "stor" as the base file's "story" and hides it.
    EXPECT_EQ(get_tag_subgroup(local), four_cc("stor"));
    EXPECT_EQ(find_tag(four_cc("text"), four_cc("stor")), local);
    EXPECT_EQ(get_tag_size(base), NONE);   // no longer in effect
    EXPECT_TRUE(delete_local_tag(local));
    EXPECT_EQ(find_tag(four_cc("text"), four_cc("stor")), base);
    EXPECT_EQ(tag_bytes(base), "from the base file");
}

TEST_F(Database, APatchChainStopsAtItsFirstGap)
{
    make_base_file("small install", {{"story", "base"}});
    const uint32 level_one = get_data_checksum();
    // Level 3 is left out, so the chain from the base runs to 2 and patch 4 cannot be reached.
    for (int16 patch : {2, 4}) {
        const uint32 t = local_tag(four_cc("text"), "story", bytes_of("patch " + std::to_string(patch)));
        const std::string name = "patch " + std::to_string(patch);
        ASSERT_TRUE(write_monolithic(file_location_data, "plugins", name.c_str(), _tag_file_patch, patch, {t}));
        delete_local_tag(t);
    }
    reload_plugins();
    EXPECT_EQ(highest_patch_level(), 2);
    ASSERT_TRUE(load_tag_files(nullptr, 0, -1));
    EXPECT_EQ(get_data_checksum(), level_one ^ get_patch_checksum(2));
    EXPECT_EQ(tag_bytes(find_tag(four_cc("text"), four_cc("stor"))), "patch 2");
    // Asking for level 4 by number fails, where -1 settled for level 2.
    EXPECT_FALSE(load_tag_files(nullptr, 0, 4));
}

TEST_F(Database, ADamagedFileIsRefusedWholeAndNothingOfItIsFound)
{
    make_base_file("small install", {{"first", "one"}, {"second", "two!"}});
    const fs::path path = data / "tags" / "small install";
    const std::vector<uint8_t> good = read_file(path);
    ASSERT_NE(find_tag(four_cc("text"), four_cc("firs")), uint32(NONE));
    // The file header takes 128 bytes and each tag header 64, so the second tag's header starts at
    // 192 and, with two tags, the data at 256.
    const size_t second_header = 128 + 64;

    struct damage {
        const char *what;
        void (*apply)(std::vector<uint8_t> &bytes, size_t second_header);
    };
    // Offsets from h lie in the second tag's header: name at 4, data offset at 44, size at 48,
    // signature at 60. Plain numbers lie in the file header: entry point count at 100, tag count
    // at 102, size field at 112, signature at 124. A data offset of 100 is thus below the data's
    // start at 256, and 0xFFFFFFF0 reads as -16 when signed.
    const damage cases[] = {
        {"data one byte past the end",
         [](std::vector<uint8_t> &b, size_t h) { put_u32(b, h + 48, get_u32(b, h + 48) + 1); }},
        {"data before the data section", [](std::vector<uint8_t> &b, size_t h) { put_u32(b, h + 44, 100); }},
        {"negative size", [](std::vector<uint8_t> &b, size_t h) { put_u32(b, h + 48, 0xFFFFFFF0u); }},
        {"10000 tags", [](std::vector<uint8_t> &b, size_t) { put_u16(b, 102, 10000); }},
        {"size field one byte long", [](std::vector<uint8_t> &b, size_t) { put_u32(b, 112, get_u32(b, 112) + 1); }},
        {"no file signature", [](std::vector<uint8_t> &b, size_t) { b[124] = 'x'; }},
        {"no tag signature", [](std::vector<uint8_t> &b, size_t h) { b[h + 60] = 'x'; }},
        {"a name with a slash", [](std::vector<uint8_t> &b, size_t h) { b[h + 5] = '/'; }},
        {"a name without its end", [](std::vector<uint8_t> &b, size_t h) { std::memset(&b[h + 4], 'a', 32); }},
        {"entry points past the end", [](std::vector<uint8_t> &b, size_t) { put_u16(b, 100, 3000); }},
        {"cut short", [](std::vector<uint8_t> &b, size_t) { b.resize(100); }},
    };
    for (const damage &d : cases) {
        std::vector<uint8_t> bytes = good;
        d.apply(bytes, second_header);
        write_file(path, bytes);
        // Without this, the error left by the case before would satisfy the check on this one.
        clear_pending_error();
        load_tag_files(nullptr, 0, 1);
        // Most cases leave the first tag's own header intact, so its absence shows that the file
        // is refused as a whole and not tag by tag.
        EXPECT_EQ(find_tag(four_cc("text"), four_cc("firs")), uint32(NONE)) << d.what;
        EXPECT_EQ(find_tag(four_cc("text"), four_cc("seco")), uint32(NONE)) << d.what;
        EXPECT_EQ(pending_error_kind(), error_data_corrupted) << d.what;
    }
}

TEST_F(Database, ReadAheadGivesTheSameBytesAsAPlainRead)
{
    std::string big(40000, '\0');
    // Multiplying by 7 alone would repeat every 256 bytes; the slower i / 251 term shifts the
    // pattern, so bytes taken from a wrong multiple of 256 do not pass as the right ones.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 251);
    make_base_file("small install", {{"aaa", "short"}, {"big", big}});
    // A name shorter than four letters is padded with a space in its subgroup.
    const uint32 t = find_tag(four_cc("text"), four_cc("big "));
    ASSERT_NE(t, uint32(NONE));

    struct read_case {
        int32 offset, count;
    };
    // Straddling the window's end, larger than the window (starting inside it and
    // before it), and small ones around.
    const read_case reads[] = {{0, 10},     {8000, 30000}, {16300, 100}, {20000, 10},
                               {1000, 20000}, {5, 5},      {39990, 10},  {32700, 100}};
    // The reads share one tag and run in this order, going back from 20000 to 1000 and on to
    // 39990, so each can meet what an earlier one left buffered. The one at 39990 ends exactly on
    // the last byte, 40000.
    for (const read_case &r : reads) {
        std::string ahead(size_t(r.count), '\0');
        ASSERT_TRUE(tag_file_read_ahead(t, r.offset, r.count, ahead.data())) << r.offset;
        EXPECT_EQ(ahead, big.substr(size_t(r.offset), size_t(r.count))) << r.offset;
    }
    char past[20];
    // 39990 + 20 = 40010 passes the end by 10 bytes, and the read is refused rather than
    // shortened.
    EXPECT_FALSE(tag_file_read_ahead(t, 39990, 20, past));
    EXPECT_FALSE(tag_file_read(t, -1, 2, past));
}

TEST_F(Database, QueriesAndGroupListings)
{
    make_base_file("small install", {{"one", "1"}, {"two", "22"}, {"three", "333"}});
    tag_info query;
    clear_tag_query(&query);
    std::strcpy(query.name, "TWO");
    uint32 found[4];
    // The name matches without regard to case.
    ASSERT_EQ(query_tags(&query, found, 4), 1);
    EXPECT_STREQ(get_tag_name(found[0]), "two");
    clear_tag_query(&query);
    query.size = 3;
    // With no array and a limit of -1 the query only counts; "333" is the one tag of three bytes.
    // The result of the first query stays in found for the check at the end.
    EXPECT_EQ(query_tags(&query, nullptr, -1), 1);
    EXPECT_EQ(count_tags_of_group(four_cc("text")), 3);
    EXPECT_EQ(get_nth_tag_of_group(four_cc("text"), -1), uint32(NONE));
    EXPECT_EQ(get_nth_tag_of_group(four_cc("text"), 3), uint32(NONE));
    // The listing follows the order in which the tags were written: sorted by name, index 2 would
    // be "two".
    EXPECT_STREQ(get_tag_name(get_nth_tag_of_group(four_cc("text"), 2)), "three");
    EXPECT_STREQ(get_tag_name(uint32(NONE)), "<unknown>");
    tag_info info;
    ASSERT_TRUE(get_tag_info(found[0], &info));
    EXPECT_EQ(info.type, _tag_file_base);
    EXPECT_EQ(info.install_class, 0);
}

namespace {

// Gives every mesh the same title list, whichever one is asked about.
tag same_title_list(uint32) { return four_cc("titl"); }

} // namespace

TEST_F(Database, GeneratedEntryPointsWithTheSameDisplayNameHideEachOther)
{
    local_tag(four_cc("stli"), "titl", bytes_of("Same Map\r\nsecond line"));
    local_tag(four_cc("mesh"), "first map", bytes_of("m"));
    local_tag(four_cc("mesh"), "other map", bytes_of("n"));
    local_tag(four_cc("mesh"), "lonely", bytes_of("o"));
    build_base_entry_points();
    entry_point_info infos[8];
    // With no title hook set, the three meshes each get an entry point.
    ASSERT_EQ(get_entry_points(infos), 3);

    // The entries of the first build are dropped, so the second count shows the second build
    // alone.
    clear_slot_pool(get_tag_entry_point_pool());
    get_tag_plugin_hooks().mesh_title_list = same_title_list;
    build_base_entry_points();
    // The hook is global, so it is cleared before the check and does not reach later tests.
    get_tag_plugin_hooks().mesh_title_list.reset();
    // All three meshes now share the title "Same Map", and none is kept as the winner: the count
    // is 0, not 1.
    EXPECT_EQ(get_entry_points(nullptr), 0);
}
