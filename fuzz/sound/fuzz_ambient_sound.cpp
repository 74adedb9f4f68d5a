// Fuzzes the reader of 'amso' ambient sounds: the looping and random sounds they load.
#include "sound_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    sound_fuzzing::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sound_fuzzing::run(vask::ambient_sound_group_tag, data, size);
    return 0;
}
