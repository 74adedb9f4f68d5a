// Fuzzes the lightning system reader: the bytes are a 'ligh' tag loaded through the
// "lightning systems" group (its collection reference and three sequences checked);
// a loaded system then makes a bolt that runs its growth, holding and end.
#include "world_tag_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    world_fuzzing::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    world_fuzzing::read_input_as_tag(lightning_group_tag, data, size, 1, [](tag subgroup) {
        const int16 system = get_definition(get_lightning_definitions(), subgroup);
        const lightning_request request = {system, NONE, NONE, {100, 200, 0}, {2600, -900, 300}};
        const int16 bolt = new_lightning(&request);
        for (int tick = 0; tick < 64 && get_lightning_bolt(bolt); ++tick)
            update_lightning();
    });
    return 0;
}
