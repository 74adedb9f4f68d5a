// The sample data builder's context and its last step, the tag sets of the
// installed files (see builder.h).
#include "sample_data/builder.h"

#include "tag_files/tag_file_format.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace sample_data {

namespace fs = std::filesystem;

// Gathers tags in memory and turns them into files at the end. add_tag and add_text_tag append to
// the context's list in call order; write_tag_sets splits that list by installed file and writes
// each set through write_file_if_changed, so it has to run after the writers that add tags. Fuzz
// seeds take the same write path. A tag given no name takes its subgroup tag's four characters,
// high byte first.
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
    // A group the database does not know gets version 0; splitting the set refuses it.
    const vask::tag_group_definition *group = vask::get_tag_group_definition(group_tag);
    const vask::int16 version = group ? group->version : vask::int16(0);
    tags.push_back({group_tag, subgroup_tag, tag_name, version, install_class, destination, std::move(data)});
}

void context::add_text_tag(vask::tag group_tag, vask::tag subgroup_tag, const std::vector<std::string> &lines,
                           tag_destination destination, const char *name)
{
    add_tag(group_tag, subgroup_tag, text_tag_bytes(lines), destination, name);
}

bool write_file_if_changed(const std::string &path, const std::vector<uint8_t> &bytes)
{
    {
        // The inner scope closes this reader before the same path is opened for writing. A missing
        // file fails to open and falls through to the write.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            const std::vector<uint8_t> present{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (present == bytes)
                return true;
        }
    }
    std::error_code error;
    // A folder that can't be created isn't reported here: the open below then fails, and the check
    // after the close catches it.
    fs::create_directories(fs::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a late write error such as a full disk marks the stream
    // before it is tested.
    out.close();
    if (!out) {
        std::fprintf(stderr, "build_sample_data: couldn't write %s\n", path.c_str());
        return false;
    }
    return make_readable_by_all(path);
}

void write_fuzz_seed(const context &context, const char *target, const std::vector<uint8_t> &bytes,
                     const std::string &name)
{
    if (context.seeds_folder.empty())
        return;
    // The result is dropped: a seed that can't be written prints its message but doesn't stop the
    // builder.
    write_file_if_changed((fs::path(context.seeds_folder) / target / name).string(), bytes);
}

bool write_tag_sets(context &context)
{
    std::vector<tag_set> sets;
    if (!split_tag_set(context.tags, &sets))
        return false;
    for (const tag_set &set : sets) {
        const fs::path path = fs::path(context.sets_folder) / installed_files[set.file].name;
        if (!write_file_if_changed(path.string(), tag_set_bytes(set)))
            return false;
    }
    // Seeds are named by their tags' names: of two tags named alike (a text a patch
    // mends), the later one is the seed.
    std::map<std::string, const std::vector<uint8_t> *> texts;
    // The map points into the context's tags, so none may be added until the seeds are written.
    for (const sample_tag &t : context.tags) {
        if (t.group_tag == vask::four_cc("stli") || t.group_tag == vask::four_cc("temp") ||
            t.group_tag == vask::four_cc("ditl"))
            texts[t.name] = &t.data;
    }
    for (const auto &[name, data] : texts)
        write_fuzz_seed(context, "string_list", *data, name);
    return true;
}

} // namespace sample_data
