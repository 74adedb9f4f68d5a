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
    world_fuzzing::read_input_as_tag(geometry_group_tag, data, size, 1, [](tag subgroup) {
        const int16 index = get_definition(get_geometry_definitions(), subgroup);
        world_fuzzing::touch_geometry(index);
    });
    return 0;
}
