// Fuzzes the wind reader: the bytes are a 'wind' tag started as a map's wind, then
// run for a few hundred ticks of gusts.
#include "world_tag_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    world_fuzzing::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    load_tag_files(nullptr, 0, 1);
    const uint32 identifier = world_fuzzing::add_local_tag(wind_group_tag, "fuzz", data, size);
    world_fuzzing::new_map();
    if (identifier != uint32(NONE)) {
        seed_game_random(uint32(size) + 1);
        if (initialize_wind_for_new_map(get_tag_subgroup(identifier)))
            for (int tick = 0; tick < 300; ++tick)
                update_wind();
        delete_local_tag(identifier);
    }
    world_fuzzing::end_map();
    dispose_tag_files();
    return 0;
}
