// Text tags and the installed tag files of the sample data: splitting the builder's
// tag set per installed file, the set files between the two build steps, and the
// writing of one installed file through the tag database's own writers.
#include "sample_data/encoders/tag_files.h"

#include "cseries/byte_swapping.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/slot_pool.h"
#include "cseries/string_utilities.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_file_format.h"
#include "tag_files/tag_file_writer.h"
#include "tag_files/tag_files.h"

#include <cstdio>
#include <filesystem>

namespace sample_data {

using namespace vask;

namespace {

namespace fs = std::filesystem;

// Brings the builder's tags into the installed files in two steps. split_tag_set picks a file and
// a salt for each tag, and tag_set_bytes and parse_tag_set carry each file's set from one step to
// the next. write_installed_file then recreates the set as local tags in a scratch folder, lets
// the tag database write them as one file and moves that into the data folder. Failures are passed
// up as false. The database and the working folder belong to the whole process, so installed files
// cannot be written side by side within one.
constexpr uint32 tag_set_signature = four_cc("tset");
constexpr uint16 tag_set_version = 1;
// One bit of the set's flag word; parsing tests it alone and ignores the others.
constexpr uint16 first_base_tag_flag = 1;

// Returns false in every case, so a caller can report and give up in one statement.
bool fail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "sample data: %s %s\n", what, detail.c_str());
    return false;
}

// ---- The set file: a small header, then each tag's fields and data, big-endian.

template <typename integer>
void put(std::vector<uint8_t> &out, integer value)
{
    // The integer type alone decides how many bytes are added, so callers name it instead of
    // leaving it to the value.
    out.resize(out.size() + sizeof(integer));
    write_big_endian<integer>(out.data() + out.size() - sizeof(integer), value);
}

// Once a read fails, the later ones fail too, without moving on, so a caller may read several
// fields and check once. at never passes the end, which keeps the subtractions below from
// wrapping. The bytes are held by reference and must outlive the reader.
struct reader {
    const std::vector<uint8_t> &bytes;
    size_t at = 0;
    bool failed = false;

    template <typename integer>
    integer get()
    {
        if (failed || bytes.size() - at < sizeof(integer)) {
            failed = true;
            return 0;
        }
        const integer value = read_big_endian<integer>(bytes.data() + at);
        at += sizeof(integer);
        return value;
    }

    bool get_bytes(size_t count, std::vector<uint8_t> *out)
    {
        // The count comes from the data and may be huge, so it is compared with what is left; the
        // sum at + count could wrap.
        if (failed || bytes.size() - at < count)
            return !(failed = true);
        out->assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + count));
        at += count;
        return true;
    }
};

// Seeds are an extra: an empty folder name turns them off, and a failed copy is not reported and
// does not fail the build. An older seed of the same name is replaced.
void copy_seed(const std::string &seeds_folder, const char *target, const fs::path &file, const std::string &name)
{
    if (seeds_folder.empty())
        return;
    std::error_code error;
    const fs::path folder = fs::path(seeds_folder) / target;
    fs::create_directories(folder, error);
    fs::copy_file(file, folder / name, fs::copy_options::overwrite_existing, error);
}

// The local tags of the set, in order, each with the salt the set gives it.
bool create_local_tags(const tag_set &set, std::vector<uint32> *created)
{
    slot_pool *headers = get_tag_header_pool();
    for (const sample_tag &t : set.tags) {
        // Set before each creation, because the pool gives its next salt to the new tag.
        headers->next_salt = t.salt;
        uint32 identifier = new_local_tag(t.group_tag, t.name.c_str(), t.version);
        if (identifier == uint32(NONE))
            return fail("couldn't create the local tag", t.name);
        // The database derives the subgroup from the name, so the set's value can only be
        // compared, not passed in.
        if (get_tag_subgroup(identifier) != t.subgroup_tag)
            return fail("the name does not give the tag's subgroup tag:", t.name);
        // A tag without data skips the write but still has to be finished.
        if (!t.data.empty() && !tag_file_write(&identifier, 0, int32(t.data.size()), t.data.data()))
            return fail("couldn't write the local tag", t.name);
        if (!finish_local_tag(identifier))
            return fail("couldn't write the local tag", t.name);
        if (t.install_class != -1 && !set_tag_install_class(&identifier, t.install_class))
            return fail("couldn't set the install class of", t.name);
        // Keeps the set's order, in which the identifiers go to the file writer.
        created->push_back(identifier);
    }
    return true;
}

// The data root must point at the scratch folder before the database starts, and the database must
// stay up until the installed file is written, as the identifiers in created are its own.
bool write_through_database(const tag_set &set, const installed_file &file, const fs::path &scratch,
                            const std::string &seeds_folder)
{
    set_file_data_root(scratch.c_str());
    initialize_tag_files();
    if (!load_tag_files(nullptr, 0, 1))
        return fail("couldn't start the tag database in", scratch.string());
    std::vector<uint32> created;
    bool written = create_local_tags(set, &created);
    // A local tag as the player's folder holds it: a seed for the local tag reader.
    if (written && set.holds_first_base_tag && !created.empty()) {
        // At most one set of a split holds the first base tag, so the other builds do not
        // overwrite this seed.
        file_spec spec;
        get_tag_group_folder(get_tag_group(created[0]), &spec);
        file_spec_set_name(&spec, get_tag_name(created[0]));
        char path[maximum_path_length + 1];
        file_spec_get_path(&spec, file_part_whole, path);
        copy_seed(seeds_folder, "local_tag", path, "base_tag");
    }
    if (written) {
        std::error_code error;
        fs::create_directories(scratch / file.folder, error);
        file_spec spec;
        file_spec_initialize(&spec, file_location_data);
        file_spec_append_folder(&spec, file.folder);
        file_spec_set_name(&spec, file.name);
        written = write_monolithic_file(&spec, file.text, file.file_type, file.patch_number, created.data(),
                                        int32(created.size()));
        // Only reports; the return waits until the database is disposed of.
        if (!written)
            fail("couldn't write the installed file", file.name);
    }
    dispose_tag_files();
    return written;
}

} // namespace

// Lines are joined by a carriage return and a line feed, with none after the last: "a" and "b"
// give 97, 13, 10, 98. An empty last line makes the text end with a line break.
std::vector<uint8_t> text_tag_bytes(const std::vector<std::string> &lines)
{
    std::vector<uint8_t> data;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            data.push_back(13);
            data.push_back(10);
        }
        data.insert(data.end(), lines[i].begin(), lines[i].end());
    }
    return data;
}

// The names are those the tag database gives the base files (checked when a set is
// split) and those the patch files have always had; tools/CMakeLists.txt lists the
// same files as the build's outputs.
const installed_file installed_files[number_of_installed_files] = {
    {"tags", "small install", "", _tag_file_base, 0, base_files, _install_small},
    {"tags", "medium install", "", _tag_file_base, 0, base_files, _install_medium},
    {"tags", "large install", "", _tag_file_base, 0, base_files, _install_large},
    {"tags", "international small install", "", _tag_file_base, 0, base_files, _install_international_small},
    {"tags", "international large install", "", _tag_file_base, 0, base_files, _install_international_large},
    {"plugins", "patch 1.2", "Vask II: Duskmoren 1.2 update", _tag_file_patch, 2, patch_2, NONE},
    {"plugins", "patch 1.3", "Vask II: Duskmoren 1.3 update", _tag_file_patch, 3, patch_3, NONE},
    {"plugins", "Highland Pass", "Highland Pass: a map for network games", _tag_file_plugin, 0, map_plugin, NONE},
    {"updates", "patch 1.4", "Vask II: Duskmoren 1.4 update", _tag_file_patch, 4, patch_4, NONE},
};

// Makes one set per installed file, with the same index as in the table, even for a file that gets
// no tags. It stops at the first problem and leaves the sets partly filled, so they are of use
// only when it returns true.
bool split_tag_set(const std::vector<sample_tag> &tags, std::vector<tag_set> *sets)
{
    sets->assign(number_of_installed_files, tag_set{});
    for (int16 f = 0; f < number_of_installed_files; ++f) {
        (*sets)[size_t(f)].file = f;
        const installed_file &file = installed_files[f];
        // The database decides what base files are called, so a table entry that disagrees stops
        // the split before a tag is placed.
        if (file.destination == base_files && std::string(get_base_file_name(file.install_class)) != file.name)
            return fail("the base file of its install class is not named", file.name);
    }
    // Salts as one database gives them: the base files' tags are created first, in
    // set order, then each patch's tags after the tags before them were deleted; the
    // counter goes on from 0x8000 and wraps back to it.
    uint32 created = 0;
    bool first_base_tag = true;
    // With the destinations outside, the salts follow this order however the input is mixed;
    // within one destination the input's order holds.
    for (const tag_destination destination : {base_files, patch_2, patch_3, map_plugin, patch_4}) {
        for (const sample_tag &t : tags) {
            if (t.destination != destination)
                continue;
            const tag_group_definition *group = get_tag_group_definition(t.group_tag);
            if (!group)
                return fail("no tag group is known for the tag", t.name);
            // A tag's own install class wins, and -1 falls back to that of its group.
            const int16 install_class = t.install_class != -1 ? t.install_class : int16(group->install_class);
            int16 file = NONE;
            // Only base files are told apart by install class. Every other destination has a
            // single file in the table, so the destination alone decides.
            for (int16 f = 0; f < number_of_installed_files && file == NONE; ++f)
                if (installed_files[f].destination == destination &&
                    (destination != base_files || installed_files[f].install_class == install_class))
                    file = f;
            if (file == NONE)
                return fail("no installed file takes the tag", t.name);
            tag_set &set = (*sets)[size_t(file)];
            // The pair must be unique within one file only; a patch may carry the same pair as a
            // base file, which is how it can stand for the same tag.
            for (const sample_tag &other : set.tags)
                if (other.group_tag == t.group_tag && other.subgroup_tag == t.subgroup_tag)
                    return fail("two tags of one group and subgroup go into one file:", t.name);
            set.tags.push_back(t);
            // The remainder keeps the salt within 0x8000 to 0xFFFF: the first tag gets 0x8000, the
            // 32768th 0xFFFF, and the next 0x8000 again.
            set.tags.back().salt = uint16(first_slot_salt + created % 0x8000);
            ++created;
            // The flag lives outside both loops, so one set at most is marked, and none when there
            // are no base tags.
            if (destination == base_files && first_base_tag) {
                set.holds_first_base_tag = true;
                first_base_tag = false;
            }
        }
    }
    return true;
}

// parse_tag_set reads the same fields in the same order and widths, so both must change together,
// with a new version number. A name's length takes 16 bits and the data's length 32, each just
// before its bytes.
std::vector<uint8_t> tag_set_bytes(const tag_set &set)
{
    std::vector<uint8_t> out;
    put<uint32>(out, tag_set_signature);
    put<uint16>(out, tag_set_version);
    put<int16>(out, set.file);
    put<uint16>(out, set.holds_first_base_tag ? first_base_tag_flag : 0);
    put<int32>(out, int32(set.tags.size()));
    for (const sample_tag &t : set.tags) {
        put<uint32>(out, t.group_tag);
        put<uint32>(out, t.subgroup_tag);
        put<uint16>(out, t.salt);
        put<int16>(out, t.version);
        put<int16>(out, t.install_class);
        put<int16>(out, int16(t.destination));
        put<uint16>(out, uint16(t.name.size()));
        out.insert(out.end(), t.name.begin(), t.name.end());
        put<uint32>(out, uint32(t.data.size()));
        out.insert(out.end(), t.data.begin(), t.data.end());
    }
    return out;
}

// Accepts nothing but a complete set. On false the set may already be partly overwritten, so it
// must not be used.
bool parse_tag_set(const std::vector<uint8_t> &bytes, tag_set *set)
{
    reader in{bytes};
    // The signature is read first, and the version only if it matches.
    if (in.get<uint32>() != tag_set_signature || in.get<uint16>() != tag_set_version)
        return false;
    set->file = in.get<int16>();
    set->holds_first_base_tag = (in.get<uint16>() & first_base_tag_flag) != 0;
    const int32 count = in.get<int32>();
    // A short read gives 0, which would pass for file 0 with no tags, so failed is tested as well
    // as the ranges.
    if (in.failed || set->file < 0 || set->file >= number_of_installed_files || count < 0)
        return false;
    set->tags.clear();
    for (int32 i = 0; i < count; ++i) {
        sample_tag t;
        t.group_tag = in.get<uint32>();
        t.subgroup_tag = in.get<uint32>();
        t.salt = in.get<uint16>();
        t.version = in.get<int16>();
        t.install_class = in.get<int16>();
        t.destination = tag_destination(in.get<int16>());
        std::vector<uint8_t> name;
        // The length is read, and the position moved past it, before get_bytes runs. After an
        // earlier failure it is 0, and get_bytes fails again.
        in.get_bytes(in.get<uint16>(), &name);
        t.name.assign(name.begin(), name.end());
        in.get_bytes(in.get<uint32>(), &t.data);
        // Checked for each tag, so a count larger than the data ends the loop at the first missing
        // byte.
        if (in.failed)
            return false;
        set->tags.push_back(std::move(t));
    }
    // Bytes left over after the last tag also make the set invalid.
    return in.at == bytes.size();
}

// set.file must be a valid index, as parse_tag_set makes sure. The scratch folder is emptied at
// the start and removed at the end, so it must hold nothing worth keeping.
bool write_installed_file(const tag_set &set, const std::string &data_folder, const std::string &scratch_folder,
                          const std::string &seeds_folder)
{
    const installed_file &file = installed_files[set.file];
    initialize_error_handling("build_installed_file");
    std::error_code error;
    // Made absolute while the working folder is still the caller's; a relative path would point
    // into the scratch folder later.
    const fs::path scratch = fs::absolute(scratch_folder, error);
    const std::string seeds = seeds_folder.empty() ? std::string() : fs::absolute(seeds_folder, error).string();
    const fs::path data = fs::absolute(data_folder, error);
    // Leftovers of an earlier run must not mix with this set's tags. Each call sets error anew, so
    // the test below sees only whether the folder could be created.
    fs::remove_all(scratch, error);
    fs::create_directories(scratch, error);
    if (error)
        return fail("couldn't create", scratch.string());
    const fs::path previous = fs::current_path(error);
    // The database writes local tags under the per-user folder, which is the
    // working folder.
    fs::current_path(scratch, error);
    if (error)
        return fail("couldn't enter", scratch.string());
    bool written = write_through_database(set, file, scratch, seeds);
    // Done before the result is looked at, so a failed write also brings the caller's working
    // folder back.
    fs::current_path(previous, error);

    const fs::path folder = data / file.folder;
    if (written) {
        fs::create_directories(folder, error);
        // A rename replaces an older file at once, but gives an error when the scratch and data
        // folders lie on different file systems.
        fs::rename(scratch / file.folder / file.name, folder / file.name, error);
        if (error)
            written = fail("couldn't move the installed file", file.name);
    }
    // The database's writer makes its files private to their owner, as it should the
    // player's own: an installed file is for everyone.
    if (written)
        written = make_readable_by_all((folder / file.name).string());
    // Copied from the final place, since the scratch folder no longer has the file.
    if (written)
        copy_seed(seeds, "monolithic_file", folder / file.name, file.name);
    fs::remove_all(scratch, error);
    return written;
}

// The file's permissions are replaced, while the folders only gain some and keep what their owner
// has. The first error skips the steps that follow and gives false.
bool make_readable_by_all(const std::string &path)
{
    std::error_code error;
    const fs::perms file = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read;
    // Added to a folder that is 0700, these bits make 0755; without the execute bits others could
    // not reach the files inside.
    const fs::perms folder = fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(path, file, fs::perm_options::replace, error);
    // Its folder, and the data folder above a "tags", "plugins" or "cutscenes" folder, open to all too.
    const fs::path parent = fs::path(path).parent_path();
    // A bare file name has an empty parent path, which names no folder to change.
    if (!error && !parent.empty())
        fs::permissions(parent, folder, fs::perm_options::add, error);
    if (!error && (parent.filename() == "tags" || parent.filename() == "plugins" || parent.filename() == "cutscenes"))
        fs::permissions(parent.parent_path(), folder, fs::perm_options::add, error);
    return error ? fail("couldn't make readable by all:", path) : true;
}

} // namespace sample_data
