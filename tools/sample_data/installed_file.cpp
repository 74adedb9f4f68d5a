// build_installed_file <tag set file> <data folder> <scratch folder> [<fuzz seeds
// folder>]: writes one installed tag file of the sample data (a base file or a
// patch file) from the tag set build_sample_data left for it. The build runs one
// per installed file, each only when its set changed.
#include "sample_data/encoders/tag_files.h"

#include <cstdio>
#include <fstream>
#include <iterator>

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: build_installed_file <tag set file> <data folder> <scratch folder> [<seeds folder>]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> bytes;
    if (in.is_open())
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    sample_data::tag_set set;
    if (!in.is_open() || !sample_data::parse_tag_set(bytes, &set)) {
        std::fprintf(stderr, "build_installed_file: %s is not a tag set\n", argv[1]);
        return 1;
    }
    return sample_data::write_installed_file(set, argv[2], argv[3], argc == 5 ? argv[4] : "") ? 0 : 1;
}
