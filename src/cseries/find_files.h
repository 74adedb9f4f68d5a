// Folder search: the regular files of one folder, one at a time, as file specs;
// and the older parameter-block search, which this platform does not offer.
// Used by the tag files (plug-ins, local tags) on the main thread.
#pragma once

#include "cseries/files.h"

namespace vask {

// Starts listing the folder that spec names (one search at a time; a search still
// open is replaced). When the folder cannot be listed there is no open search.
void find_files_start(int16 ignored, const file_spec *folder);
// The next regular file of the folder, or false at the end (the listing is closed).
bool find_files_next(file_spec *spec);

enum : int16 {
    find_files_allocate_buffer = 0x0001,
    find_files_sort_by_path = 0x0002,
};

struct find_file_parameters {
    int16 flags;
    int16 search_kind;
    machine_file *buffer;
    int16 maximum_count;
    int16 found_count;
};

// Finds nothing on this platform: 0, or -12 when the result buffer was asked for
// and cannot be had.
int16 find_files(find_file_parameters *parameters);
int32 compare_file_names(const void *a, const void *b);

} // namespace vask
