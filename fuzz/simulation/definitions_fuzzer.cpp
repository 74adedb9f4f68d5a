// The six definition records of the simulation as tags hold them (big-endian),
// converted and postprocessed: a damaged record is refused and nothing reads past it.
#include "simulation_fuzzing.h"

// Runs one input-chosen definition record through byte swapping and then its group's own
// callbacks, inside a small world built and disposed for each input that is not empty. The first
// byte selects the kind and the rest fills the record.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    simulation_fuzz::start();
    vask::initialize_objects();
    vask::initialize_projectiles();
    vask::initialize_monsters();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    if (size < 1)
        return 0;
    simulation_fuzz::new_map_with_units();
    struct kind {
        definition_group *group;
        int32 size;
        const byte_swap_code *swap;
    } kinds[] = {
        {get_monster_definitions(), int32(sizeof(monster_definition)), monster_definition_byte_swap},
        {get_object_definitions(), int32(sizeof(object_definition)), object_definition_byte_swap},
        {get_unit_definitions(), int32(sizeof(unit_definition)), unit_definition_byte_swap},
        {get_artifact_definitions(), int32(sizeof(artifact_definition)), artifact_definition_byte_swap},
        {get_projectile_definitions(), int32(sizeof(projectile_definition)), projectile_definition_byte_swap},
        {get_projectile_group_definitions(), int32(sizeof(projectile_group_definition)),
         projectile_group_definition_byte_swap},
    };
    // A first byte of 8 gives index 2, the unit definitions; the 6 must match the number of rows
    // above.
    const kind &k = kinds[data[0] % 6];
    // Exactly one record long and zeroed: short input leaves zeros at the end, and longer input is
    // cut to fit.
    std::vector<uint8> record(size_t(k.size), 0);
    std::memcpy(record.data(), data + 1, std::min(size - 1, record.size()));
    byte_swap_records("fuzzed definition", record.data(), k.size, 1, k.swap);
    if (k.group->postprocess)
        k.group->postprocess(k.group, 0, 0, record.data());
    // Runs whatever postprocess returned; the empty callback leaves just the walk over the
    // references.
    if (k.group->references)
        k.group->references(k.group, 0, record.data(), [](tag, tag, int16 *, int16) {});
    simulation_fuzz::dispose_map();
    return 0;
}
