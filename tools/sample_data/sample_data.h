// The sample data builder's registry: each source file of tools/sample_data adds
// its writers with a registration object; main runs them in order into one folder.
// Writers of tags add them to the context's tag set; the last step writes the set
// into the installed monolithic files with the tag database's own writer.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sample_data {

// Which installed file a tag goes into: a base file (by its install class), or one
// of the patch files.
enum tag_destination : int {
    base_files = 0,
    patch_2 = 2,
    patch_3 = 3,
};

// One tag of the set: its data are stored bytes (big-endian records).
struct sample_tag {
    vask::tag group_tag;
    vask::tag subgroup_tag;
    std::string name;
    vask::int16 version;
    vask::int16 install_class;   // -1: the group's own install class
    tag_destination destination;
    std::vector<uint8_t> data;
};

struct context {
    std::string data_folder;    // the installation's data folder being written
    std::string seeds_folder;   // fuzz seeds are copied here when not empty
    std::vector<sample_tag> tags;

    // Adds a tag of its group's current version. Its name is the subgroup tag's four
    // characters unless one is given; a given name must lead to that subgroup tag (its
    // first word's first four characters), as the database names new local tags.
    void add_tag(vask::tag group_tag, vask::tag subgroup_tag, std::vector<uint8_t> data,
                 tag_destination destination = base_files, const char *name = nullptr,
                 vask::int16 install_class = -1);
    // A text tag (string lists, templates, texts): the lines joined with CR LF.
    void add_text_tag(vask::tag group_tag, vask::tag subgroup_tag, const std::vector<std::string> &lines,
                      tag_destination destination = base_files, const char *name = nullptr);
};

// A writer returns false (after printing why) when it could not write its data.
using writer = bool (*)(context &);

// Registers a writer; writers run in ascending order, then by name. Tag writers use
// orders below monolithic_files_order, which writes the files.
struct registration {
    registration(const char *name, int order, writer procedure);
};

constexpr int monolithic_files_order = 1000;

// Appends a record's stored bytes: a copy converted through the record's own byte-swap
// definition, as the readers convert it back.
template <typename record>
void append_record(std::vector<uint8_t> &out, record r, const vask::byte_swap_code *definition)
{
    vask::byte_swap_records("builder", &r, vask::int32(sizeof r), 1, definition);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&r);
    out.insert(out.end(), bytes, bytes + sizeof r);
}

// In a fuzz build (a seeds folder given): writes the bytes as seed <name> of the
// fuzz target <target>; otherwise does nothing.
void write_fuzz_seed(const context &context, const char *target, const std::vector<uint8_t> &bytes,
                     const std::string &name);

} // namespace sample_data
