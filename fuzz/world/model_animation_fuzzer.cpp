// Fuzzes the model animation reader: the bytes are an 'anim' tag loaded through the
// "model animation" group (frames resolved through the models, the fixed box model
// among them; shadow maps read); then every frame's shadow map is read whole.
#include "world_tag_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    world_fuzzing::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    world_fuzzing::read_input_as_tag(model_animation_group_tag, data, size, 1, [](tag subgroup) {
        const int16 index = get_model_animation_definition(subgroup);
        if (const model_animation_definition *d = get_model_animation_definition_data(index)) {
            uint32 sum = 0;
            for (int16 f = 0; f < d->frame_count; ++f) {
                sum += uint32(get_model_definition_data(d->frames[f].model_index)->permutation_count);
                if (const uint8 *map = get_model_animation_shadow_map(index, f))
                    for (int32 r = 0; r < d->shadow_height; ++r)
                        for (int32 c = 0; c < d->shadow_width; ++c)
                            sum += map[r * d->shadow_row_length + c];
            }
            (void)sum;
        }
    });
    return 0;
}
