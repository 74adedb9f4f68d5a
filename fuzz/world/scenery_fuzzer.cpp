// Fuzzes the scenery reader: the bytes are a 'scen' tag (version 2) loaded through
// the "scenery" group, whose postprocess resolves its object, projectile,
// projectile groups, collection reference and sequences (the fixed ones exist).
#include "world_tag_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    world_fuzzing::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    world_fuzzing::read_input_as_tag(scenery_group_tag, data, size, 2, [](tag subgroup) {
        const int16 index = get_definition(get_scenery_definitions(), subgroup);
        if (const scenery_definition *d = get_scenery_definition(index)) {
            int32 sum = d->collection_reference_index + d->object_definition_index + d->projectile_definition_index;
            (void)sum;
        }
    });
    return 0;
}
