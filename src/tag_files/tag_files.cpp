// The tag database: its four pools, loading base files, patches and local tags,
// the winner of each group and subgroup, lookups, reads and the read-ahead window,
// the data checksum and the entry point list. Loaded by the shell; read by every
// content module. Main thread only.
#include "tag_files/tag_files.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_file_plugins.h"

#include <cstdlib>
#include <cstring>

namespace vask {

namespace {

// Keeps the headers of loaded tags in a slot pool and decides which one is in effect when several
// share a group and subgroup. load_tag_files fills the pool from base files, patches, plug-ins and
// local tags, in that order; register_tag_header and free_tag_header keep the hash index and the
// override flags in step. find_tag gives an identifier, which tag_file_read and
// tag_file_read_ahead turn into bytes from the owning file. The state sits in one database object,
// and initialize_tag_files must run first. Plug-in and entry point records outlive
// dispose_tag_files.
constexpr const char *source_file = "tag_files/tag_files";
// A power of two above the header pool's size: lookups stay short chains.
constexpr int32 tag_index_buckets = 16384;

// Slot indices tie the parts together: a header's owner_file indexes files, patches_in_use indexes
// plugins, and the bucket arrays index headers.
struct tag_database {
    slot_pool *headers;
    slot_pool *files;
    slot_pool *plugins;
    slot_pool *entry_points;

    // The window holds read_ahead_length bytes of file read_ahead_owner, starting at
    // read_ahead_start. An owner of NONE means the window must not be used, whatever the other
    // fields say.
    uint8 *read_ahead;
    int16 read_ahead_owner;
    int32 read_ahead_start;
    int32 read_ahead_length;

    bool loaded;
    int16 patch_level;
    uint32 data_checksum;
    uint32 patch_checksum;
    int16 patch_count;
    int16 patches_in_use[maximum_tag_file_plugins];
    // These flags stay set through dispose_tag_files, as the entry point pool stays filled, so a
    // reload does not add the same entry points twice. They are cleared together with that pool.
    bool install_class_entry_points_read[number_of_install_classes];
    bool entry_points_generated;

    // The headers of each {group, subgroup} hash bucket, chained in ascending index
    // order so that the winner is decided in pool order.
    int16 bucket_heads[tag_index_buckets];
    int16 next_in_bucket[maximum_tag_headers];
};

tag_database database;
bool initialized = false;
tag_database_hooks database_hooks = {};

// The final mask gives 0 to 16383 and spreads over the whole table because tag_index_buckets is a
// power of two. Different tags may share a bucket, so code that walks a chain has to compare group
// and subgroup as well.
uint32 bucket_of(tag group_tag, tag subgroup_tag)
{
    uint32 h = group_tag * 0x9E3779B1u;
    h ^= subgroup_tag + 0x7F4A7C15u + (h << 6) + (h >> 2);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h & (tag_index_buckets - 1);
}

tag_header *header_at(int32 index)
{
    return static_cast<tag_header *>(
        get_slot(database.headers, make_slot_identifier(0, int16(index))));
}

// Chains end in NONE because 0 is a valid header index; zeroed arrays would make the buckets point
// at header 0.
void clear_tag_index()
{
    for (int16 &head : database.bucket_heads)
        head = NONE;
    for (int16 &next : database.next_in_bucket)
        next = NONE;
}

// Walks the links, not the entries, so that the head and the middle of a chain are handled alike.
// Putting 5 into the chain 3, 9 stops at the link out of 3: next_in_bucket[5] becomes 9 and
// next_in_bucket[3] becomes 5. The index must not be in the chain already.
void index_header(int16 index, const tag_header *header)
{
    int16 *link = &database.bucket_heads[bucket_of(header->group_tag, header->subgroup_tag)];
    while (*link != NONE && *link < index)
        link = &database.next_in_bucket[*link];
    database.next_in_bucket[index] = *link;
    *link = index;
}

// The header must still hold the group and subgroup it was indexed with, since they pick the chain
// to search.
void unindex_header(int16 index, const tag_header *header)
{
    int16 *link = &database.bucket_heads[bucket_of(header->group_tag, header->subgroup_tag)];
    while (*link != NONE && *link != index)
        link = &database.next_in_bucket[*link];
    if (*link == index)
        *link = database.next_in_bucket[index];
    database.next_in_bucket[index] = NONE;
}

const tag_file_plugin *plugin_record(int16 index)
{
    return static_cast<const tag_file_plugin *>(get_slot(database.plugins, make_slot_identifier(0, index)));
}

// The first patch in pool order with that number, or none.
const tag_file_plugin *first_patch_numbered(int16 patch_number)
{
    for (int16 i = 0; i < database.plugins->high_water; ++i) {
        const tag_file_plugin *plugin = plugin_record(i);
        if (plugin && plugin->is_patch && plugin->patch_number == patch_number)
            return plugin;
    }
    return nullptr;
}

uint32 data_checksum_seed()
{
    const int16 version = database_hooks.local_game_version();
    // Any fixed function of the version will do, as long as every machine of one
    // version forms the same seed.
    return 0x56534B32u ^ (uint32(uint16(version)) * 0x9E3779B1u);
}

// Exclusive or makes the result independent of the order in which the base files were loaded.
uint32 base_files_checksum()
{
    uint32 checksum = 0;
    for (int16 i = 0; i < database.files->high_water; ++i) {
        const tag_file_record *file = get_tag_file_record(i);
        if (file && file->header.file_type == _tag_file_base)
            checksum ^= file->header.content_checksum;
    }
    return checksum;
}

void close_all_tag_files()
{
    for (int16 i = 0; i < database.files->high_water; ++i) {
        tag_file_record *file = get_tag_file_record(i);
        if (file && file->spec.descriptor > 0)
            file_close(&file->spec);
    }
}

// The window is filled up to the end of the tag being read, never past it: the bytes
// of the tags after it are read only when they are needed.
bool read_ahead_fill(tag_file_record *file, int16 owner, int32 position, int32 tag_end)
{
    // At position 8000 in a tag that ends at 10000 this fills 2000 bytes, or the buffer's size if
    // that is smaller. A position right at the tag's end gives an empty window and no error.
    const int32 remaining = min_of(file->header.file_size, tag_end) - position;
    const int32 length = min_of(tag_read_ahead_size, remaining);
    // The owner is withdrawn before the read and set again after it, so a failed read cannot leave
    // partly overwritten bytes passing for a good window.
    database.read_ahead_owner = NONE;
    if (length < 0)
        return false;
    if (length > 0 && !file_read_at(&file->spec, position, length, database.read_ahead))
        return false;
    database.read_ahead_owner = owner;
    database.read_ahead_start = position;
    database.read_ahead_length = length;
    return true;
}

// Offsets and counts come from callers that took them from tag data: a read that
// does not lie within the tag's bytes is refused.
bool read_lies_within_tag(const tag_header *header, int32 offset, int32 count)
{
    // The last test subtracts instead of adding, so a huge count cannot overflow it. In a tag of
    // 100 bytes, offset 90 with count 20 is refused as 20 > 10, while offset 100 with count 0
    // passes.
    return offset >= 0 && count >= 0 && offset <= header->data_size && count <= header->data_size - offset;
}

// Accepts a header whose name is terminated and unchanged by sanitizing, and whose data lies
// between data_section_start and file_length. In a file of 1000 bytes, data at offset 900 may be
// 100 bytes long but not 101. The offset is tested first, so the final subtraction cannot go
// negative.
bool header_is_valid(const tag_header &header, int32 data_section_start, int32 file_length)
{
    if (std::memchr(header.name, 0, sizeof header.name) == nullptr)
        return false;
    char name[sizeof header.name];
    std::memcpy(name, header.name, sizeof name);
    if (sanitize_tag_name(name) || std::strcmp(name, header.name) != 0)
        return false;
    if (header.signature != tag_header_signature)
        return false;
    if (header.data_size < 0 || header.data_size > maximum_monolithic_tag_size)
        return false;
    if (header.data_offset < data_section_start || header.data_offset > file_length)
        return false;
    return header.data_size <= file_length - header.data_offset;
}

void file_full_path(const file_spec *spec, char *path)
{
    file_spec_get_path(spec, file_part_whole, path);
}

bool load_base_file(int16 install_class, int16 location)
{
    file_spec spec;
    file_spec_initialize(&spec, location);
    file_spec_append_folder(&spec, get_tag_folder_name(_tag_folder_tags));
    file_spec_set_name(&spec, get_base_file_name(install_class));

    monolithic_file_header header;
    if (!read_monolithic_header(&spec, &header) || header.file_type != _tag_file_base)
        return false;
    const int16 owner = read_monolithic_tag_headers(&spec, &header, true);
    if (owner == NONE)
        return false;
    if (!database.install_class_entry_points_read[install_class]) {
        // Set before the read, so entry points that fail to load are not tried again until the
        // flags are cleared.
        database.install_class_entry_points_read[install_class] = true;
        tag_file_record *file = get_tag_file_record(owner);
        read_monolithic_entry_points(&file->spec, &file->header, NONE);
    }
    return true;
}

} // namespace

tag_database_hooks &get_tag_database_hooks() { return database_hooks; }

slot_pool *get_tag_header_pool() { return database.headers; }
slot_pool *get_tag_file_pool() { return database.files; }
slot_pool *get_tag_plugin_pool() { return database.plugins; }
slot_pool *get_tag_entry_point_pool() { return database.entry_points; }

// A second call does nothing. If a pool cannot be allocated, initialized stays false and the
// lookups answer as if there were no tags.
void initialize_tag_files()
{
    if (initialized)
        return;
    create_tag_folders();
    database.headers = new_slot_pool("tag header", maximum_tag_headers, sizeof(tag_header));
    database.files = new_slot_pool("tag file", maximum_open_tag_files, sizeof(tag_file_record));
    database.plugins = new_slot_pool("tag file plugin", maximum_tag_file_plugins, sizeof(tag_file_plugin));
    database.entry_points =
        new_slot_pool("tag file entry points", maximum_tag_file_entry_points, sizeof(tag_file_entry_record));
    if (!database.headers || !database.files || !database.plugins || !database.entry_points) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate memory for tag file globals");
        return;
    }
    make_slot_pool_valid(database.headers);
    make_slot_pool_valid(database.files);
    make_slot_pool_valid(database.plugins);
    make_slot_pool_valid(database.entry_points);
    clear_tag_index();
    database.read_ahead_owner = NONE;
    database.patch_level = 1;
    initialized = true;
    std::atexit(dispose_tag_files);
}

// Throws away the loaded tags and builds the set afresh. plugin_indices are slots of the plug-in
// pool, which dispose_tag_files leaves filled; a patch_level of NONE picks the highest unbroken
// one. On false, tags that were registered before the failure remain until the next
// dispose_tag_files.
bool load_tag_files(const int16 *plugin_indices, int16 count, int16 patch_level)
{
    dispose_tag_files();
    database.read_ahead = static_cast<uint8 *>(allocate_memory(tag_read_ahead_size));
    if (!database.read_ahead) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate %d bytes for readahead buffer",
                     tag_read_ahead_size);
        return false;
    }
    database.read_ahead_owner = NONE;

    if (patch_level == NONE)
        patch_level = highest_patch_level();
    database.patch_level = patch_level;

    // For an install class the first available location with a usable base file wins, in the order
    // listed. A class found nowhere is passed over and does not by itself fail the load.
    for (int16 install_class = 0; install_class < number_of_install_classes; ++install_class) {
        static const int16 locations[] = {file_location_data, file_location_user, file_location_cdrom};
        for (int16 location : locations) {
            if (!file_location_available(location))
                continue;
            if (load_base_file(install_class, location))
                break;
        }
    }

    // Must follow the base files, whose checksums it combines. It also loads the patches of the
    // chain, so these are registered before the plug-ins.
    bool loaded = compute_data_checksum(patch_level);
    if (count > 0 && !load_plugin_files(plugin_indices, count))
        loaded = false;
    if (!loaded) {
        database.loaded = false;
        return false;
    }
    load_local_tags();
    if (!database.entry_points_generated) {
        database.entry_points_generated = true;
        build_base_entry_points();
    }
    database.loaded = true;
    return true;
}

// Files are closed before their pool is cleared, since the descriptors are kept in its records.
// The plug-in and entry point pools are left alone, which lets load_tag_files call this first and
// still use the plug-in indices it was given. Also runs at program exit.
void dispose_tag_files()
{
    if (!initialized)
        return;
    close_all_tag_files();
    forget_network_plugin();
    clear_slot_pool(database.headers);
    clear_slot_pool(database.files);
    clear_tag_index();
    close_current_local_tag_file();
    free_memory_and_clear(&database.read_ahead);
    database.read_ahead_owner = NONE;
    database.loaded = false;
}

// The flags are reset with the pools so that the next load_tag_files reads and generates the entry
// points again.
void forget_tag_plugins_and_entry_points()
{
    if (!initialized)
        return;
    clear_slot_pool(database.plugins);
    clear_slot_pool(database.entry_points);
    for (bool &read : database.install_class_entry_points_read)
        read = false;
    database.entry_points_generated = false;
}

// Finds the slot by index alone; the salt in the identifier is dropped. Overridden headers are
// returned too, unlike with get_tag_header_in_effect.
tag_header *get_tag_header(uint32 tag_identifier)
{
    if (!initialized || tag_identifier == uint32(NONE))
        return nullptr;
    return header_at(slot_identifier_index(tag_identifier));
}

tag_header *get_tag_header_in_effect(uint32 tag_identifier)
{
    tag_header *header = get_tag_header(tag_identifier);
    return header && !(header->flags & _tag_not_in_effect_flag) ? header : nullptr;
}

tag_file_record *get_tag_file_record(int16 owner_index)
{
    if (!initialized || owner_index < 0)
        return nullptr;
    return static_cast<tag_file_record *>(get_slot(database.files, make_slot_identifier(0, owner_index)));
}

// Copies the header into the pool, so the caller keeps its own. Returns NONE with a report when
// the pool is full. The new tag takes effect at once if it wins over the copies already there.
uint32 register_tag_header(const tag_header *header)
{
    const uint32 identifier = new_slot(database.headers);
    if (identifier == uint32(NONE)) {
        report_error(error_array_full, source_file, __LINE__, "there are no more free tag_headers for '%s'",
                     header->name);
        return uint32(NONE);
    }
    const int16 index = slot_identifier_index(identifier);
    tag_header *record = header_at(index);
    std::memcpy(record, header, sizeof *record);
    // The copy above overwrote the salt with whatever the source held. It is set again so that
    // identifiers built from the record match the one returned.
    record->identifier_salt = slot_identifier_salt(identifier);
    index_header(index, record);
    resolve_tag_override(record->group_tag, record->subgroup_tag);
    return identifier;
}

// Group and subgroup are copied and the header is unlinked while the slot is still valid. The
// override is settled last, when the freed header can no longer win, so that the next best copy
// takes effect.
void free_tag_header(uint32 tag_identifier)
{
    tag_header *header = static_cast<tag_header *>(get_slot(database.headers, tag_identifier));
    if (!header)
        return;
    const tag group_tag = header->group_tag;
    const tag subgroup_tag = header->subgroup_tag;
    unindex_header(slot_identifier_index(tag_identifier), header);
    delete_slot(database.headers, tag_identifier);
    resolve_tag_override(group_tag, subgroup_tag);
}

// Flags the headers of this group and subgroup as not in effect, then clears the flag on the
// winner. A local tag beats one from a file, and among files the higher index wins. Owners 0, 3,
// NONE, 5 in pool order make the candidate go from 0 to 3 to the local tag, where it stays. Of two
// headers from one file the first is kept; of two local ones the later wins.
void resolve_tag_override(tag group_tag, tag subgroup_tag)
{
    tag_header *candidate = nullptr;
    for (int16 i = database.bucket_heads[bucket_of(group_tag, subgroup_tag)]; i != NONE;
         i = database.next_in_bucket[i]) {
        tag_header *header = header_at(i);
        if (!header || header->group_tag != group_tag || header->subgroup_tag != subgroup_tag)
            continue;
        header->flags |= _tag_not_in_effect_flag;
        if (!candidate || header->owner_file == NONE ||
            (candidate->owner_file != NONE && header->owner_file > candidate->owner_file))
            candidate = header;
    }
    if (candidate)
        candidate->flags &= uint8(~_tag_not_in_effect_flag);
}

// At most one header of a group and subgroup is in effect after resolve_tag_override, so the first
// match is the answer. Other tags in the same bucket are stepped over.
uint32 find_tag(tag group_tag, tag subgroup_tag)
{
    if (!initialized)
        return uint32(NONE);
    for (int16 i = database.bucket_heads[bucket_of(group_tag, subgroup_tag)]; i != NONE;
         i = database.next_in_bucket[i]) {
        const tag_header *header = header_at(i);
        if (header && header->group_tag == group_tag && header->subgroup_tag == subgroup_tag &&
            !(header->flags & _tag_not_in_effect_flag))
            return make_slot_identifier(header->identifier_salt, i);
    }
    return uint32(NONE);
}

// Offset counts from the start of the tag, and buffer must have room for count bytes. A local tag
// is read from its own file past local_tag_data_offset, another at data_offset in the file that
// owns it. A tag not in effect gives false without a report.
bool tag_file_read(uint32 tag_identifier, int32 offset, int32 count, void *buffer)
{
    const tag_header *header = get_tag_header_in_effect(tag_identifier);
    if (!header)
        return false;
    if (!read_lies_within_tag(header, offset, count)) {
        report_error(error_warning, source_file, __LINE__, "read of #%d bytes at #%d lies outside tag '%s'", count,
                     offset, header->name);
        return false;
    }
    if (header->owner_file == NONE) {
        if (!open_local_tag_file(tag_identifier) || !single_file_read(local_tag_data_offset + offset, count, buffer)) {
            report_error(error_warning, source_file, __LINE__, "single_file_read() failed in tag_file_read() (%s)",
                         header->name);
            return false;
        }
        return true;
    }
    tag_file_record *file = get_tag_file_record(header->owner_file);
    if (!file || !file_read_at(&file->spec, header->data_offset + offset, count, buffer)) {
        report_error(error_warning, source_file, __LINE__,
                     "file_read_at() failed in tag_file_read() (%s)", header->name);
        return false;
    }
    return true;
}

// Short reads are served from the window, so a run of small reads in order costs few disk reads.
// Local tags, or a missing buffer, go through tag_file_read instead. A read too long for the
// window goes to the disk for what the window lacks and leaves the window as it was.
bool tag_file_read_ahead(uint32 tag_identifier, int32 offset, int32 count, void *buffer)
{
    const tag_header *header = get_tag_header_in_effect(tag_identifier);
    if (!header)
        return false;
    if (header->owner_file == NONE || !database.read_ahead)
        return tag_file_read(tag_identifier, offset, count, buffer);
    if (!read_lies_within_tag(header, offset, count)) {
        report_error(error_warning, source_file, __LINE__, "read of #%d bytes at #%d lies outside tag '%s'", count,
                     offset, header->name);
        return false;
    }
    tag_file_record *file = get_tag_file_record(header->owner_file);
    if (!file)
        return false;

    const int32 position = header->data_offset + offset;
    const int32 tag_end = header->data_offset + header->data_size;
    const int32 window = min_of(tag_read_ahead_size, file->header.file_size - position);
    uint8 *out = static_cast<uint8 *>(buffer);
    if (count > window) {
        // A long read that starts inside the window takes what the window holds and
        // reads only the rest: a definition read just before its data then costs no
        // second read of the same bytes.
        const int32 window_end = database.read_ahead_start + database.read_ahead_length;
        if (database.read_ahead_owner == header->owner_file && position >= database.read_ahead_start &&
            position < window_end) {
            const int32 first = window_end - position;
            std::memcpy(out, database.read_ahead + (position - database.read_ahead_start), size_t(first));
            if (!file_read_at(&file->spec, window_end, count - first, out + first)) {
                report_error(error_warning, source_file, __LINE__,
                             "file_read_at() failed in tag_file_read_ahead() (%s)", header->name);
                return false;
            }
            return true;
        }
        if (!file_read_at(&file->spec, position, count, buffer)) {
            report_error(error_warning, source_file, __LINE__,
                         "file_read_at() failed in tag_file_read() (%s)", header->name);
            return false;
        }
        return true;
    }
    if (database.read_ahead_owner != header->owner_file || position < database.read_ahead_start) {
        if (!read_ahead_fill(file, header->owner_file, position, tag_end)) {
            report_error(error_warning, source_file, __LINE__,
                         "file_read_at() failed in tag_file_read() (%s)", header->name);
            return false;
        }
    }
    // The window can also end before position, as when the next tag of the same file is read after
    // one whose window stopped at its own end.
    if (position >= database.read_ahead_start + database.read_ahead_length) {
        if (!read_ahead_fill(file, header->owner_file, position, tag_end)) {
            report_error(error_warning, source_file, __LINE__,
                         "file_read_at() failed in tag_file_read_ahead() (%s)", header->name);
            return false;
        }
    }
    const int32 window_end = database.read_ahead_start + database.read_ahead_length;
    // The read starts in the window and runs past it. With a window of 1000 to 1500, 300 bytes at
    // 1400 take 100 from the window, then 200 from a new one that starts at 1500. The first part
    // must be copied before the refill overwrites it. One refill is enough, because count is no
    // larger than the buffer and stays within the tag.
    if (position + count > window_end) {
        const int32 first = window_end - position;
        std::memcpy(out, database.read_ahead + (position - database.read_ahead_start), size_t(first));
        if (!read_ahead_fill(file, header->owner_file, window_end, tag_end) ||
            database.read_ahead_length < count - first) {
            report_error(error_warning, source_file, __LINE__,
                         "file_read_at() failed in tag_file_read_ahead() (%s)", header->name);
            return false;
        }
        std::memcpy(out + first, database.read_ahead, size_t(count - first));
    } else {
        std::memcpy(out, database.read_ahead + (position - database.read_ahead_start), size_t(count));
    }
    return true;
}

bool get_tag_info(uint32 tag_identifier, tag_info *info)
{
    const tag_header *header = get_tag_header_in_effect(tag_identifier);
    if (!header)
        return false;
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->name, header->name, sizeof info->name);
    info->name[sizeof info->name - 1] = 0;
    info->user_data = header->user_data;
    info->version = header->version;
    info->install_class = header->install_class;
    info->type = header->type;
    info->size = header->data_size;
    info->group_tag = header->group_tag;
    info->subgroup_tag = header->subgroup_tag;
    return true;
}

// Sets the wildcards: NONE in a field, or an empty name, matches anything in tag_matches_query.
// Fill in a query after this call, since a field left at plain zero would be a value to match.
void clear_tag_query(tag_info *query)
{
    std::memset(query, 0, sizeof *query);
    query->user_data = NONE;
    query->version = NONE;
    query->install_class = NONE;
    query->type = NONE;
    query->size = NONE;
    query->group_tag = tag(NONE);
    query->subgroup_tag = tag(NONE);
}

// Fields that are set must be equal, with two exceptions: the name ignores case, and version is a
// minimum. A query version of 3 accepts headers of version 3 and 4 but not 2.
bool tag_matches_query(const tag_header *header, const tag_info *query)
{
    if (query->name[0] && strcasecmp(query->name, header->name) != 0)
        return false;
    if (query->group_tag != tag(NONE) && query->group_tag != header->group_tag)
        return false;
    if (query->subgroup_tag != tag(NONE) && query->subgroup_tag != header->subgroup_tag)
        return false;
    if (query->type != NONE && query->type != header->type)
        return false;
    if (query->install_class != NONE && query->install_class != header->install_class)
        return false;
    if (query->size != NONE && query->size != header->data_size)
        return false;
    if (query->user_data != NONE && query->user_data != header->user_data)
        return false;
    return query->version == NONE || header->version >= query->version;
}

// Lists tags in effect in pool order and returns how many were found. A negative maximum sets no
// limit, and null identifiers just count.
int32 query_tags(const tag_info *query, uint32 *identifiers, int32 maximum)
{
    if (!initialized)
        return 0;
    int32 count = 0;
    for (int16 i = 0; i < database.headers->high_water; ++i) {
        if (maximum >= 0 && count >= maximum)
            break;
        const tag_header *header = header_at(i);
        if (!header || (header->flags & _tag_not_in_effect_flag) || !tag_matches_query(header, query))
            continue;
        if (identifiers)
            identifiers[count] = make_slot_identifier(header->identifier_salt, i);
        ++count;
    }
    return count;
}

// Stops at maximum_tags_of_group, so identifiers needs room for that many and count_tags_of_group
// cannot report more.
int16 get_tags_of_group(tag group_tag, uint32 *identifiers)
{
    tag_info query;
    clear_tag_query(&query);
    query.group_tag = group_tag;
    return int16(query_tags(&query, identifiers, maximum_tags_of_group));
}

int16 count_tags_of_group(tag group_tag) { return get_tags_of_group(group_tag, nullptr); }

// n counts from 0 in pool order, so the tag it names can change when tags are registered or freed.
// The group is collected again at each call, which makes a loop over n costly.
uint32 get_nth_tag_of_group(tag group_tag, int16 n)
{
    if (n < 0)
        return uint32(NONE);
    uint32 identifiers[maximum_tags_of_group];
    const int16 count = get_tags_of_group(group_tag, identifiers);
    return n < count ? identifiers[n] : uint32(NONE);
}

// Checks the whole identifier, salt included, and also names tags that are not in effect. The
// result is not null; a real name points into the header pool and holds until that header is
// freed.
const char *get_tag_name(uint32 tag_identifier)
{
    if (!initialized)
        return "<unknown>";
    const tag_header *header = static_cast<const tag_header *>(get_slot(database.headers, tag_identifier));
    return header ? header->name : "<unknown>";
}

tag get_tag_group(uint32 tag_identifier)
{
    const tag_header *header = get_tag_header_in_effect(tag_identifier);
    return header ? header->group_tag : tag(NONE);
}

tag get_tag_subgroup(uint32 tag_identifier)
{
    const tag_header *header = get_tag_header_in_effect(tag_identifier);
    return header ? header->subgroup_tag : tag(NONE);
}

int32 get_tag_size(uint32 tag_identifier)
{
    const tag_header *header = get_tag_header_in_effect(tag_identifier);
    return header ? header->data_size : NONE;
}

int32 get_tag_user_data(uint32 tag_identifier)
{
    const tag_header *header = get_tag_header_in_effect(tag_identifier);
    return header ? header->user_data : NONE;
}

int16 get_tag_version(uint32 tag_identifier)
{
    const tag_header *header = get_tag_header_in_effect(tag_identifier);
    return header ? header->version : int16(NONE);
}

int16 get_tag_type(uint32 tag_identifier)
{
    const tag_header *header = get_tag_header_in_effect(tag_identifier);
    return header ? header->type : int16(NONE);
}

int16 get_tag_install_class(uint32 tag_identifier)
{
    const tag_header *header = get_tag_header_in_effect(tag_identifier);
    return header ? header->install_class : int16(NONE);
}

int32 get_tag_data_offset(uint32 tag_identifier)
{
    const tag_header *header = get_tag_header(tag_identifier);
    return header ? header->data_offset : NONE;
}

// Opens, checks and closes the file, and must succeed before the section readers rely on the
// header's counts. A file that cannot be opened gives false without a report, so load_base_file
// can try a location quietly. After false, header may hold unchecked values.
bool read_monolithic_header(file_spec *spec, monolithic_file_header *header)
{
    if (!file_open(spec, file_open_read))
        return false;
    char path[maximum_path_length + 1];
    file_full_path(spec, path);

    bool valid = false;
    if (!file_read_from_position(spec, 0, sizeof *header, header)) {
        report_error(error_data_corrupted, source_file, __LINE__, "the monolithic file '%s' has no header", path);
    } else {
        byte_swap_records("monolithic file header", header, sizeof *header, 1, monolithic_file_header_byte_swap);
        header->text[sizeof header->text - 1] = 0;
        char name[maximum_path_length + 1];
        file_spec_get_path(spec, file_part_name | file_part_extension, name);
        // The name on disk replaces the stored one, so a renamed file goes by its new name in the
        // records.
        std::memset(header->name, 0, sizeof header->name);
        std::memcpy(header->name, name, size_t(min_of<int32>(int32(std::strlen(name)), tag_name_length)));
        // The rules judge the file's whole name: one they would cut is as bad as one
        // they would change, since the file could not be found again by its record.
        char checked[sizeof name];
        std::memcpy(checked, name, sizeof checked);
        // Requiring file_size to equal the real length refuses a file that was cut short or added
        // to. The section sizes are summed in int64, so large counts cannot wrap round the
        // comparison.
        const int32 length = int32(min_of<uint32>(file_get_length(spec), 0x7FFFFFFF));
        // Every section must lie inside the file as well as the counts the format allows.
        const int64 sections_end = int64(sizeof *header) +
                                   int64(header->entry_point_count) * int64(sizeof(tag_file_entry_point)) +
                                   int64(header->tag_count) * int64(sizeof(tag_header));
        if (sanitize_tag_name(checked) || std::strcmp(checked, name) != 0) {
            report_error(error_data_corrupted, source_file, __LINE__, "the monolithic file '%s' has a bad name", path);
        } else if (header->tag_count < 0 || header->tag_count > maximum_monolithic_tags ||
                   header->entry_point_count < 0 || header->signature != monolithic_file_signature ||
                   header->file_size <= int32(header->tag_count) * int32(sizeof(tag_header)) ||
                   header->file_size != length || sections_end > length) {
            report_error(error_data_corrupted, source_file, __LINE__, "the monolithic file '%s' had a bad header",
                         path);
        } else {
            valid = true;
        }
    }
    file_close(spec);
    return valid;
}

// Reads and checks the tag headers of a file whose header passed read_monolithic_header. When
// registering, it returns the new file index and leaves the file open. Otherwise it closes the
// file and returns 0, which then means just that the headers are valid. Failure gives NONE, so
// callers must compare with that and not with 0.
int16 read_monolithic_tag_headers(file_spec *spec, const monolithic_file_header *header, bool registering)
{
    // Room is checked before the first header is registered, so that a file's tags do not go in
    // halfway.
    if (header->tag_count > database.headers->count - database.headers->used)
        return NONE;
    if (!file_open(spec, file_open_read))
        return NONE;
    char path[maximum_path_length + 1];
    file_full_path(spec, path);

    int32 section_offset, section_size;
    monolithic_section(header, _monolithic_tag_header_section, &section_offset, &section_size);
    int32 data_start, data_size;
    monolithic_section(header, _monolithic_tag_data_section, &data_start, &data_size);
    tag_header *headers = static_cast<tag_header *>(allocate_memory(uint32(max_of(section_size, 1))));
    if (!headers) {
        file_close(spec);
        return NONE;
    }

    bool valid = true;
    if (section_size > 0 && !file_read_from_position(spec, section_offset, section_size, headers)) {
        report_error(error_data_corrupted, source_file, __LINE__, "couldn't read tags from the monolithic file '%s'",
                     path);
        valid = false;
    }
    if (valid) {
        byte_swap_records("tag header", headers, sizeof(tag_header), header->tag_count, tag_header_byte_swap);
        for (int16 i = 0; i < header->tag_count; ++i) {
            // One bad header refuses the whole file, yet the loop runs on so that the others are
            // reported too.
            if (!header_is_valid(headers[i], data_start, header->file_size)) {
                report_error(error_data_corrupted, source_file, __LINE__,
                             "found an invalid tag in the monolithic file '%s'", path);
                valid = false;
            }
        }
    }

    int16 owner = valid ? int16(0) : int16(NONE);
    if (valid && registering) {
        const uint32 file_identifier = new_slot(database.files);
        tag_file_record *file = static_cast<tag_file_record *>(get_slot(database.files, file_identifier));
        if (!file) {
            owner = NONE;
        } else {
            owner = slot_identifier_index(file_identifier);
            file->header = *header;
            file_spec_copy(&file->spec, spec);
            // The record takes over the open descriptor and later reads go through it, so the
            // caller must not close its own spec after a successful registration.
            file->spec.descriptor = spec->descriptor;
            for (int16 i = 0; i < header->tag_count; ++i) {
                tag_header registered = headers[i];
                registered.flags = 0;
                // The cast holds file indices up to 127, which the size of the file pool must
                // respect.
                registered.owner_file = int8(owner);
                // What kind of tag this is follows from the file it lies in.
                registered.type = int8(header->file_type);
                register_tag_header(&registered);
            }
        }
    }
    free_memory(headers);
    if (!(registering && owner != NONE))
        file_close(spec);
    return owner;
}

// Freeing the headers one by one lets free_tag_header bring back the copies they overrode. The
// window is dropped as well, because the file's index may be given to another file, whose reads
// would then match stale bytes.
void unload_monolithic_file(int16 owner_index)
{
    tag_file_record *file = get_tag_file_record(owner_index);
    if (!file)
        return;
    for (int16 i = 0; i < database.headers->high_water; ++i) {
        const tag_header *header = header_at(i);
        if (header && header->owner_file == owner_index)
            free_tag_header(make_slot_identifier(header->identifier_salt, i));
    }
    if (database.read_ahead_owner == owner_index)
        database.read_ahead_owner = NONE;
    file_close(&file->spec);
    delete_slot(database.files, make_slot_identifier(0, owner_index));
}

// Counts up from level 1, which stands for no patches, and stops at the first gap: patches 2, 3
// and 5 give level 3.
int16 highest_patch_level()
{
    int16 level = 1;
    while (first_patch_numbered(int16(level + 1)))
        ++level;
    return level;
}

int16 get_patch_level() { return database.patch_level; }

uint32 get_patch_checksum(int16 patch_number)
{
    const tag_file_plugin *plugin = first_patch_numbered(patch_number);
    return plugin ? plugin->content_checksum : 0;
}

// Collects the patches numbered 2 up to patch_level, forms the data checksum, and loads those
// patches not loaded yet. Several patches may share a number, and they all take part: 2, 2 and 3
// at level 3 put three entries in patches_in_use. A missing number ends the chain: with 2 and 4 at
// level 4 the search stops at 3, the checksum covers patch 2, and false is returned without
// loading patches. The base files must be registered before the call.
bool compute_data_checksum(int16 patch_level)
{
    database.patch_checksum = 0;
    database.patch_count = 0;
    bool complete = true;
    for (int16 n = 2; n <= patch_level && complete; ++n) {
        bool found = false;
        for (int16 i = 0; i < database.plugins->high_water; ++i) {
            const tag_file_plugin *plugin = plugin_record(i);
            if (!plugin || !plugin->is_patch || plugin->patch_number != n)
                continue;
            found = true;
            if (database.patch_count < maximum_tag_file_plugins)
                database.patches_in_use[database.patch_count++] = i;
            database.patch_checksum ^= plugin->content_checksum;
        }
        complete = found;
    }
    database.data_checksum = data_checksum_seed() ^ base_files_checksum() ^ database.patch_checksum;
    if (!complete)
        return false;

    // A patch already loaded (a rescan sets the chain up again) is not loaded twice.
    int16 to_load[maximum_tag_file_plugins];
    int16 count = 0;
    for (int16 i = 0; i < database.patch_count; ++i) {
        const tag_file_plugin *plugin = plugin_record(database.patches_in_use[i]);
        if (find_plugin_file(plugin->name, plugin->content_checksum) == NONE)
            to_load[count++] = database.patches_in_use[i];
    }
    return count == 0 || load_plugin_files(to_load, count);
}

// The pointer leads into the database, and the list behind it is rewritten by the next
// compute_data_checksum.
int16 get_patches_in_use(const int16 **indices)
{
    *indices = database.patches_in_use;
    return database.patch_count;
}

uint32 get_data_checksum() { return database.data_checksum; }

// Forms the checksum again from the base files now loaded, keeping the patch part from the last
// compute_data_checksum.
void compute_base_data_checksum()
{
    database.data_checksum = data_checksum_seed() ^ base_files_checksum() ^ database.patch_checksum;
}

bool cdrom_data_available() { return file_location_available(file_location_cdrom); }

// A null infos just counts, which tells the caller how large an array to pass. Entries are
// compared pair by pair, so the cost grows with the square of the pool's use.
int16 get_entry_points(entry_point_info *infos)
{
    if (!initialized)
        return 0;
    int16 count = 0;
    const slot_pool *pool = database.entry_points;
    for (int16 i = 0; i < pool->high_water; ++i) {
        const tag_file_entry_record *entry =
            static_cast<const tag_file_entry_record *>(get_slot(pool, make_slot_identifier(0, i)));
        if (!entry)
            continue;
        bool hidden = false;
        for (int16 j = 0; j < pool->high_water && !hidden; ++j) {
            if (j == i)
                continue;
            const tag_file_entry_record *other =
                static_cast<const tag_file_entry_record *>(get_slot(pool, make_slot_identifier(0, j)));
            hidden = other && other->priority >= entry->priority &&
                     (strcasecmp(other->name, entry->name) == 0 ||
                      strcasecmp(other->description, entry->description) == 0);
        }
        if (hidden)
            continue;
        if (infos) {
            entry_point_info &info = infos[count];
            std::memset(&info, 0, sizeof info);
            info.plugin_index = entry->plugin_index;
            std::memcpy(info.description, entry->description, sizeof info.description);
            info.mesh_subgroup_tag = entry->mesh_subgroup_tag;
            info.user_data = entry->user_data;
            std::memcpy(info.name, entry->name, sizeof info.name);
        }
        ++count;
    }
    return count;
}

bool get_plugin_info(int16 index, plugin_info *info)
{
    if (!initialized || index < 0 || index >= database.plugins->high_water)
        return false;
    const tag_file_plugin *plugin = plugin_record(index);
    if (!plugin)
        return false;
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->name, plugin->name, sizeof plugin->name);
    info->name[sizeof plugin->name - 1] = 0;
    info->game_data = plugin->game_data;
    info->is_patch = plugin->is_patch;
    info->has_entry_points = plugin->has_entry_points;
    return true;
}

// Packs the records without gaps, so a position in infos is not a plug-in index once the pool has
// empty slots. infos needs room for each plug-in in the pool.
int16 get_all_plugin_info(plugin_info *infos)
{
    if (!initialized)
        return 0;
    int16 count = 0;
    for (int16 i = 0; i < database.plugins->high_water; ++i)
        if (get_plugin_info(i, &infos[count]))
            ++count;
    return count;
}

} // namespace vask
