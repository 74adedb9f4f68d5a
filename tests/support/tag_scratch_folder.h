// A working folder of its own for a test that reads tags: an empty data folder set as
// the data root, the working folder moved into it and an empty tag database loaded.
// close() moves back and removes everything.
#pragma once

#include "cseries/files.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_files.h"

#include <cstdlib>
#include <filesystem>
#include <string>

struct tag_scratch_folder {
    std::filesystem::path root, previous;

    // False when the database could not be loaded.
    bool open(const char *name)
    {
        std::string pattern = std::string("/tmp/vask_") + name + "_XXXXXX";
        root = mkdtemp(pattern.data());
        std::filesystem::create_directories(root / "data");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(root);
        // The data root is kept by pointer past the test.
        static std::string data;
        data = (root / "data").string();
        vask::set_file_data_root(data.c_str());
        vask::initialize_tag_files();
        vask::dispose_tag_files();
        vask::create_tag_folders();
        return vask::load_tag_files(nullptr, 0, 1);
    }

    void close()
    {
        std::filesystem::current_path(previous);
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
};
