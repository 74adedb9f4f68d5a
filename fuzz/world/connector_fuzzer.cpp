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
    world_fuzzing::read_input_as_tag(connector_group_tag, data, size, 1, [](tag subgroup) {
        const int16 index = get_connector_definition(subgroup);
        if (const connector_definition *d = get_connector_definition_data(index))
            (void)connector_panel_count(1500, d->panel_spacing);
    });
    return 0;
}
