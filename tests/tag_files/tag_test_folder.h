// A scratch per-user folder (the working folder) and data folder for tests of the
// tag database, with helpers to make local tags and monolithic files.
#pragma once

#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/machine.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_file_writer.h"
#include "tag_files/tag_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vask_test {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened gives an empty vector, so callers check the size
// before they index into the result.
inline std::vector<uint8_t> read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The parent folders are made first because an ofstream does not create them, and truncation drops
// whatever the file held before.
inline void write_file(const fs::path &path, const std::vector<uint8_t> &bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads most significant byte first, so bytes 00 00 01 80 give 384. There is no range check:
// offset + 3 must lie inside the vector.
inline uint32_t get_u32(const std::vector<uint8_t> &bytes, size_t offset)
{
    return (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16) | (uint32_t(bytes[offset + 2]) << 8) |
           bytes[offset + 3];
}

// The shifts run 24, 16, 8, 0, which makes this the exact inverse of get_u32.
inline void put_u32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

inline void put_u16(std::vector<uint8_t> &bytes, size_t offset, uint16_t value)
{
    bytes[offset] = uint8_t(value >> 8);
    bytes[offset + 1] = uint8_t(value);
}

// Gives each test its own temporary folder as working folder, with a "data" folder inside it as
// data root, and an empty tag database reloaded from there. Paths such as "local/text/doomed"
// therefore resolve under root.
class TagFolder : public ::testing::Test {
protected:
    fs::path root;
    fs::path data;
    fs::path previous;

    void SetUp() override
    {
        // SetUp runs before every test, but the static flag lets error handling start once per
        // process.
        static bool started = false;
        if (!started) {
            vask::initialize_error_handling("test");
            started = true;
        }
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/vask_tags_XXXXXX";
        root = mkdtemp(pattern);
        data = root / "data";
        fs::create_directories(data);
        // Kept so that TearDown can step out of root before deleting it.
        previous = fs::current_path();
        fs::current_path(root);
        vask::set_file_data_root(data.c_str());
        vask::initialize_tag_files();
        vask::dispose_tag_files();
        vask::forget_tag_plugins_and_entry_points();
        vask::create_tag_folders();
        ASSERT_TRUE(vask::load_tag_files(nullptr, 0, 1));
        // Drops any error the loading left pending, so a test that checks for one sees only its
        // own.
        vask::clear_pending_error();
    }

    void TearDown() override
    {
        vask::dispose_tag_files();
        vask::clear_pending_error();
        fs::current_path(previous);
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code error;
        fs::remove_all(root, error);
    }

    // A local tag holding the bytes.
    vask::uint32 local_tag(vask::tag group, const char *name, const std::vector<uint8_t> &bytes, vask::int16 version = 1)
    {
        vask::uint32 identifier = vask::new_local_tag(group, name, version);
        EXPECT_NE(identifier, vask::uint32(vask::NONE)) << name;
        if (!bytes.empty()) {
            // The identifier goes in by address, so the finish and the return below use whatever
            // value it holds after the write.
            EXPECT_TRUE(vask::tag_file_write(&identifier, 0, vask::int32(bytes.size()), bytes.data()));
        }
        EXPECT_TRUE(vask::finish_local_tag(identifier)) << name;
        return identifier;
    }

    // Writes the tags into a monolithic file at a path relative to a root location.
    bool write_monolithic(vask::int16 location, const char *folder, const char *name, vask::int16 type,
                          vask::int16 patch, const std::vector<vask::uint32> &tags, const char *text = "")
    {
        vask::file_spec spec;
        vask::file_spec_initialize(&spec, location);
        vask::file_spec_append_folder(&spec, folder);
        vask::file_spec_set_name(&spec, name);
        // The folder must exist under the same root that the location selects: the data root for
        // file_location_data, the working folder for the others.
        if (location == vask::file_location_data)
            fs::create_directories(data / folder);
        else
            fs::create_directories(root / folder);
        return vask::write_monolithic_file(&spec, text, type, patch, tags.data(), vask::int32(tags.size()));
    }

    // Moves every local tag out of the way (deleting its file and header).
    void delete_local_tags(const std::vector<vask::uint32> &tags)
    {
        for (vask::uint32 t : tags)
            vask::delete_local_tag(t);
    }

    std::string tag_bytes(vask::uint32 identifier)
    {
        // A missing tag and a failed read come back as distinct marker texts, so a failed
        // comparison shows which happened. A tag of size 0 gives an empty string without a read.
        const vask::int32 size = vask::get_tag_size(identifier);
        if (size < 0)
            return "<none>";
        std::string bytes(size_t(size), '\0');
        if (size > 0 && !vask::tag_file_read(identifier, 0, size, bytes.data()))
            return "<unreadable>";
        return bytes;
    }
};

inline std::vector<uint8_t> bytes_of(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

} // namespace vask_test
