// Fuzzes a downloaded patch archive: the gzip header with its extra field and the
// signature subfield, the unpacking under a small cap, the trailer and anything after
// it; an archive read whole then has its signature checked against a fixed key (the
// check must refuse it, as no input carries a good signature of that key).
#include "online/update_archive.h"

#include <cstdint>
#include <cstring>

using namespace vask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    patch_signature signature;
    uint8 digest[patch_digest_size];
    uint64 unpacked = 0;
    const int16 verdict = unpack_patch_bytes(data, size, -1, 1u << 20, &signature, digest, &unpacked);
    if (unpacked > (1u << 20))
        __builtin_trap();
    if (verdict != _patch_accepted)
        return 0;
    uint8 key[32];
    std::memset(key, 0x5A, sizeof key);
    const int16 checked = check_patch_signature(&signature, 4, digest, key, true);
    (void)patch_verdict_text(checked);
    return 0;
}
