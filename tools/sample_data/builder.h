// The sample data builder's context: every writer of content adds its tags to it
// and writes its other files (pictures, fuzz seeds) beside the data set. The
// builder's main runs the writers in the order of its table; the table's last step
// splits the tags into one set per installed file for build_installed_file.
#pragma once

#include "sample_data/encoders/tag_files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sample_data {

struct context {
    std::string data_folder;    // the installation's data folder being written
    std::string sets_folder;    // the tag set of each installed file is written here
    std::string seeds_folder;   // fuzz seeds are written here when not empty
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

// Writes the file unless it already holds these bytes, so that the build sees it
// changed only when it did. False, after printing why, when it could not.
bool write_file_if_changed(const std::string &path, const std::vector<uint8_t> &bytes);

// In a fuzz build (a seeds folder given): writes the bytes as seed <name> of the
// fuzz target <target>; otherwise does nothing.
void write_fuzz_seed(const context &context, const char *target, const std::vector<uint8_t> &bytes,
                     const std::string &name);

// The builder's last step: the tag set of each installed file into the sets folder,
// and the text tags as seeds of the string list reader.
bool write_tag_sets(context &context);

} // namespace sample_data
