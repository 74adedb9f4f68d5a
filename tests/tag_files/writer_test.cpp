/*
 * Exercises the writing of monolithic tag files by making small local tags, writing them out and
 * checking the result two ways. Some tests pick big-endian fields straight out of the file's
 * bytes; others delete the local tags, reload the database and look the tags up again, so that the
 * answer has to come from the written file. The same header layout serves base, plugin, patch and
 * cache files: 128 bytes, then 64 for each tag entry, then the tag data. Failure cases check what
 * is left on disk afterwards, and the cache test also covers ownership, permissions and symbolic
 * links.
 */
#include "cseries/byte_stream.h"
#include "cseries/machine.h"
#include "tag_files/tag_file_writer.h"
#include "tag_test_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

using namespace vask;
using namespace vask_test;

namespace {

class Writer : public TagFolder {};

// Returns the running CRC as it stands after the last byte, with no closing step, which is the
// form the file's checksum fields are compared with.
uint32 register_crc(const uint8_t *bytes, size_t count)
{
    uint32 crc;
    tag_crc32_start(&crc);
    tag_crc32_accumulate(&crc, bytes, int32(count));
    return crc;
}

} // namespace

TEST_F(Writer, PreferencesStayOutAndTheFilePassesTheReadersChecks)
{
    const uint32 a = local_tag(four_cc("text"), "first", bytes_of("alpha"));
    const uint32 b = local_tag(four_cc("pref"), "game", bytes_of("settings"));
    const uint32 c = local_tag(four_cc("unit"), "soldier", bytes_of("unit data"));
    ASSERT_TRUE(write_monolithic(file_location_data, "tags", "small install", _tag_file_base, 0, {a, b, c}, "notes"));
    const std::vector<uint8_t> bytes = read_file(data / "tags" / "small install");
    // Header, two entries, then "alpha" (5) and "unit data" (9) make 270 bytes. The "pref" tag
    // adds neither an entry nor data.
    ASSERT_EQ(bytes.size(), 128u + 2 * 64 + 5 + 9);
    EXPECT_EQ(get_u32(bytes, 124), four_cc("dng2"));
    EXPECT_EQ((bytes[102] << 8) | bytes[103], 2);
    EXPECT_EQ(get_u32(bytes, 108), 1u);   // units are game data
    EXPECT_EQ(get_u32(bytes, 112), bytes.size());
    // With two entries the tag data starts at 128 + 2 * 64 = 256, so this checksum covers the 14
    // data bytes and not the entries.
    EXPECT_EQ(get_u32(bytes, 104), register_crc(&bytes[256], bytes.size() - 256));
    // The header's checksum lies inside the header it covers, so it is computed with its own four
    // bytes at 116 set to zero. The copy repeats that without disturbing the bytes read.
    std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 128);
    put_u32(header, 116, 0);
    EXPECT_EQ(get_u32(bytes, 116), register_crc(header.data(), header.size()));
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 17), "small install");
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 41), "notes");
    EXPECT_EQ(bytes[128 + 3], _tag_file_base);

    // With the local copies gone, the lookups after the reload can be answered only from the
    // monolithic file.
    delete_local_tags({a, c});
    clear_pending_error();
    ASSERT_TRUE(load_tag_files(nullptr, 0, 1));
    EXPECT_EQ(pending_error_kind(), error_none);
    // Tags are found by group and subgroup, and the subgroup here is the first four characters of
    // the name: "firs" for "first".
    EXPECT_EQ(tag_bytes(find_tag(four_cc("text"), four_cc("firs"))), "alpha");
    EXPECT_EQ(tag_bytes(find_tag(four_cc("unit"), four_cc("sold"))), "unit data");
}

TEST_F(Writer, ATagLargerThanTheCopyBufferIsCopiedWhole)
{
    // Two full buffers and a remainder of 1000 bytes, so that a copy must both repeat and end on a
    // partial buffer.
    std::vector<uint8_t> big(monolithic_copy_buffer_size * 2 + 1000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 31 + (i >> 9));
    const uint32 t = local_tag(four_cc("text"), "huge", big);
    ASSERT_TRUE(write_monolithic(file_location_data, "tags", "small install", _tag_file_base, 0, {t}));
    delete_local_tag(t);
    ASSERT_TRUE(load_tag_files(nullptr, 0, 1));
    const std::string read = tag_bytes(find_tag(four_cc("text"), four_cc("huge")));
    // The sizes are compared first, so memcmp never runs past the shorter one. EXPECT_TRUE also
    // keeps a failure from printing the whole content.
    EXPECT_TRUE(read.size() == big.size() && std::memcmp(read.data(), big.data(), big.size()) == 0);
}

TEST_F(Writer, BaseFilesAreBuiltPerInstallClassFromLocalTags)
{
    local_tag(four_cc("text"), "small one", bytes_of("s"));
    local_tag(four_cc("stli"), "intl", bytes_of("list"));     // international small
    uint32 moved = local_tag(four_cc("geom"), "shape", bytes_of("g"));   // medium
    // The "geom" tag would count as medium by its group; the explicit class has to win when the
    // files are built.
    ASSERT_TRUE(set_tag_install_class(&moved, _install_large));
    ASSERT_TRUE(build_base_tag_files());
    // Each of the three tags falls into a class of its own. The two classes left with none still
    // get a file with a full header, as the size check in the loop demands.
    const int expected[number_of_install_classes] = {1, 0, 1, 1, 0};
    for (int16 c = 0; c < number_of_install_classes; ++c) {
        const std::vector<uint8_t> bytes = read_file(root / "tags" / get_base_file_name(c));
        ASSERT_GE(bytes.size(), 128u);
        EXPECT_EQ((bytes[102] << 8) | bytes[103], expected[c]) << get_base_file_name(c);
    }
}

TEST_F(Writer, PluginsFromQueriesAndFilters)
{
    const uint32 a = local_tag(four_cc("text"), "one", bytes_of("1"));
    local_tag(four_cc("text"), "two", bytes_of("2"));
    // Without a filter both local tags are taken. The colon in the name turns into an underscore
    // in the file name.
    ASSERT_TRUE(write_monolithic_file_from_query("my: plugin", "example.org", false, 0, nullptr, nullptr));
    std::vector<uint8_t> bytes = read_file(root / "plugins" / "my_ plugin");
    ASSERT_GE(bytes.size(), 128u);
    EXPECT_EQ((bytes[0] << 8) | bytes[1], _tag_file_plugin);
    EXPECT_EQ((bytes[102] << 8) | bytes[103], 2);

    // The list is passed without a count; the zero closes it. Only the first tag is in it, so the
    // patch holds one entry.
    const uint32 list[] = {a, 0};
    ASSERT_TRUE(write_monolithic_file_from_query("just one", "", true, 2, tag_in_list, list));
    bytes = read_file(root / "plugins" / "just one");
    EXPECT_EQ((bytes[0] << 8) | bytes[1], _tag_file_patch);
    EXPECT_EQ((bytes[2] << 8) | bytes[3], 2);
    EXPECT_EQ((bytes[102] << 8) | bytes[103], 1);
}

TEST_F(Writer, AFailedWriteLeavesNoFileBehind)
{
    const uint32 t = local_tag(four_cc("text"), "doomed", bytes_of("data"));
    // The tag's file vanishes: its bytes cannot be copied.
    fs::remove(root / "local" / "text" / "doomed");
    // On POSIX a deleted file stays readable through a descriptor that is still open, so it must
    // be closed for the copy to fail.
    close_current_local_tag_file();
    EXPECT_FALSE(write_monolithic(file_location_data, "tags", "small install", _tag_file_base, 0, {t}));
    EXPECT_FALSE(fs::exists(data / "tags" / "small install"));
}

TEST_F(Writer, TheCacheIsPrivateAndOnlyItsOwnersFileIsLoaded)
{
    file_spec spec;
    build_cache_file_spec(&spec);
    char path[maximum_path_length + 1];
    file_spec_get_path(&spec, file_part_whole, path);
    // In the per-user folder (the working folder), where no other user can take its name.
    EXPECT_EQ(std::string(path), std::string("cache.") + get_user_name());

    // Nothing lies on the CD-ROM: the cache holds no tags.
    local_tag(four_cc("text"), "on disk", bytes_of("x"));
    const tag pairs[] = {four_cc("text"), four_cc("on d")};
    ASSERT_TRUE(build_cd_cache_file(pairs, 1));
    const std::vector<uint8_t> bytes = read_file(path);
    ASSERT_EQ(bytes.size(), 128u);
    EXPECT_EQ((bytes[0] << 8) | bytes[1], _tag_file_cache);
    // The cast to int16 matters: the two bytes FF FF would otherwise combine to 65535 and not to
    // -1.
    EXPECT_EQ(int16((bytes[2] << 8) | bytes[3]), -1);
    struct stat status;
    // lstat reports on the path itself and does not follow a link, so the mode checked belongs to
    // the cache file.
    ASSERT_EQ(lstat(path, &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(load_cache_file());
    EXPECT_EQ(get_tag_file_pool()->used, 1);
    unload_cache_files();
    EXPECT_EQ(get_tag_file_pool()->used, 0);

    // A link in its place is neither followed when writing nor loaded.
    fs::remove(path);
    const fs::path target = root / "elsewhere";
    write_file(target, bytes_of("keep me"));
    fs::create_symlink(target, path);
    EXPECT_FALSE(load_cache_file());
    // The build replaces the link with a regular file, which is why the target keeps its text and
    // the path is no longer a symlink.
    ASSERT_TRUE(build_cd_cache_file(pairs, 1));
    EXPECT_EQ(read_file(target), bytes_of("keep me"));
    EXPECT_FALSE(fs::is_symlink(path));

    // A cache file of another user is refused.
    if (getuid() == 0) {
        // Giving a file to another owner takes root rights, hence the check on getuid.
        ASSERT_EQ(chown(path, 65534, 65534), 0);
        EXPECT_FALSE(load_cache_file());
    }
    fs::remove(path);
}
