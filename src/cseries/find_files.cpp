// Folder search over the system's folder listing. The tag files list the plug-in
// and local-tag folders through it; the older parameter-block search is a stub here.
#include "cseries/find_files.h"

#include "cseries/machine.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace vask {

namespace {

struct folder_search {
    DIR *listing;
    int16 location;
    char path[maximum_path_length + 1];
};

folder_search search = {nullptr, 0, ""};

void close_search()
{
    if (search.listing && closedir(search.listing) != 0)
        std::perror("closedir");
    search.listing = nullptr;
}

} // namespace

void find_files_start(int16, const file_spec *folder)
{
    // A search still open is replaced; its listing is closed so that it does not
    // keep a descriptor for the life of the process.
    close_search();
    char path[maximum_path_length + 1];
    if (!file_spec_build_path(folder->location, folder->path, path))
        return;
    search.listing = opendir(path[0] ? path : ".");
    search.location = folder->location;
    std::memcpy(search.path, folder->path, sizeof search.path);
}

bool find_files_next(file_spec *spec)
{
    if (!search.listing)
        return false;
    while (const dirent *entry = readdir(search.listing)) {
        file_spec_initialize(spec, search.location);
        if (search.path[0])
            file_spec_append_folder(spec, search.path);
        if (!file_spec_set_name(spec, entry->d_name))
            continue;
        char path[maximum_path_length + 1];
        if (!file_spec_build_path(search.location, spec->path, path))
            continue;
        struct stat status;
        if (stat(path, &status) != 0) {
            std::perror("find_files_next: stat");
            continue;
        }
        if (S_ISREG(status.st_mode))
            return true;
    }
    close_search();
    return false;
}

int16 find_files(find_file_parameters *parameters)
{
    parameters->found_count = 0;
    if (parameters->flags & find_files_allocate_buffer) {
        const uint32 size = uint32(max_of<int16>(parameters->maximum_count, 0)) * sizeof(machine_file);
        parameters->buffer = static_cast<machine_file *>(allocate_memory(size));
        if (!parameters->buffer && parameters->search_kind != 1)
            return -12;
    }
    std::fprintf(stderr, "STUB: Call to %s, %s\n", "find_files", "cseries/find_files");
    // Nothing was found, so there is nothing to sort, and the empty buffer goes back.
    if (parameters->flags & find_files_allocate_buffer)
        free_memory_and_clear(&parameters->buffer);
    return 0;
}

int32 compare_file_names(const void *a, const void *b)
{
    return std::strcmp(static_cast<const machine_file *>(a)->path, static_cast<const machine_file *>(b)->path);
}

} // namespace vask
