// A scratch per-user folder for the tag readers' fuzz targets, the tag database
// started in it, and the log sent nowhere.
#pragma once

#include "cseries/errors.h"
#include "cseries/files.h"
#include "tag_files/tag_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz_support {

// Being inline, the function shares one string among all files that include it; it is empty until
// start_tag_database fills it.
inline std::string &root()
{
    static std::string folder;
    return folder;
}

inline void start_tag_database()
{
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/vask_fuzz_XXXXXX";
    root() = mkdtemp(pattern);
    std::filesystem::create_directories(root() + "/data/tags");
    std::filesystem::create_directories(root() + "/data/plugins");
    if (chdir(root().c_str()) != 0)
        abort();
    vask::initialize_error_handling("fuzz");
    vask::set_log_stream(std::fopen("/dev/null", "w"));
    // Static, so the pointer passed below stays valid after this function returns.
    static std::string data = root() + "/data";
    vask::set_file_data_root(data.c_str());
    vask::initialize_tag_files();
    // The folder's string was built before this registration, so it still exists when the handler
    // runs; the error_code form keeps a failed removal from throwing at exit.
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(root(), error);
    });
}

inline void write_file(const std::string &path, const uint8_t *data, size_t size)
{
    // Truncating drops a longer previous input, and the stream closes on return, so the file is
    // complete before tags are loaded.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
}

// Reads every byte of every tag in effect, both ways.
inline void read_every_tag()
{
    vask::tag_info query;
    vask::clear_tag_query(&query);
    static vask::uint32 tags[vask::maximum_tag_headers];
    const vask::int32 count = vask::query_tags(&query, tags, vask::maximum_tag_headers);
    static uint8_t buffer[1 << 16];
    for (vask::int32 i = 0; i < count; ++i) {
        vask::tag_info info;
        if (!vask::get_tag_info(tags[i], &info))
            continue;
        // Reads stop at the 65536-byte buffer: a tag of 100000 bytes gives its first 65536, then
        // its last four from offset 99996.
        const vask::int32 bytes = info.size < vask::int32(sizeof buffer) ? info.size : vask::int32(sizeof buffer);
        vask::tag_file_read(tags[i], 0, bytes, buffer);
        vask::tag_file_read_ahead(tags[i], 0, bytes, buffer);
        if (info.size > 4)
            vask::tag_file_read_ahead(tags[i], info.size - 4, 4, buffer);
    }
}

} // namespace fuzz_support
