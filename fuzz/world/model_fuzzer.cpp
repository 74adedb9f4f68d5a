// Fuzzes the model reader: the bytes are a 'mode' tag (version 4) loaded through
// the "model" group, which checks its sections against the geometry it names (the
// fixed box when it names that); then its flags, permutations and footprint are read.
#include "world_tag_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    world_fuzzing::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    world_fuzzing::read_input_as_tag(model_group_tag, data, size, 4, [](tag subgroup) {
        const int16 index = get_model_definition(subgroup);
        if (const model_definition *d = get_model_definition_data(index)) {
            uint32 sum = world_fuzzing::touch_geometry(d->geometry_index);
            const uint32 *flags = get_model_vertex_flags(index);
            for (int16 v = 0; v < d->vertex_flag_count; ++v)
                sum += flags[v];
            for (int16 p = -2; p < d->permutation_count + 2; ++p)
                sum += get_model_permutation(index, p)->texture_frames[57];
            const model_footprint_entry *footprint = get_model_footprint(index);
            for (int16 f = 0; f < d->footprint_count; ++f)
                sum += uint32(footprint[f].x + footprint[f].y + footprint[f].flags);
            (void)sum;
        }
    });
    return 0;
}
