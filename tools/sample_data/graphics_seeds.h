// Fuzz seeds of the graphics tags: the sample data's own tags, copied into the fuzz
// build's seed folder when the builder is given one.
#pragma once

#include "sample_data.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sample_data {

inline void write_fuzz_seed(const context &context, const char *target, const std::vector<uint8_t> &bytes,
                            const std::string &name)
{
    if (context.seeds_folder.empty())
        return;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(context.seeds_folder) / target;
    std::filesystem::create_directories(folder, error);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace sample_data
