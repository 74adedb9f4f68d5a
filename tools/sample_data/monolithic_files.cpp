// The builder's last step: the tag set becomes local tags in a scratch per-user
// folder, and the tag database's own writers turn them into the five base files
// (<data>/tags) and the patch files 2 and 3 (<data>/plugins).
#include "sample_data.h"

#include "cseries/errors.h"
#include "cseries/files.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_file_writer.h"
#include "tag_files/tag_files.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace sample_data {

namespace {

namespace fs = std::filesystem;

// Each entry serves twice over: destination selects the tags of the set and is also the number
// stored with the patch, while name is both the file's name in the plugins folder and its seed's
// name.
struct patch_file {
    tag_destination destination;
    const char *name;
    const char *text;
};

const patch_file patch_files[] = {
    {patch_2, "patch 1.2", "Vask II: Duskmoren 1.2 update"},
    {patch_3, "patch 1.3", "Vask II: Duskmoren 1.3 update"},
};

// Returns false so that a caller can report a problem and leave in one statement.
bool fail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "build_sample_data: %s %s\n", what, detail.c_str());
    return false;
}

// Errors end in a local code that is dropped, so a seed that can't be copied does not fail the
// build.
void copy_seed(const context &context, const char *target, const fs::path &file, const std::string &seed_name)
{
    if (context.seeds_folder.empty())
        return;
    std::error_code error;
    const fs::path folder = fs::path(context.seeds_folder) / target;
    fs::create_directories(folder, error);
    fs::copy_file(file, folder / seed_name, fs::copy_options::overwrite_existing, error);
}

// The local tags of every tag of the set bound for one destination, in set order.
bool create_local_tags(const context &context, tag_destination destination, std::vector<vask::uint32> &created)
{
    for (const sample_tag &t : context.tags) {
        if (t.destination != destination)
            continue;
        vask::uint32 identifier = vask::new_local_tag(t.group_tag, t.name.c_str(), t.version);
        if (identifier == vask::uint32(vask::NONE))
            return fail("couldn't create the local tag", t.name);
        // new_local_tag gets no subgroup tag, only a name, so this catches a name that leads to a
        // different subgroup from the one its writer asked for.
        if (vask::get_tag_subgroup(identifier) != t.subgroup_tag)
            return fail("the name does not give the tag's subgroup tag:", t.name);
        // A tag without data is still created and finished, just with nothing written to it.
        if (!t.data.empty() &&
            !vask::tag_file_write(&identifier, 0, vask::int32(t.data.size()), t.data.data()))
            return fail("couldn't write the local tag", t.name);
        if (!vask::finish_local_tag(identifier))
            return fail("couldn't write the local tag", t.name);
        if (t.install_class != -1 && !vask::set_tag_install_class(&identifier, t.install_class))
            return fail("couldn't set the install class of", t.name);
        // Reached only once a tag is complete. After a failure the caller gives up, and the tags
        // made so far go with the scratch folder.
        created.push_back(identifier);
    }
    return true;
}

void delete_local_tags(const std::vector<vask::uint32> &created)
{
    for (vask::uint32 identifier : created)
        vask::delete_local_tag(identifier);
}

// Expects the working folder to be scratch already. Base tags are created, built and deleted
// before any patch tag exists, since build_base_tag_files takes no list of tags to include.
bool write_files(context &context, const fs::path &scratch)
{
    vask::set_file_data_root(context.data_folder.c_str());
    vask::initialize_tag_files();
    if (!vask::load_tag_files(nullptr, 0, 1))
        return fail("couldn't start the tag database in", scratch.string());

    std::vector<vask::uint32> created;
    if (!create_local_tags(context, base_files, created))
        return false;
    // A local tag as the player's folder holds it: a seed for the local tag reader.
    if (!created.empty()) {
        // Must come before delete_local_tags, while the tag's file still exists.
        vask::file_spec spec;
        vask::get_tag_group_folder(vask::get_tag_group(created[0]), &spec);
        vask::file_spec_set_name(&spec, vask::get_tag_name(created[0]));
        char path[vask::maximum_path_length + 1];
        vask::file_spec_get_path(&spec, vask::file_part_whole, path);
        copy_seed(context, "local_tag", path, "base_tag");
    }
    if (!vask::build_base_tag_files())
        return fail("couldn't write the base files from", scratch.string());
    delete_local_tags(created);

    std::error_code error;
    const fs::path tags_folder = fs::path(context.data_folder) / "tags";
    fs::create_directories(tags_folder, error);
    for (vask::int16 install_class = 0; install_class < vask::number_of_install_classes; ++install_class) {
        const char *name = vask::get_base_file_name(install_class);
        // Scratch lies inside the data folder, so this is normally a rename within one file
        // system. A tags folder that couldn't be created also shows up here, as the rename resets
        // error.
        fs::rename(scratch / "tags" / name, tags_folder / name, error);
        if (error)
            return fail("couldn't move the base file", name);
        copy_seed(context, "monolithic_file", tags_folder / name, name);
    }

    const fs::path plugins_folder = fs::path(context.data_folder) / "plugins";
    fs::create_directories(plugins_folder, error);
    for (const patch_file &patch : patch_files) {
        // Forgets the identifiers just deleted; otherwise patch 3 would be handed those of patch 2
        // as well.
        created.clear();
        if (!create_local_tags(context, patch.destination, created))
            return false;
        vask::file_spec spec;
        vask::file_spec_initialize(&spec, vask::file_location_data);
        vask::file_spec_append_folder(&spec, "plugins");
        vask::file_spec_set_name(&spec, patch.name);
        // The destination's value becomes the patch number: patch_2 passes 2, patch_3 passes 3.
        // Only the tags in created are handed over.
        if (!vask::write_monolithic_file(&spec, patch.text, vask::_tag_file_patch, vask::int16(patch.destination),
                                         created.data(), vask::int32(created.size())))
            return fail("couldn't write the patch file", patch.name);
        delete_local_tags(created);
        copy_seed(context, "monolithic_file", plugins_folder / patch.name, patch.name);
    }

    // These seeds come from the set in memory, whatever the destination, so the deleted local tags
    // don't matter.
    for (const sample_tag &t : context.tags) {
        if (t.group_tag == vask::four_cc("stli") || t.group_tag == vask::four_cc("temp") ||
            t.group_tag == vask::four_cc("ditl"))
            write_fuzz_seed(context, "string_list", t.data, t.name);
    }
    vask::dispose_tag_files();
    return true;
}

bool write_monolithic_files(context &context)
{
    vask::initialize_error_handling("build_sample_data");
    std::error_code error;
    const fs::path scratch = fs::path(context.data_folder) / ".scratch";
    // Clears leftovers of an interrupted run, whose local tags could otherwise be found by the
    // database. The check below sees only the result of create_directories, which overwrites
    // error.
    fs::remove_all(scratch, error);
    fs::create_directories(scratch, error);
    if (error)
        return fail("couldn't create", scratch.string());
    // Changing folder is harmless to the context's paths because main made them absolute.
    const fs::path previous = fs::current_path(error);
    // The database writes local tags and base files under the per-user folder, which
    // is the working folder.
    fs::current_path(scratch, error);
    if (error)
        return fail("couldn't enter", scratch.string());
    const bool written = write_files(context, scratch);
    // Leaves scratch before removing it, on success and failure alike; the result stays that of
    // write_files.
    fs::current_path(previous, error);
    fs::remove_all(scratch, error);
    return written;
}

// Writers run in ascending order, so at 1000 this follows the tag writers, such as fonts at 110,
// and sees the full set.
registration monolithic_files("monolithic files", monolithic_files_order, write_monolithic_files);

} // namespace

} // namespace sample_data
