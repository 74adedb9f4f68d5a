// build_sample_data <data folder> [<fuzz seeds folder>]: writes the sample data set
// with the system's own writers. Run by the build; the game, tests and fuzz seeds
// read its output.
#include "sample_data.h"

#include "tag_files/tag_file_format.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sample_data {

namespace {

struct entry {
    std::string name;
    int order;
    writer procedure;
};

std::vector<entry> &writers()
{
    static std::vector<entry> table;
    return table;
}

} // namespace

registration::registration(const char *name, int order, writer procedure)
{
    writers().push_back({name, order, procedure});
}

void context::add_tag(vask::tag group_tag, vask::tag subgroup_tag, std::vector<uint8_t> data,
                      tag_destination destination, const char *name, vask::int16 install_class)
{
    std::string tag_name;
    if (name) {
        tag_name = name;
    } else {
        for (int shift = 24; shift >= 0; shift -= 8)
            tag_name.push_back(char((subgroup_tag >> shift) & 0xFF));
    }
    // A group the database does not know gets version 0; creating its local tag fails.
    const vask::tag_group_definition *group = vask::get_tag_group_definition(group_tag);
    const vask::int16 version = group ? group->version : vask::int16(0);
    tags.push_back({group_tag, subgroup_tag, tag_name, version, install_class, destination, std::move(data)});
}

void context::add_text_tag(vask::tag group_tag, vask::tag subgroup_tag, const std::vector<std::string> &lines,
                           tag_destination destination, const char *name)
{
    std::vector<uint8_t> data;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            data.push_back(13);
            data.push_back(10);
        }
        data.insert(data.end(), lines[i].begin(), lines[i].end());
    }
    add_tag(group_tag, subgroup_tag, std::move(data), destination, name);
}

void write_fuzz_seed(const context &context, const char *target, const std::vector<uint8_t> &bytes,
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

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: build_sample_data <data folder> [<fuzz seeds folder>]\n");
        return 2;
    }
    sample_data::context context;
    std::error_code error;
    context.data_folder = std::filesystem::absolute(argv[1], error).string();
    if (argc == 3)
        context.seeds_folder = std::filesystem::absolute(argv[2], error).string();
    std::filesystem::create_directories(context.data_folder, error);
    if (error) {
        std::fprintf(stderr, "build_sample_data: couldn't create %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }

    auto table = sample_data::writers();
    std::sort(table.begin(), table.end(), [](const auto &a, const auto &b) {
        return a.order != b.order ? a.order < b.order : a.name < b.name;
    });
    for (const auto &w : table) {
        if (!w.procedure(context)) {
            std::fprintf(stderr, "build_sample_data: the %s writer failed\n", w.name.c_str());
            return 1;
        }
    }
    return 0;
}
