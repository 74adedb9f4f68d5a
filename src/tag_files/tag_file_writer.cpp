// Writing monolithic tag files: the writer itself, the base, plug-in and patch files
// built from local tags, and the CD-ROM cache file of a map's tags. Called by the
// map set-up (the cache) and by the sample data builder. Main thread only.
#include "tag_files/tag_file_writer.h"

#include "cseries/byte_stream.h"
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/sorting.h"
#include "tag_files/tag_file_plugins.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vask {

namespace {

// Copies tags in effect out of the files that hold them into one new monolithic file. Callers
// differ in how they pick the tags: select_tags runs a filter over the header pool, while
// build_cd_cache_file looks up listed pairs and sorts them by where they lie. Both ways end in
// write_monolithic_file, which lays down blank headers, streams the tag data after them while
// taking its checksum, and then goes back to write the real headers. A finished cache is
// registered by load_cache_file, and unload_cache_files has to run before a new one is built.
constexpr const char *source_file = "tag_files/tag_file_writer";
constexpr int32 cache_progress_steps = 40;

tag_writer_hooks writer_hooks = {};

bool group_kept_in_own_folder(tag group_tag)
{
    const tag_group_definition *row = get_tag_group_definition(group_tag);
    return row && (row->flags & _tag_group_own_folder_flag);
}

bool group_is_game_data(tag group_tag)
{
    const tag_group_definition *row = get_tag_group_definition(group_tag);
    return row && (row->flags & _tag_group_game_data_flag);
}

// The cache is made afresh only by an exclusive create that follows no link,
// readable by its owner alone; whatever held its name before (a stale cache, or a
// link, which is removed, not followed) goes first.
bool create_private_file(file_spec *spec)
{
    char path[maximum_path_length + 1];
    file_spec_get_path(spec, file_part_whole, path);
    // A missing file is no failure. Another unlink error stops here, since the exclusive create
    // could not succeed with the name still taken.
    if (unlink(path) != 0 && errno != ENOENT)
        return false;
    const int descriptor = create_new_private_file(path, O_RDWR);
    if (descriptor < 0)
        return false;
    spec->descriptor = descriptor;
    return true;
}

// Leaves spec open for reading and writing on a new file, or returns false. An old file of that
// name is removed first, so a failure after that point does not bring it back.
bool create_and_open(file_spec *spec, int16 file_type)
{
    if (file_type == _tag_file_cache)
        return create_private_file(spec);
    if (file_exists(spec))
        file_delete(spec);
    if (!file_create(spec))
        return false;
    file_close(spec);
    return file_open(spec, file_open_read | file_open_write);
}

// A cache file is used only when it is a plain file of this user's own.
bool cache_file_is_ours(const file_spec *spec)
{
    char path[maximum_path_length + 1];
    file_spec_get_path(spec, file_part_whole, path);
    struct stat status;
    // lstat looks at the name itself, so a symbolic link fails S_ISREG even when it points at a
    // plain file of this user.
    if (lstat(path, &status) != 0)
        return false;
    return S_ISREG(status.st_mode) && status.st_uid == getuid();
}

struct cache_entry {
    uint32 tag_identifier;
    int32 owner;
    int32 data_offset;
};

// Orders by file, then by offset, so that the later copy reads a file's tags front to back. Owners
// 2, 1, 1 with offsets 50, 900, 300 come out as (1, 300), (1, 900), (2, 50).
int32 compare_cache_entries(const void *a, const void *b)
{
    const cache_entry *x = static_cast<const cache_entry *>(a);
    const cache_entry *y = static_cast<const cache_entry *>(b);
    if (x->owner != y->owner)
        return x->owner < y->owner ? -1 : 1;
    if (x->data_offset != y->data_offset)
        return x->data_offset < y->data_offset ? -1 : 1;
    return 0;
}

// Matches by type alone, the other query fields being left as wildcards. The data argument is
// ignored, so this can stand in as the default filter whatever filter_data was passed.
bool local_tag_filter(const tag_header *header, const void *)
{
    tag_info query;
    clear_tag_query(&query);
    query.type = _tag_file_local;
    return tag_matches_query(header, &query);
}

struct install_class_filter_data {
    int16 install_class;
};

bool local_tag_of_install_class(const tag_header *header, const void *data)
{
    const install_class_filter_data *filter = static_cast<const install_class_filter_data *>(data);
    return local_tag_filter(header, nullptr) && header->install_class == filter->install_class;
}

} // namespace

tag_writer_hooks &get_tag_writer_hooks() { return writer_hooks; }

// Returns true once the complete file is written. A file created here comes back closed, and is
// deleted again if a later step fails. The tags must stay in effect for the whole call, since
// their headers are fetched again while copying. The layout is file header, entry points, tag
// headers, then data in the order of tag_identifiers.
bool write_monolithic_file(file_spec *spec, const char *text, int16 file_type, int16 patch_number,
                           const uint32 *tag_identifiers, int32 count)
{
    char file_name[maximum_path_length + 1];
    file_spec_get_path(spec, file_part_name | file_part_extension, file_name);
    char path[maximum_path_length + 1];
    file_spec_get_path(spec, file_part_whole, path);

    uint8 *copy_buffer = static_cast<uint8 *>(allocate_memory(monolithic_copy_buffer_size));
    uint32 *tags = static_cast<uint32 *>(allocate_memory(uint32(max_of(count, 1)) * sizeof(uint32)));
    tag_header *headers = static_cast<tag_header *>(allocate_memory(uint32(max_of(count, 1)) * sizeof(tag_header)));
    if (!copy_buffer || !tags || !headers) {
        free_memory(copy_buffer);
        free_memory(tags);
        free_memory(headers);
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate memory for new monolithic file '%s'",
                     file_name);
        return false;
    }
    // Identifiers not in effect and groups kept in their own folder drop out silently; from here
    // on n, not count, is the number of tags in the file.
    int32 n = 0;
    for (int32 i = 0; i < count; ++i) {
        const tag_header *header = get_tag_header_in_effect(tag_identifiers[i]);
        if (header && !group_kept_in_own_folder(header->group_tag))
            tags[n++] = tag_identifiers[i];
    }

    bool success = true;
    // A file of more tags than a reader takes would be refused whole when loaded.
    if (n > maximum_monolithic_tags) {
        report_error(error_file_write, source_file, __LINE__, "too many tags (#%d) for new monolithic file '%s'", n,
                     file_name);
        success = false;
    }

    int16 entry_point_count = 0;
    tag_file_entry_point *entry_points = success ? build_entry_points_for_tags(tags, n, &entry_point_count) : nullptr;

    // Creation waits until the tag count has passed, because it destroys the file that had this
    // name before.
    if (success && !create_and_open(spec, file_type)) {
        report_error(error_file_write, source_file, __LINE__, "couldn't create and open new monolithic file '%s'",
                     path);
        success = false;
    }
    const bool created = success;

    monolithic_file_header file_header;
    std::memset(&file_header, 0, sizeof file_header);
    const int32 entry_bytes = int32(entry_point_count) * int32(sizeof(tag_file_entry_point));
    const int32 headers_offset = int32(sizeof file_header) + entry_bytes;
    if (success) {
        // Zeroed headers hold the place of the real ones, whose offsets, checksum and file length
        // are known only after the copy. A file left in this state is refused by
        // read_monolithic_header: its file_size of 0 is not greater than the 0 bytes of its tag
        // headers.
        std::memset(headers, 0, sizeof(tag_header) * size_t(max_of(n, 1)));
        if (entry_point_count > 0)
            byte_swap_records("entry point", entry_points, sizeof(tag_file_entry_point), entry_point_count,
                              tag_file_entry_point_byte_swap);
        success = file_write_to_position(spec, 0, sizeof file_header, &file_header) &&
                  (entry_bytes == 0 || file_write_to_position(spec, sizeof file_header, entry_bytes, entry_points)) &&
                  (n == 0 || file_write_to_position(spec, headers_offset, n * int32(sizeof(tag_header)), headers));
        if (!success)
            report_error(error_file_write, source_file, __LINE__,
                         "couldn't write default header for new monolithic file '%s'", path);
    }

    uint32 crc;
    tag_crc32_start(&crc);
    bool game_data = false;
    int32 position = headers_offset + n * int32(sizeof(tag_header));
    int32 progress_step = 0;
    for (int32 i = 0; i < n && success; ++i) {
        const tag_header *source = get_tag_header_in_effect(tags[i]);
        if (group_is_game_data(source->group_tag))
            game_data = true;
        // The source's owner_file and identifier_salt are copied as they stand;
        // read_monolithic_tag_headers and register_tag_header set both afresh when the file is
        // loaded.
        headers[i] = *source;
        headers[i].flags = 0;
        headers[i].data_offset = position;
        headers[i].type = int8(file_type);
        // Calls the hook when the step changes, not for each tag. With 100 tags the first call
        // comes at i = 3 (120 / 100 = 1) and the last at i = 98 (3920 / 100 = 39).
        if (file_type == _tag_file_cache && i * cache_progress_steps / n != progress_step) {
            progress_step = i * cache_progress_steps / n;
            writer_hooks.advance_loading_progress();
        }
        // Subtracting from the limit tests whether position + data_size fits in int32 without
        // forming a sum that could overflow.
        if (source->data_size > maximum_monolithic_tag_size || source->data_size > 0x7FFFFFFF - position) {
            report_error(error_file_write, source_file, __LINE__, "failed to write to new monolithic file");
            success = false;
            break;
        }
        // A tag of 1200000 bytes goes through the buffer as 524288, 524288 and 151424 bytes. An
        // empty tag skips the loop and shares its data_offset with the tag after it.
        for (int32 done = 0; done < source->data_size && success;) {
            const int32 piece = min_of(monolithic_copy_buffer_size, source->data_size - done);
            if (!tag_file_read(tags[i], done, piece, copy_buffer)) {
                success = false;
                break;
            }
            tag_crc32_accumulate(&crc, copy_buffer, piece);
            if (!file_write_to_position(spec, position, piece, copy_buffer)) {
                report_error(error_file_write, source_file, __LINE__, "failed to write to new monolithic file");
                success = false;
                break;
            }
            position += piece;
            done += piece;
        }
    }

    if (success) {
        file_header.file_type = file_type;
        file_header.patch_number = patch_number;
        char name[sizeof file_header.name] = {};
        std::memcpy(name, file_name, size_t(min_of<int32>(int32(std::strlen(file_name)), tag_name_length)));
        sanitize_tag_name(name);
        std::memcpy(file_header.name, name, sizeof name);
        if (text)
            std::strncpy(file_header.text, text, sizeof file_header.text - 1);
        file_header.entry_point_count = entry_point_count;
        file_header.tag_count = int16(n);
        file_header.content_checksum = crc;
        file_header.game_data_flag = game_data ? 1 : 0;
        // The reader requires this to equal the file's real length, so it is taken after the last
        // data write; rewriting the headers in place does not change it.
        file_header.file_size = int32(min_of<uint32>(file_get_length(spec), 0x7FFFFFFF));
        file_header.reserved = 0;
        file_header.signature = monolithic_file_signature;
        file_header.header_crc = 0;

        // The checksum is taken over the header's bytes in file order with header_crc at 0, so
        // whoever recomputes it must clear that field first. The second swap starts again from
        // file_header, because stored is already swapped and lacks the checksum.
        monolithic_file_header stored = file_header;
        byte_swap_records("monolithic file header", &stored, sizeof stored, 1, monolithic_file_header_byte_swap);
        uint32 header_crc;
        tag_crc32_start(&header_crc);
        tag_crc32_accumulate(&header_crc, &stored, sizeof stored);
        file_header.header_crc = header_crc;
        stored = file_header;
        byte_swap_records("monolithic file header", &stored, sizeof stored, 1, monolithic_file_header_byte_swap);
        if (n > 0)
            byte_swap_records("tag header", headers, sizeof(tag_header), n, tag_header_byte_swap);
        success = file_write_to_position(spec, 0, sizeof stored, &stored) &&
                  (n == 0 || file_write_to_position(spec, headers_offset, n * int32(sizeof(tag_header)), headers));
        if (!success)
            report_error(error_file_write, source_file, __LINE__,
                         "couldn't rewrite headers for new monolithic file '%s'", path);
    }

    if (created) {
        file_close(spec);
        if (!success)
            file_delete(spec);
    }
    free_memory(entry_points);
    free_memory(copy_buffer);
    free_memory(tags);
    free_memory(headers);
    return success;
}

// Returns the number of tags in effect that pass the filter, taken in pool order. A null
// tag_identifiers just counts, and a negative maximum means no limit; otherwise the array needs
// room for maximum identifiers.
int32 select_tags(tag_filter filter, const void *filter_data, uint32 *tag_identifiers, int32 maximum)
{
    const slot_pool *pool = get_tag_header_pool();
    int32 count = 0;
    for (int16 i = 0; i < pool->high_water; ++i) {
        if (maximum >= 0 && count >= maximum)
            break;
        const uint32 identifier = slot_identifier_at(pool, i);
        const tag_header *header = get_tag_header_in_effect(identifier);
        if (!header || !filter(header, filter_data))
            continue;
        if (tag_identifiers)
            tag_identifiers[count] = identifier;
        ++count;
    }
    return count;
}

bool write_monolithic_file_from_filter(file_spec *spec, const char *text, tag_filter filter, const void *filter_data,
                                       int16 file_type, int16 patch_number)
{
    uint32 *tags = static_cast<uint32 *>(allocate_memory(uint32(maximum_tag_headers) * sizeof(uint32)));
    if (!tags) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate memory for new monolithic file '%s'",
                     spec->path);
        return false;
    }
    const int32 count = select_tags(filter, filter_data, tags, maximum_tag_headers);
    const bool written = write_monolithic_file(spec, text, file_type, patch_number, tags, count);
    free_memory(tags);
    return written;
}

// Writes into the plug-in folder of the user location, with the local tags when filter is null. A
// long name is cut to tag_name_length characters, and one with nothing left after sanitizing
// returns false without a report.
bool write_monolithic_file_from_query(const char *name, const char *text, bool is_patch, int16 patch_number,
                                      tag_filter filter, const void *filter_data)
{
    char clean[tag_name_length + 1];
    std::strncpy(clean, name, tag_name_length);
    clean[tag_name_length] = 0;
    sanitize_tag_name(clean);
    if (!clean[0])
        return false;
    file_spec spec;
    file_spec_initialize(&spec, file_location_user);
    file_spec_append_folder(&spec, get_tag_folder_name(_tag_folder_plugins));
    file_spec_set_name(&spec, clean);
    return write_monolithic_file_from_filter(&spec, text, filter ? filter : local_tag_filter, filter_data,
                                             is_patch ? int16(_tag_file_patch) : int16(_tag_file_plugin),
                                             patch_number);
}

// A failed install class does not stop the others; it makes the result false, and the files
// already written stay.
bool build_base_tag_files()
{
    file_spec folder;
    file_spec_initialize(&folder, file_location_user);
    file_spec_append_folder(&folder, get_tag_folder_name(_tag_folder_tags));
    if (!file_exists(&folder))
        file_create(&folder);

    bool all = true;
    for (int16 install_class = 0; install_class < number_of_install_classes; ++install_class) {
        file_spec spec;
        file_spec_copy(&spec, &folder);
        file_spec_set_name(&spec, get_base_file_name(install_class));
        const install_class_filter_data filter = {install_class};
        if (!write_monolithic_file_from_filter(&spec, "", local_tag_of_install_class, &filter, _tag_file_base, 0))
            all = false;
    }
    return all;
}

// Compares group and subgroup, not identifiers, so a listed tag also selects another header of the
// same tag, such as the copy that overrides it.
bool tag_in_list(const tag_header *header, const void *identifier_list)
{
    for (const uint32 *p = static_cast<const uint32 *>(identifier_list); *p; ++p) {
        const tag_header *listed = get_tag_header(*p);
        if (listed && listed->group_tag == header->group_tag && listed->subgroup_tag == header->subgroup_tag)
            return true;
    }
    return false;
}

void build_cache_file_spec(file_spec *spec)
{
    char name[tag_name_length + 1] = "cache.";
    std::strncat(name, get_user_name(), sizeof name - std::strlen(name) - 1);
    // A login name never names another folder.
    for (char *p = name; *p; ++p)
        if (*p == '/')
            *p = '_';
    // In the per-user folder: in a folder every user can write ("/tmp") another user
    // could take the name first, and the cache would never be written.
    file_spec_initialize(spec, file_location_user);
    file_spec_set_name(spec, name);
}

// Takes the listed tags whose copy in effect lies on the CD-ROM. Tags that are unknown, local or
// held by a file in another location are left out; if none remain, a file without tags is still
// written.
bool build_cd_cache_file(const tag *pairs, int16 count)
{
    cache_entry *entries = static_cast<cache_entry *>(allocate_memory(uint32(max_of<int16>(count, 1)) * sizeof(cache_entry)));
    uint32 *tags = static_cast<uint32 *>(allocate_memory(uint32(max_of<int16>(count, 1)) * sizeof(uint32)));
    if (!entries || !tags) {
        free_memory(entries);
        free_memory(tags);
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate memory for new monolithic file '%s'",
                     "cache");
        return false;
    }
    int32 kept = 0;
    for (int16 i = 0; i < count; ++i) {
        const uint32 identifier = find_tag(pairs[2 * i], pairs[2 * i + 1]);
        const tag_header *header = get_tag_header_in_effect(identifier);
        if (!header || header->owner_file == NONE)
            continue;
        const tag_file_record *file = get_tag_file_record(header->owner_file);
        if (!file || file->spec.location != file_location_cdrom)
            continue;
        entries[kept++] = {identifier, header->owner_file, header->data_offset};
    }
    heap_sort(entries, kept, sizeof(cache_entry), compare_cache_entries);
    for (int32 i = 0; i < kept; ++i)
        tags[i] = entries[i].tag_identifier;

    file_spec spec;
    build_cache_file_spec(&spec);
    const bool written = write_monolithic_file(&spec, "", _tag_file_cache, -1, tags, kept);
    free_memory(entries);
    free_memory(tags);
    return written;
}

// The owner and the file type are checked before tags are registered. On success the file stays
// open in its record until unload_cache_files or dispose_tag_files closes it.
bool load_cache_file()
{
    file_spec spec;
    build_cache_file_spec(&spec);
    if (!cache_file_is_ours(&spec))
        return false;
    monolithic_file_header header;
    if (!read_monolithic_header(&spec, &header) || header.file_type != _tag_file_cache)
        return false;
    return read_monolithic_tag_headers(&spec, &header, true) != NONE;
}

// While an old cache is loaded its copies may be the ones in effect, and as they lie in the user
// folder build_cd_cache_file would leave those tags out. Unloading first lets the CD-ROM copies
// take effect again.
void unload_cache_files()
{
    const slot_pool *pool = get_tag_file_pool();
    for (int16 i = 0; i < pool->high_water; ++i) {
        const tag_file_record *file = get_tag_file_record(i);
        if (file && file->header.file_type == _tag_file_cache)
            unload_monolithic_file(i);
    }
}

} // namespace vask
