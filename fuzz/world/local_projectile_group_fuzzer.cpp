// Fuzzes the local projectile group reader: the bytes are an 'lpgr' tag loaded
// through the "local proj group" group (its collection reference, local physics and
// sequences checked); a loaded definition then makes a group that is mirrored,
// advanced, drawn, stopped and run out.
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
    // A motion of each kind the input may name ('bal0' .. 'bur4').
    std::vector<uint32> physics;
    const char *names[5] = {"bal0", "orb1", "sph2", "att3", "bur4"};
    for (int16 kind = 0; kind < 5; ++kind) {
        local_physics_definition p{};
        p.kind = kind;
        p.flags = 3;
        p.ballistic.velocity_base[0] = 70000;
        p.ballistic.velocity_range[2] = 900000;
        physics.push_back(world_fuzzing::add_local_tag(local_physics_group_tag, names[kind],
                                                       sample_data::local_physics_tag_bytes(p)));
    }
    const uint32 identifier = world_fuzzing::add_local_tag(local_projectile_group_tag, "fuzz", data, size);
    effects_fuzzing::new_map();
    if (identifier != uint32(NONE)) {
        const int16 definition = get_definition(get_local_projectile_group_definitions(), get_tag_subgroup(identifier));
        effects_fuzzing::exercise_group(definition, 0);
        effects_fuzzing::exercise_group(definition, _group_invisible | _group_stamps_ground);
        delete_local_tag(identifier);
    }
    effects_fuzzing::end_map();
    for (uint32 p : physics)
        if (p != uint32(NONE))
            delete_local_tag(p);
    world_fuzzing::remove_fixed_tags(fixed);
    dispose_tag_files();
    return 0;
}
