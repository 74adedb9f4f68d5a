// Fuzzes the mount-table lookup that finds the CD-ROM's mount folder: the bytes after
// the first are a mount table ("/etc/fstab" lines), the first gives the size of the
// caller's buffer. The answer must be a terminated folder that fits, or none.
#include "shell/oker_paths.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string table_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char pattern[] = "/tmp/vask_fuzz_fstab_XXXXXX";
    const int descriptor = mkstemp(pattern);
    if (descriptor < 0)
        std::abort();
    close(descriptor);
    table_path = pattern;
    std::atexit([] { unlink(table_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    FILE *table = std::fopen(table_path.c_str(), "wb");
    if (!table)
        return 0;
    std::fwrite(data + 1, 1, size - 1, table);
    std::fclose(table);

    const int out_size = data[0];
    char out[256];
    std::memset(out, 0x5A, sizeof out);
    // Devices that exist, so that the lookup goes through the whole table.
    for (const char *device : {"/dev/null", "/dev/zero"}) {
        const int result = vask::oker_getmountpoint_from(table_path.c_str(), device, out, out_size);
        if (result == 1 && (out_size == 0 || strnlen(out, size_t(out_size)) >= size_t(out_size)))
            std::abort();
        if (result == 0 && out_size > 0 && out[0] != 0)
            std::abort();
        if (result < -1 || result > 1)
            std::abort();
    }
    return 0;
}
