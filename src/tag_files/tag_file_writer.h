// Writing monolithic tag files from tags in effect: the CD-ROM cache file built at
// the start of a map, and plug-in, patch and base files built from local tags (the
// sample data builder writes the installed files this way).
#pragma once

#include "cseries/cseries.h"
#include "cseries/files.h"
#include "cseries/hooks.h"
#include "tag_files/tag_files.h"

namespace vask {

constexpr int32 monolithic_copy_buffer_size = 524288;

using tag_filter = bool (*)(const tag_header *header, const void *filter_data);

bool write_monolithic_file(file_spec *spec, const char *text, int16 file_type, int16 patch_number,
                           const uint32 *tag_identifiers, int32 count);
int32 select_tags(tag_filter filter, const void *filter_data, uint32 *tag_identifiers, int32 maximum);
bool write_monolithic_file_from_filter(file_spec *spec, const char *text, tag_filter filter, const void *filter_data,
                                       int16 file_type, int16 patch_number);
bool write_monolithic_file_from_query(const char *name, const char *text, bool is_patch, int16 patch_number,
                                      tag_filter filter, const void *filter_data);
bool build_base_tag_files();
// A filter: filter_data is a list of tag identifiers ended by 0.
bool tag_in_list(const tag_header *header, const void *identifier_list);

// "cache." and the user's login name, in the per-user folder.
void build_cache_file_spec(file_spec *spec);
// At the start of a map whose preload list differs from the cached one; pairs holds
// count {group, subgroup} pairs.
bool build_cd_cache_file(const tag *pairs, int16 count);
bool load_cache_file();
// At the start of every map, before the cache is rebuilt or loaded.
void unload_cache_files();

// What the writer reaches above the tag database, registered by the program at start-up.
struct tag_writer_hooks {
    // A map step of the loading progress, while the cache file is written.
    hook<void()> advance_loading_progress{"advance_loading_progress"};
};
tag_writer_hooks &get_tag_writer_hooks();

} // namespace vask
