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
    load_tag_files(nullptr, 0, 1);
    const world_fuzzing::fixed_tags fixed = world_fuzzing::add_fixed_tags();
    const uint32 identifier = world_fuzzing::add_local_tag(scenery_group_tag, "fuzz", data, size, 2);
    world_fuzzing::new_map();
    if (identifier != uint32(NONE)) {
        const int16 index = get_definition(get_scenery_definitions(), get_tag_subgroup(identifier));
        if (const scenery_definition *d = get_scenery_definition(index)) {
            int32 sum = d->collection_reference_index + d->object_definition_index + d->projectile_definition_index;
            (void)sum;
        }
        delete_local_tag(identifier);
    }
    world_fuzzing::end_map();
    world_fuzzing::remove_fixed_tags(fixed);
    dispose_tag_files();
    return 0;
}
