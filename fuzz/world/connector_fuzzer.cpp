// Fuzzes the connector definition reader: the bytes are a 'conn' tag loaded through
// the "connector definitions" group (its collection reference and both sequences
// checked), then its panels are counted as the fence drawing counts them.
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
    const uint32 identifier = world_fuzzing::add_local_tag(connector_group_tag, "fuzz", data, size);
    world_fuzzing::new_map();
    if (identifier != uint32(NONE)) {
        const int16 index = get_connector_definition(get_tag_subgroup(identifier));
        if (const connector_definition *d = get_connector_definition_data(index))
            (void)connector_panel_count(1500, d->panel_spacing);
        delete_local_tag(identifier);
    }
    world_fuzzing::end_map();
    world_fuzzing::remove_fixed_tags(fixed);
    dispose_tag_files();
    return 0;
}
