// A folder of its own for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

struct scratch_folder {
    std::string path;
    scratch_folder()
    {
        char pattern[] = "/tmp/vask-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~scratch_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(const std::string &name) const { return path + "/" + name; }

    // Writes a file (making its folders) and returns its path.
    std::string write(const std::string &name, const std::string &contents) const
    {
        const std::string file = *this / name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }
};
