// Fuzzes the reader of 'soun' definitions: the layout checks, the permutation list and headers, and every permutation's ADPCM packets decoded.
#include "sound_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    sound_fuzzing::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sound_fuzzing::run(vask::sound_group_tag, data, size);
    return 0;
}
