// Local tags: one file per tag in the per-user folder, created, written, renamed,
// copied out of monolithic files and deleted here, loaded at every load of the
// database; and the single-instance lock. Called by the tag database and by the
// owners of preferences, films, saved games and preload lists. Main thread only.
#include "tag_files/local_tags.h"

#include "cseries/errors.h"
#include "cseries/find_files.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vask {

namespace {

constexpr const char *source_file = "tag_files/local_tags";
// A new file is written under this suffix and renamed over the old one; ':' never
// survives the name rules, so no tag's file can carry such a name.
constexpr const char *replacement_suffix = ":new";

struct open_local_file {
    uint32 tag_identifier;
    file_spec spec;
    bool open;
};
open_local_file current = {uint32(NONE), {}, false};

struct instance_lock {
    int descriptor;
    char path[maximum_path_length + 1];
};
instance_lock lock = {-1, {}};
bool lock_release_registered = false;
// Why the lock file could not be made: its absolute path and the system's reason (""
// when the last refusal was another copy holding the lock).
char lock_failure[PATH_MAX + maximum_path_length + 128] = "";

// The last local tag file that could not be created, written or put in place: its
// absolute path and the system's reason, for a message a player can act on.
char file_failure[PATH_MAX + maximum_path_length + 128] = "";

// Notes the failure of a file at a path relative to the per-user folder (the working
// folder) and answers the system's reason, which every report of it names: "couldn't
// create" alone does not tell a full disk from a folder that cannot be written.
const char *note_file_failure(const char *path)
{
    const int reason = errno ? errno : EIO;
    char folder[PATH_MAX];
    const bool relative = path[0] != '/' && getcwd(folder, sizeof folder);
    std::snprintf(file_failure, sizeof file_failure, "'%s%s%s': %s", relative ? folder : "",
                  relative && std::strcmp(folder, "/") != 0 ? "/" : "", path, std::strerror(reason));
    errno = reason;
    return std::strerror(reason);
}

// The path is relative to the per-user folder, which is the working folder: the player
// is told the whole path, which says where to look.
bool lock_failed(const char *path, const char *step)
{
    const int reason = errno;
    char folder[PATH_MAX];
    const bool relative = path[0] != '/' && getcwd(folder, sizeof folder);
    std::snprintf(lock_failure, sizeof lock_failure, "couldn't %s the lock file '%s%s%s': %s", step,
                  relative ? folder : "", relative && std::strcmp(folder, "/") != 0 ? "/" : "", path,
                  std::strerror(reason));
    errno = reason;
    return false;
}

// The file of a local tag: "<name>:new" while the tag is being written.
void tag_file_spec(const tag_header *header, file_spec *spec);

void full_path(const file_spec *spec, char *path) { file_spec_get_path(spec, file_part_whole, path); }

bool tag_is_local(const tag_header *header) { return header->owner_file == NONE; }

// The tags in effect of a group, in pool order, whose names equal the name ignoring case.
int16 tags_named(tag group_tag, const char *name, uint32 *identifiers, int16 maximum)
{
    const slot_pool *pool = get_tag_header_pool();
    int16 count = 0;
    for (int16 i = 0; i < pool->high_water && count < maximum; ++i) {
        const uint32 identifier = slot_identifier_at(pool, i);
        const tag_header *header = get_tag_header_in_effect(identifier);
        if (header && header->group_tag == group_tag && strcasecmp(header->name, name) == 0)
            identifiers[count++] = identifier;
    }
    return count;
}

bool subgroup_in_effect(tag group_tag, tag subgroup_tag)
{
    return find_tag(group_tag, subgroup_tag) != uint32(NONE);
}

tag_header stored_header(const tag_header *header)
{
    tag_header stored = *header;
    byte_swap_records("tag header", &stored, sizeof stored, 1, tag_header_byte_swap);
    return stored;
}

// A local tag being written. A tag that replaces one of the same name is written
// whole to "<name>:new" beside the file it replaces, which stays as it was until
// finish_local_tag flushes the new file to the disk and renames it over the old one:
// a process killed at any moment leaves the old file or the new one, never a mix.
struct replacement {
    bool in_use;
    uint32 tag_identifier;
    tag group_tag;
    char name[tag_name_length + 1];   // the final name
    // Local tags of the group named like the new one in another case: their files go
    // once the new file is in place, as the new tag takes their place.
    char superseded[4][tag_name_length + 1];
    int16 superseded_count;
    bool failed;   // a write to it failed: it can only be abandoned
};
constexpr int16 maximum_replacements = 8;
replacement replacements[maximum_replacements];

local_tag_hooks hooks;

void temporary_name_of(const char *name, char *out)
{
    std::snprintf(out, tag_name_length + 8, "%s%s", name, replacement_suffix);
}

replacement *replacement_of_identifier(uint32 tag_identifier)
{
    for (replacement &r : replacements)
        if (r.in_use && r.tag_identifier == tag_identifier)
            return &r;
    return nullptr;
}

replacement *replacement_of_header(const tag_header *header)
{
    for (replacement &r : replacements)
        if (r.in_use && get_tag_header(r.tag_identifier) == header)
            return &r;
    return nullptr;
}

replacement *free_replacement()
{
    for (replacement &r : replacements)
        if (!r.in_use)
            return &r;
    return nullptr;
}

void forget_replacement(replacement *r) { std::memset(r, 0, sizeof *r); }

void file_spec_in_group_folder(tag group_tag, const char *name, file_spec *spec)
{
    get_tag_group_folder(group_tag, spec);
    file_spec_set_name(spec, name);
}

// Writes a file of the group folder to the disk, or its folder (the rename in it).
bool sync_path(const file_spec *spec, bool folder)
{
    char path[maximum_path_length + 1];
    file_spec_get_path(spec, folder ? file_part_folder : file_part_whole, path);
    const int descriptor = open(path[0] ? path : ".", (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = fsync(descriptor) == 0;
    close(descriptor);
    return synced;
}

// A file found in a group's folder, its name (with its extension) given back: true when
// that name is a tag name as it stands. A longer name would be cut, and the tag could
// not find its file again.
bool usable_local_file_name(const file_spec *spec, char name[maximum_path_length + 1])
{
    file_spec_get_path(spec, file_part_name | file_part_extension, name);
    if (std::strlen(name) > size_t(tag_name_length))
        return false;
    char checked[tag_name_length + 1];
    std::strcpy(checked, name);
    return !sanitize_tag_name(checked) && std::strcmp(checked, name) == 0;
}

// Registers the local tag file of a group found on the disk, as the load of the
// database does; NONE when the file is not a local tag of that group, and then, when
// asked, why not.
uint32 register_local_file(const tag_group_definition *row, const file_spec *spec, const char *name,
                           const char **why = nullptr)
{
    const auto refuse = [why](const char *reason) {
        if (why)
            *why = reason;
        return uint32(NONE);
    };
    file_spec file;
    file_spec_copy(&file, spec);
    file.descriptor = -1;
    errno = 0;
    if (!file_open(&file, file_open_read))
        return refuse(std::strerror(errno ? errno : EIO));
    tag_header header;
    const bool read = file_read_from_position(&file, 0, sizeof header, &header);
    const int64 length = int64(file_get_length(&file));
    file_close(&file);
    if (!read)
        return refuse("it is too short to hold a tag header");
    byte_swap_records("tag header", &header, sizeof header, 1, tag_header_byte_swap);
    if (std::strlen(name) > size_t(tag_name_length))
        return refuse("its name is too long");
    if (header.data_offset != local_tag_data_offset || header.owner_file != NONE || header.install_class < -1 ||
        header.install_class > 4 || header.type != _tag_file_local || header.signature != tag_header_signature)
        return refuse("its tag header is damaged");
    if (header.group_tag != row->group_tag)
        return refuse("it holds a tag of another kind");
    if (length - local_tag_data_offset > 0x7FFFFFFF)
        return refuse("it is too long");
    std::memset(header.name, 0, sizeof header.name);
    std::memcpy(header.name, name, std::strlen(name));
    header.data_size = int32(length - local_tag_data_offset);
    header.flags = 0;
    if (row->flags & _tag_group_numbered_flag) {
        while (subgroup_in_effect(row->group_tag, header.subgroup_tag))
            header.subgroup_tag = tag(header.subgroup_tag + 1);
    }
    return register_tag_header(&header);
}

// The tags a replacement took the place of come back when it is abandoned: their
// files were never touched.
void restore_replaced_tags(const replacement *r)
{
    const tag_group_definition *row = get_tag_group_definition(r->group_tag);
    if (!row)
        return;
    const auto restore = [&](const char *name) {
        file_spec spec;
        file_spec_in_group_folder(r->group_tag, name, &spec);
        struct stat status;
        char path[maximum_path_length + 1];
        file_spec_get_path(&spec, file_part_whole, path);
        if (lstat(path, &status) == 0 && S_ISREG(status.st_mode))
            register_local_file(row, &spec, name);
    };
    restore(r->name);
    for (int16 i = 0; i < r->superseded_count; ++i)
        restore(r->superseded[i]);
}

// Creates "<name>:new" afresh (a stale one, or a link planted at that name, is
// removed first, never followed) and writes the header into it.
bool write_new_local_file(const tag_header *header)
{
    char temporary_name[tag_name_length + 8];
    temporary_name_of(header->name, temporary_name);
    file_spec spec;
    file_spec_in_group_folder(header->group_tag, temporary_name, &spec);
    char path[maximum_path_length + 1];
    full_path(&spec, path);
    if (unlink(path) != 0 && errno != ENOENT) {
        const char *reason = note_file_failure(path);
        report_error(error_file_create, source_file, __LINE__, "couldn't create local tag file '%s': %s", path,
                     reason);
        return false;
    }
    if (!create_local_tag_file(temporary_name, header->group_tag))
        return false;
    hooks.fault_point(_replace_temporary_created);

    bool written = false;
    errno = 0;
    int reason = 0;
    if (file_open(&spec, file_open_write)) {
        const tag_header stored = stored_header(header);
        written = file_write_to_position(&spec, 0, sizeof stored, &stored);
        // The player is told why the write failed (a full disk, say), not what the
        // close after it left behind.
        reason = written ? 0 : errno;
        const bool closed = file_close(&spec);
        if (written && !closed)
            reason = errno;
        written = closed && written;
    } else {
        reason = errno;
    }
    if (!written) {
        errno = reason;
        const char *reason = note_file_failure(path);
        report_error(error_file_create, source_file, __LINE__, "couldn't create local tag file '%s': %s", path,
                     reason);
        file_delete(&spec);
        return false;
    }
    hooks.fault_point(_replace_header_written);
    return true;
}

void tag_file_spec(const tag_header *header, file_spec *spec)
{
    get_tag_group_folder(header->group_tag, spec);
    if (replacement_of_header(header)) {
        char temporary_name[tag_name_length + 8];
        temporary_name_of(header->name, temporary_name);
        file_spec_set_name(spec, temporary_name);
    } else {
        file_spec_set_name(spec, header->name);
    }
}

// Every "<name>:new" left in a group's folder by a save that was killed before it
// finished (none of this process's own replacements).
void remove_left_over_replacement_files()
{
    const size_t suffix_length = std::strlen(replacement_suffix);
    for (const tag_group_definition *row = next_tag_group_definition(nullptr); row;
         row = next_tag_group_definition(row)) {
        file_spec folder;
        get_tag_group_folder(row->group_tag, &folder);
        // The listing is collected first: deleting while it is open would disturb it.
        std::vector<file_spec> left_over;
        find_files_start(0, &folder);
        file_spec spec;
        while (find_files_next(&spec)) {
            char name[maximum_path_length + 1];
            file_spec_get_path(&spec, file_part_name | file_part_extension, name);
            const size_t length = std::strlen(name);
            if (length <= suffix_length || std::strcmp(name + length - suffix_length, replacement_suffix) != 0)
                continue;
            bool own = false;
            for (const replacement &r : replacements) {
                char temporary_name[tag_name_length + 8];
                temporary_name_of(r.name, temporary_name);
                own = own || (r.in_use && r.group_tag == row->group_tag && std::strcmp(temporary_name, name) == 0);
            }
            if (!own)
                left_over.push_back(spec);
        }
        for (file_spec &f : left_over) {
            char path[maximum_path_length + 1];
            full_path(&f, path);
            if (unlink(path) == 0)
                log_message(source_file, __LINE__, "removed '%s', left by a save that did not finish", path);
        }
    }
}

} // namespace

void get_tag_group_folder(tag group_tag, file_spec *spec)
{
    file_spec_initialize(spec, file_location_user);
    const tag_group_definition *row = get_tag_group_definition(group_tag);
    const bool own_folder = row && (row->flags & _tag_group_own_folder_flag);
    if (!own_folder)
        file_spec_append_folder(spec, get_tag_folder_name(_tag_folder_local));
    file_spec_append_folder(spec, get_tag_group_name(group_tag));
}

void create_tag_folders()
{
    static const int16 folders[] = {_tag_folder_local, _tag_folder_plugins};
    for (int16 folder : folders) {
        file_spec spec;
        file_spec_initialize(&spec, file_location_user);
        file_spec_append_folder(&spec, get_tag_folder_name(folder));
        if (!file_exists(&spec) && !file_create(&spec))
            report_error(error_file_create, source_file, __LINE__, "couldn't create tags folder '%s': %s.",
                         get_tag_folder_name(folder), std::strerror(errno));
    }
}

tag name_to_local_tag(const char *name) { return name_to_tag_filled(name, tag_name_length, ' '); }

bool create_local_tag_file(const char *name, tag group_tag)
{
    file_spec spec;
    get_tag_group_folder(group_tag, &spec);
    char path[maximum_path_length + 1];
    if (!file_exists(&spec) && !file_create(&spec)) {
        full_path(&spec, path);
        const char *reason = note_file_failure(path);
        report_error(error_file_create, source_file, __LINE__, "couldn't create tag subfolder '%s': %s", path, reason);
        return false;
    }
    errno = 0;
    if (!file_spec_set_name(&spec, name) || !file_create(&spec)) {
        full_path(&spec, path);
        const char *reason = note_file_failure(path);
        report_error(error_file_create, source_file, __LINE__, "couldn't create local tag file '%s': %s", path,
                     reason);
        return false;
    }
    file_close(&spec);
    return true;
}

bool delete_local_tag_file(uint32 tag_identifier)
{
    const tag_header *header = get_tag_header(tag_identifier);
    if (!header)
        return false;
    close_current_local_tag_file();
    file_spec spec;
    tag_file_spec(header, &spec);
    return file_delete(&spec);
}

bool open_local_tag_file(uint32 tag_identifier)
{
    const tag_header *header = get_tag_header(tag_identifier);
    if (!header || !tag_is_local(header))
        return false;
    if (current.open && current.tag_identifier == tag_identifier)
        return true;
    close_current_local_tag_file();
    tag_file_spec(header, &current.spec);
    if (!file_open(&current.spec, file_open_read | file_open_write)) {
        report_error(error_file_open, source_file, __LINE__, "couldn't open local tag file '%s': %s.", header->name,
                     std::strerror(errno));
        return false;
    }
    current.tag_identifier = tag_identifier;
    current.open = true;
    return true;
}

void close_local_tag_file() { close_current_local_tag_file(); }

void close_current_local_tag_file()
{
    if (current.open)
        file_close(&current.spec);
    current.open = false;
    current.tag_identifier = uint32(NONE);
}

bool single_file_read(int32 offset, int32 count, void *buffer)
{
    if (!current.open)
        return false;
    if (!file_read_from_position(&current.spec, offset, count, buffer)) {
        char path[maximum_path_length + 1];
        full_path(&current.spec, path);
        report_error(error_file_read, source_file, __LINE__, "couldn't read #%d bytes from offset #%d in local tag '%s'",
                     count, offset, path);
        return false;
    }
    return true;
}

bool single_file_write(int32 offset, int32 count, const void *data)
{
    if (!current.open)
        return false;
    errno = 0;
    if (!file_write_to_position(&current.spec, offset, count, data)) {
        if (replacement *r = replacement_of_identifier(current.tag_identifier))
            r->failed = true;
        char path[maximum_path_length + 1];
        full_path(&current.spec, path);
        const char *reason = note_file_failure(path);
        report_error(error_file_write, source_file, __LINE__,
                     "couldn't write #%d bytes to offset #%d in local tag '%s': %s", count, offset, path, reason);
        return false;
    }
    return true;
}

bool write_local_tag_header(const tag_header *header)
{
    const tag_header stored = stored_header(header);
    return single_file_write(0, sizeof stored, &stored);
}

int32 local_tag_data_size()
{
    if (!current.open)
        return 0;
    return int32(min_of<uint32>(file_get_length(&current.spec), 0x7FFFFFFF)) - local_tag_data_offset;
}

uint32 new_local_tag(tag group_tag, const char *name, int16 version)
{
    char clean[tag_name_length + 1];
    std::strncpy(clean, name ? name : "", tag_name_length);
    clean[tag_name_length] = 0;
    sanitize_tag_name(clean);
    if (!clean[0])
        return uint32(NONE);

    uint32 same_name[maximum_tag_headers < 64 ? maximum_tag_headers : 64];
    const int16 most = int16(sizeof same_name / sizeof same_name[0]);
    // A tag of that name still being written is given up (the tags it was to replace
    // come back): the new one takes the place of them all.
    int16 found = tags_named(group_tag, clean, same_name, most);
    for (int16 i = 0; i < found; ++i)
        if (replacement_of_identifier(same_name[i]))
            abandon_local_tag(same_name[i]);
    found = tags_named(group_tag, clean, same_name, most);
    tag subgroup_tag;
    if (found > 0) {
        subgroup_tag = get_tag_header(same_name[found - 1])->subgroup_tag;
    } else {
        subgroup_tag = name_to_local_tag(clean);
        while (subgroup_in_effect(group_tag, subgroup_tag))
            subgroup_tag = tag(subgroup_tag + 1);
    }

    const tag_group_definition *row = get_tag_group_definition(group_tag);
    if (!row)
        return uint32(NONE);
    replacement *r = free_replacement();
    if (!r) {
        report_error(error_array_full, source_file, __LINE__,
                     "couldn't create local tag file '%s': #%d local tags are being written already", clean,
                     maximum_replacements);
        return uint32(NONE);
    }
    tag_header header;
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.name, clean, sizeof clean);
    header.group_tag = group_tag;
    header.subgroup_tag = subgroup_tag;
    header.version = version;
    header.data_offset = local_tag_data_offset;
    header.install_class = row->install_class;
    header.type = _tag_file_local;
    header.owner_file = NONE;
    header.signature = tag_header_signature;

    close_current_local_tag_file();
    if (!write_new_local_file(&header))
        return uint32(NONE);

    // The tags of that name leave the database now; their files stay until the new
    // one is in place (finish_local_tag), and come back if it is abandoned.
    std::memset(r, 0, sizeof *r);
    r->in_use = true;
    r->tag_identifier = uint32(NONE);
    r->group_tag = group_tag;
    std::memcpy(r->name, clean, sizeof clean);
    for (int16 i = 0; i < found; ++i) {
        const tag_header *old = get_tag_header_in_effect(same_name[i]);
        if (!old || !tag_is_local(old))
            continue;
        if (std::strcmp(old->name, clean) != 0) {
            if (r->superseded_count < int16(sizeof r->superseded / sizeof r->superseded[0])) {
                std::memcpy(r->superseded[r->superseded_count++], old->name, sizeof old->name);
                free_tag_header(same_name[i]);
            } else {
                delete_local_tag(same_name[i]);
            }
        } else {
            free_tag_header(same_name[i]);   // its file is replaced by the rename
        }
    }

    const uint32 identifier = register_tag_header(&header);
    if (identifier == uint32(NONE)) {
        char temporary_name[tag_name_length + 8];
        temporary_name_of(clean, temporary_name);
        file_spec spec;
        file_spec_in_group_folder(group_tag, temporary_name, &spec);
        file_delete(&spec);
        restore_replaced_tags(r);
        forget_replacement(r);
        return uint32(NONE);
    }
    r->tag_identifier = identifier;
    // Its file is the open local tag file, as for any tag just made.
    if (!open_local_tag_file(identifier)) {
        abandon_local_tag(identifier);
        return uint32(NONE);
    }
    return identifier;
}

bool finish_local_tag(uint32 tag_identifier)
{
    replacement *r = replacement_of_identifier(tag_identifier);
    if (!r)
        return get_tag_header_in_effect(tag_identifier) != nullptr;
    const tag_header *header = get_tag_header(tag_identifier);
    if (!header || r->failed) {
        abandon_local_tag(tag_identifier);
        return false;
    }
    close_current_local_tag_file();
    hooks.fault_point(_replace_data_written);

    file_spec spec;
    tag_file_spec(header, &spec);
    char path[maximum_path_length + 1];
    full_path(&spec, path);
    if (!sync_path(&spec, false)) {
        const char *reason = note_file_failure(path);
        std::perror("finish_local_tag: fsync");
        report_error(error_file_write, source_file, __LINE__, "couldn't write local tag file '%s': %s", path, reason);
        abandon_local_tag(tag_identifier);
        return false;
    }
    hooks.fault_point(_replace_synced);
    errno = 0;
    if (!file_rename(&spec, r->name)) {
        const char *reason = note_file_failure(path);
        report_error(error_file_write, source_file, __LINE__, "couldn't write local tag file '%s': %s", path, reason);
        abandon_local_tag(tag_identifier);
        return false;
    }
    hooks.fault_point(_replace_renamed);
    // The rename itself reaches the disk with the folder.
    if (!sync_path(&spec, true))
        std::perror("finish_local_tag: fsync");
    hooks.fault_point(_replace_folder_synced);

    const replacement done = *r;
    forget_replacement(r);
    for (int16 i = 0; i < done.superseded_count; ++i) {
        file_spec superseded;
        file_spec_in_group_folder(done.group_tag, done.superseded[i], &superseded);
        if (!file_delete(&superseded)) {
            const int reason = errno;
            full_path(&superseded, path);
            report_error(error_file_create, source_file, __LINE__, "couldn't delete local tag file '%s': %s", path,
                         std::strerror(reason));
        }
    }
    return true;
}

namespace {

// A file of the group folder given another subgroup in its tag header, in place: the
// header's bytes are there already, so this needs no room on the disk.
bool set_local_file_subgroup(const file_spec *spec, tag subgroup_tag)
{
    file_spec file;
    file_spec_copy(&file, spec);
    file.descriptor = -1;
    if (!file_open(&file, file_open_read | file_open_write))
        return false;
    tag_header header;
    bool done = file_read_from_position(&file, 0, sizeof header, &header);
    if (done) {
        byte_swap_records("tag header", &header, sizeof header, 1, tag_header_byte_swap);
        header.subgroup_tag = subgroup_tag;
        const tag_header stored = stored_header(&header);
        done = file_write_to_position(&file, 0, sizeof stored, &stored);
    }
    file_close(&file);
    return done;
}

} // namespace

bool finish_local_tag_keeping_replaced(uint32 tag_identifier, const char *kept_name, char *kept)
{
    kept[0] = 0;
    replacement *r = replacement_of_identifier(tag_identifier);
    const tag_group_definition *row = r ? get_tag_group_definition(r->group_tag) : nullptr;
    if (!r || !row)
        return finish_local_tag(tag_identifier);
    // Its owner has made what it wrote whole, short of what it could not write.
    r->failed = false;
    close_current_local_tag_file();
    file_spec old;
    file_spec_in_group_folder(r->group_tag, r->name, &old);
    char path[maximum_path_length + 1];
    full_path(&old, path);
    struct stat status;
    if (lstat(path, &status) == 0 && S_ISREG(status.st_mode)) {
        char name[tag_name_length + 1] = "";
        for (int n = 1; n < 100 && !name[0]; ++n) {
            char candidate[tag_name_length + 1];
            if (n == 1)
                std::snprintf(candidate, sizeof candidate, "%s", kept_name);
            else
                std::snprintf(candidate, sizeof candidate, "%.28s %d", kept_name, n);
            uint32 same_name[1];
            file_spec target;
            file_spec_in_group_folder(r->group_tag, candidate, &target);
            if (tags_named(r->group_tag, candidate, same_name, 1) == 0 && !file_exists(&target))
                std::memcpy(name, candidate, sizeof name);
        }
        // The kept file takes a subgroup of its own: the new tag takes the old one's.
        tag subgroup_tag = name_to_local_tag(name);
        while (subgroup_in_effect(r->group_tag, subgroup_tag))
            subgroup_tag = tag(subgroup_tag + 1);
        if (name[0] && set_local_file_subgroup(&old, subgroup_tag) && file_rename(&old, name)) {
            std::memcpy(kept, name, sizeof name);
            sync_path(&old, true);
        }
    }
    const bool finished = finish_local_tag(tag_identifier);
    if (kept[0]) {
        file_spec spec;
        file_spec_in_group_folder(row->group_tag, kept, &spec);
        if (register_local_file(row, &spec, kept) == uint32(NONE))
            kept[0] = 0;
    }
    return finished;
}

void abandon_local_tag(uint32 tag_identifier)
{
    replacement *r = replacement_of_identifier(tag_identifier);
    if (!r)
        return;
    if (current.open && current.tag_identifier == tag_identifier)
        close_current_local_tag_file();
    char temporary_name[tag_name_length + 8];
    temporary_name_of(r->name, temporary_name);
    file_spec spec;
    file_spec_in_group_folder(r->group_tag, temporary_name, &spec);
    char path[maximum_path_length + 1];
    full_path(&spec, path);
    unlink(path);
    const replacement abandoned = *r;
    forget_replacement(r);
    if (get_tag_header(tag_identifier))
        free_tag_header(tag_identifier);
    restore_replaced_tags(&abandoned);
}

bool local_tag_being_written(uint32 tag_identifier) { return replacement_of_identifier(tag_identifier) != nullptr; }

const char *local_tag_file_failure() { return file_failure; }
void forget_local_tag_file_failure() { file_failure[0] = 0; }

local_tag_hooks &get_local_tag_hooks() { return hooks; }

bool tag_file_write(uint32 *tag_identifier, int32 offset, int32 count, const void *data)
{
    if (!get_tag_header_in_effect(*tag_identifier))
        return false;
    if (offset < 0 || count < 0 || offset > 0x7FFFFFFF - local_tag_data_offset - count)
        return false;
    if (!copy_tag_to_local(tag_identifier))
        return false;
    if (!open_local_tag_file(*tag_identifier) || !single_file_write(local_tag_data_offset + offset, count, data))
        return false;
    get_tag_header(*tag_identifier)->data_size = local_tag_data_size();
    return true;
}

bool tag_file_write_array(uint32 *tag_identifier, int32 offset, int32 count, int32 record_size, const void *data)
{
    const int64 bytes = int64(count) * int64(record_size);
    if (count < 0 || record_size < 0 || bytes > 0x7FFFFFFF)
        return false;
    return tag_file_write(tag_identifier, offset, int32(bytes), data);
}

bool set_tag_info(uint32 *tag_identifier, const tag_info *info)
{
    if (!get_tag_header_in_effect(*tag_identifier) || !copy_tag_to_local(tag_identifier))
        return false;
    tag_header *header = get_tag_header(*tag_identifier);

    char name[tag_name_length + 1];
    std::strncpy(name, info->name, tag_name_length);
    name[tag_name_length] = 0;
    sanitize_tag_name(name);
    if (std::strcmp(name, header->name) != 0) {
        uint32 same_name[1];
        if (!name[0] || tags_named(header->group_tag, name, same_name, 1) > 0)
            return false;
        // Its file has its final name only once it is written whole.
        if (replacement_of_identifier(*tag_identifier))
            return false;
        file_spec spec;
        tag_file_spec(header, &spec);
        // rename would silently replace a file of that name that no tag in effect owns.
        file_spec target;
        get_tag_group_folder(header->group_tag, &target);
        file_spec_set_name(&target, name);
        if (file_exists(&target))
            return false;
        close_current_local_tag_file();
        if (!file_rename(&spec, name))
            return false;
        std::memset(header->name, 0, sizeof header->name);
        std::memcpy(header->name, name, sizeof name);
    }
    header->user_data = info->user_data;
    header->version = info->version;
    header->install_class = int8(info->install_class);
    return open_local_tag_file(*tag_identifier) && write_local_tag_header(header);
}

namespace {

template <typename Change> bool change_tag_info(uint32 *tag_identifier, Change change)
{
    tag_info info;
    if (!get_tag_info(*tag_identifier, &info))
        return false;
    change(info);
    return set_tag_info(tag_identifier, &info);
}

} // namespace

bool set_tag_name(uint32 *tag_identifier, const char *name)
{
    return change_tag_info(tag_identifier, [name](tag_info &info) {
        std::memset(info.name, 0, sizeof info.name);
        std::strncpy(info.name, name, tag_name_length);
    });
}

bool set_tag_user_data(uint32 *tag_identifier, int32 user_data)
{
    return change_tag_info(tag_identifier, [user_data](tag_info &info) { info.user_data = user_data; });
}

bool set_tag_version(uint32 *tag_identifier, int16 version)
{
    return change_tag_info(tag_identifier, [version](tag_info &info) { info.version = version; });
}

bool set_tag_install_class(uint32 *tag_identifier, int16 install_class)
{
    return change_tag_info(tag_identifier, [install_class](tag_info &info) { info.install_class = install_class; });
}

bool copy_tag_to_local(uint32 *tag_identifier)
{
    const tag_header *header = get_tag_header_in_effect(*tag_identifier);
    if (!header)
        return false;
    if (tag_is_local(header))
        return true;

    const slot_pool *pool = get_tag_header_pool();
    for (int16 i = 0; i < pool->high_water; ++i) {
        const tag_header *other = get_tag_header(slot_identifier_at(pool, i));
        if (other && tag_is_local(other) && other->group_tag == header->group_tag &&
            strcasecmp(other->name, header->name) == 0) {
            report_error(error_warning, source_file, __LINE__,
                         "can't copy monolithic tag '%s' to local folder because a local tag already has the same name.",
                         header->name);
            return false;
        }
    }

    const tag_header original = *header;
    void *data = allocate_memory(uint32(max_of(original.data_size, 1)));
    if (!data) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes to '%s' to local folder.",
                     original.data_size, original.name);
        return false;
    }
    bool copied = tag_file_read(*tag_identifier, 0, original.data_size, data);
    uint32 local = uint32(NONE);
    if (copied) {
        local = new_local_tag(original.group_tag, original.name, original.version);
        copied = local != uint32(NONE);
    }
    if (copied) {
        tag_header *created = get_tag_header(local);
        created->user_data = original.user_data;
        created->install_class = original.install_class;
        copied = write_local_tag_header(created) && single_file_write(local_tag_data_offset, original.data_size, data);
        if (copied)
            created->data_size = local_tag_data_size();
        // The copy is in place whole before anything is written to it.
        copied = copied ? finish_local_tag(local) : (abandon_local_tag(local), false);
    }
    free_memory(data);
    if (copied)
        *tag_identifier = local;
    return copied;
}

bool delete_local_tag(uint32 tag_identifier)
{
    const tag_header *header = get_tag_header_in_effect(tag_identifier);
    if (!header)
        return false;
    if (!tag_is_local(header)) {
        report_error(error_warning, source_file, __LINE__, "can't delete '%s' because it is not a local tag.",
                     header->name);
        return false;
    }
    if (replacement *r = replacement_of_identifier(tag_identifier)) {
        // The tags it was to replace went with its creation: their files go with it.
        const replacement deleted = *r;
        abandon_local_tag(tag_identifier);
        uint32 restored[8];
        const int16 count = tags_named(deleted.group_tag, deleted.name, restored, 8);
        for (int16 i = 0; i < count; ++i)
            delete_local_tag(restored[i]);
        return true;
    }
    if (!delete_local_tag_file(tag_identifier)) {
        const int reason = errno;
        file_spec spec;
        tag_file_spec(header, &spec);
        char path[maximum_path_length + 1];
        full_path(&spec, path);
        report_error(error_file_create, source_file, __LINE__, "couldn't delete local tag file '%s': %s", path,
                     std::strerror(reason));
    }
    free_tag_header(tag_identifier);
    return true;
}

void load_local_tags()
{
    for (const tag_group_definition *row = next_tag_group_definition(nullptr); row;
         row = next_tag_group_definition(row)) {
        if (!(row->flags & _tag_group_own_folder_flag))
            continue;
        file_spec folder;
        get_tag_group_folder(row->group_tag, &folder);
        find_files_start(0, &folder);
        file_spec spec;
        while (find_files_next(&spec)) {
            char name[maximum_path_length + 1];
            if (!usable_local_file_name(&spec, name))
                continue;
            register_local_file(row, &spec, name);
        }
    }

    // A reload of the database while local tags are being written (a film being
    // recorded) finds them again in their temporary files, in place of the tags they
    // are to replace.
    for (replacement &r : replacements) {
        if (!r.in_use)
            continue;
        const tag_group_definition *row = get_tag_group_definition(r.group_tag);
        char temporary_name[tag_name_length + 8];
        temporary_name_of(r.name, temporary_name);
        file_spec spec;
        file_spec_in_group_folder(r.group_tag, temporary_name, &spec);
        uint32 same_name[8];
        const int16 found = tags_named(r.group_tag, r.name, same_name, 8);
        for (int16 i = 0; i < found; ++i)
            if (tag_is_local(get_tag_header(same_name[i])))
                free_tag_header(same_name[i]);
        r.tag_identifier = row ? register_local_file(row, &spec, r.name) : uint32(NONE);
        if (r.tag_identifier == uint32(NONE))
            forget_replacement(&r);
    }
}

int16 rescan_local_tag_group(tag group_tag)
{
    const tag_group_definition *row = get_tag_group_definition(group_tag);
    if (!row || !(row->flags & _tag_group_own_folder_flag))
        return 0;
    // The tags whose files have gone.
    static uint32 identifiers[maximum_tags_of_group];
    const int16 count = get_tags_of_group(group_tag, identifiers);
    for (int16 i = 0; i < count; ++i) {
        const tag_header *header = get_tag_header(identifiers[i]);
        if (!header || !tag_is_local(header) || local_tag_being_written(identifiers[i]))
            continue;
        file_spec spec;
        tag_file_spec(header, &spec);
        char path[maximum_path_length + 1];
        full_path(&spec, path);
        struct stat status;
        if (lstat(path, &status) != 0 || !S_ISREG(status.st_mode))
            free_tag_header(identifiers[i]);
    }
    // The files that came; a file that is no tag of the group is counted, and why it is
    // not is logged (once for each file and reason).
    int16 unreadable = 0;
    file_spec folder;
    get_tag_group_folder(group_tag, &folder);
    find_files_start(0, &folder);
    file_spec spec;
    while (find_files_next(&spec)) {
        char name[maximum_path_length + 1];
        if (!usable_local_file_name(&spec, name))
            continue;
        uint32 same_name[8];
        const int16 found = tags_named(group_tag, name, same_name, 8);
        bool registered = false;
        for (int16 i = 0; i < found; ++i)
            registered = registered || tag_is_local(get_tag_header(same_name[i]));
        const char *why = "";
        if (registered || register_local_file(row, &spec, name, &why) != uint32(NONE))
            continue;
        ++unreadable;
        char path[maximum_path_length + 1], line[2 * maximum_path_length];
        full_path(&spec, path);
        std::snprintf(line, sizeof line, "'%s' could not be read: %s", path, why);
        if (first_report_of(line))
            log_message(source_file, __LINE__, "%s", line);
    }
    return unreadable;
}

bool acquire_single_instance_lock()
{
    if (lock.descriptor >= 0)
        return true;
    file_spec spec;
    file_spec_initialize(&spec, file_location_user);
    file_spec_append_folder(&spec, get_tag_folder_name(_tag_folder_local));
    file_spec_set_name(&spec, single_instance_lock_name);
    char path[maximum_path_length + 1];
    full_path(&spec, path);

    // The file is made with an exclusive create, or an existing one is taken over
    // under an advisory lock, so that two copies starting together cannot both win.
    // A copy that runs holds that advisory lock for as long as it runs: once this
    // process holds it, the file is stale whatever number it records (a number a
    // dead copy left may since have been given to another process).
    lock_failure[0] = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool created = true;
        int descriptor = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (descriptor < 0) {
            if (errno != EEXIST)
                return lock_failed(path, "make");
            created = false;
            descriptor = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (descriptor < 0) {
                if (errno == ENOENT)
                    continue;
                return lock_failed(path, "open");
            }
        }
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int reason = errno;
            close(descriptor);
            if (reason == EWOULDBLOCK)
                return false;   // another copy runs
            errno = reason;
            return lock_failed(path, "lock");
        }
        struct stat by_path, by_descriptor;
        if (stat(path, &by_path) != 0 || fstat(descriptor, &by_descriptor) != 0 ||
            by_path.st_ino != by_descriptor.st_ino || by_path.st_dev != by_descriptor.st_dev) {
            // Released and deleted by its owner while we were opening it.
            close(descriptor);
            continue;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%10d", int(getpid()));
        errno = 0;
        if (ftruncate(descriptor, 0) != 0 || pwrite(descriptor, text, 10, 0) != 10) {
            const int reason = errno ? errno : ENOSPC;
            if (created)
                unlink(path);
            close(descriptor);
            errno = reason;
            return lock_failed(path, "write");
        }
        lock.descriptor = descriptor;
        std::strcpy(lock.path, path);
        if (!lock_release_registered) {
            lock_release_registered = true;
            std::atexit(release_single_instance_lock);
        }
        // Only one copy gets here: what a killed save of an earlier run left goes.
        remove_left_over_replacement_files();
        return true;
    }
    errno = EAGAIN;
    return lock_failed(path, "take over");
}

const char *single_instance_lock_failure() { return lock_failure; }

void release_single_instance_lock()
{
    if (lock.descriptor < 0)
        return;
    unlink(lock.path);
    close(lock.descriptor);
    lock.descriptor = -1;
}

} // namespace vask
