// The profile reader over arbitrary bytes: a user's "userprofile.txt" may hold
// anything, including lines far longer than the reader's buffer.
#include "shell/oker_config.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One scratch file, removed at once and reached through its descriptor.
    static char path[64];
    static int descriptor = -1;
    if (descriptor < 0) {
        char name[] = "/tmp/vask-fuzz-profile-XXXXXX";
        descriptor = mkstemp(name);
        if (descriptor < 0)
            std::abort();
        unlink(name);
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
    }
    if (ftruncate(descriptor, 0) != 0 || pwrite(descriptor, data, size, 0) != ssize_t(size))
        std::abort();

    vask::oker_resetconfig();
    vask::oker_loadprofile(path);
    // Every key that was set reads back as some value.
    const char *value = nullptr;
    if (vask::oker_haskey("speed", &value) && !value)
        std::abort();
    vask::oker_lookupint("speed");
    vask::oker_lookupbool("nosound");
    vask::oker_lookupfloat("scale");
    return 0;
}
