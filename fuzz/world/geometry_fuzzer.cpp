// Fuzzes the geometry reader: the bytes are a 'geom' tag loaded through the
// "geometry" group (its data block checked and converted, its collection reference
// resolved), then every section is read as the models and the renderer read them.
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
    const uint32 identifier = world_fuzzing::add_local_tag(geometry_group_tag, "fuzz", data, size);
    world_fuzzing::new_map();
    if (identifier != uint32(NONE)) {
        const int16 index = get_definition(get_geometry_definitions(), get_tag_subgroup(identifier));
        world_fuzzing::touch_geometry(index);
        delete_local_tag(identifier);
    }
    world_fuzzing::end_map();
    world_fuzzing::remove_fixed_tags(fixed);
    dispose_tag_files();
    return 0;
}
