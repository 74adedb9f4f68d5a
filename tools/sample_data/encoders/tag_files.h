// How the tag database's stored bytes are made: text tags (string lists, texts),
// and the installed tag files of the data set. The builder's tag set is split into
// one set per installed file (five base files by install class, two patch files),
// each kept as a file of its own so that the build writes an installed file again
// only when its own set changed; build_installed_file then writes it with the tag
// database's own writer.
#pragma once

#include "cseries/cseries.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sample_data {

// Which installed file a tag goes into: a base file (by its install class), one of
// the patch files, or the plug-in that brings a map of its own.
enum tag_destination : int {
    base_files = 0,
    patch_2 = 2,
    patch_3 = 3,
    map_plugin = 4,
    patch_4 = 5,   // an update: written to "updates", where the game does not look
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
    // The identifier salt the installed file stores: the one the tag has in a
    // database that creates the whole set in order (set when the set is split).
    vask::uint16 salt = 0;
};

// A text tag (string lists, templates, texts): the lines joined with CR LF.
std::vector<uint8_t> text_tag_bytes(const std::vector<std::string> &lines);

// The installed tag files, in the order the set's tags are created.
struct installed_file {
    const char *folder;            // in the data folder: "tags" or "plugins"
    const char *name;
    const char *text;              // the file header's text
    vask::int16 file_type;         // base or patch file
    vask::int16 patch_number;
    tag_destination destination;
    vask::int16 install_class;     // of a base file; NONE for a patch
};
constexpr int number_of_installed_files = 9;
extern const installed_file installed_files[number_of_installed_files];

struct tag_set {
    vask::int16 file = 0;            // its installed file, an index of installed_files
    bool holds_first_base_tag = false;
    std::vector<sample_tag> tags;    // in creation order
};

// One set per installed file, in the order of installed_files; every tag gets its
// salt. False, after printing why, for a tag of a group the database does not know
// or two tags of one group and subgroup bound for the same file.
bool split_tag_set(const std::vector<sample_tag> &tags, std::vector<tag_set> *sets);

// A set as the bytes of its file, and back (false for bytes that are not a set).
std::vector<uint8_t> tag_set_bytes(const tag_set &set);
bool parse_tag_set(const std::vector<uint8_t> &bytes, tag_set *set);

// Writes the set's installed file into the data folder with the tag database's
// writer, through a database that starts empty in the scratch folder (its per-user
// and data folders both), so nothing already installed is read. With a seeds
// folder, copies the file (and the local tag of the set's first base tag) as fuzz
// seeds. False, after printing why, when it could not.
bool write_installed_file(const tag_set &set, const std::string &data_folder, const std::string &scratch_folder,
                          const std::string &seeds_folder);

// Makes a written data file readable by every user of the machine (0644), whatever
// the builder's umask or the writer that made it private: the game may be installed
// by one user and played by others. False, after printing why, when it could not.
bool make_readable_by_all(const std::string &path);

} // namespace sample_data
