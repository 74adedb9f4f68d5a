// Fuzzes the local physics reader: the bytes are a 'phys' tag (any kind, its fields
// converted by kind after the read) named by a fixed 'lpgr' group whose particles
// start and move by it through many frames, mirrored and drawn.
#include "effects_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    effects_fuzzing::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    load_tag_files(nullptr, 0, 1);
    const world_fuzzing::fixed_tags fixed = world_fuzzing::add_fixed_tags();
    const uint32 identifier = world_fuzzing::add_local_tag(local_physics_group_tag, "fuzz", data, size);
    uint32 group_tag = uint32(NONE);
    if (identifier != uint32(NONE)) {
        local_projectile_group_definition d{};
        d.flags = _lpgr_ends_below_surface | _lpgr_has_lifetime | _lpgr_even_spread | _lpgr_wind | _lpgr_reflected;
        d.collection_reference_tag = fixed.reference;
        d.local_physics_tag = get_tag_subgroup(identifier);
        d.ground_mark_sequence = NONE;
        d.scale_base = 256;
        d.slowness_base = 256;
        d.count_base = 12;
        d.spawn_radius_base = 300;
        d.spawn_radius_range = 300;
        d.lifetime_base = 40;
        d.lifetime_range = 40;
        group_tag = world_fuzzing::add_local_tag(local_projectile_group_tag, "user",
                                                 sample_data::local_projectile_group_tag_bytes(d));
    }
    effects_fuzzing::new_map();
    if (group_tag != uint32(NONE)) {
        const int16 definition = get_definition(get_local_projectile_group_definitions(), get_tag_subgroup(group_tag));
        effects_fuzzing::exercise_group(definition, 0);
        delete_local_tag(group_tag);
    }
    if (identifier != uint32(NONE))
        delete_local_tag(identifier);
    effects_fuzzing::end_map();
    world_fuzzing::remove_fixed_tags(fixed);
    dispose_tag_files();
    return 0;
}
