// build_sample_data <data folder>: writes the sample data set with the system's
// own writers. Run by the build; the game, tests and fuzz seeds read its output.
#include "sample_data.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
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

} // namespace sample_data

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: build_sample_data <data folder>\n");
        return 2;
    }
    sample_data::context context;
    context.data_folder = argv[1];
    std::error_code error;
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
