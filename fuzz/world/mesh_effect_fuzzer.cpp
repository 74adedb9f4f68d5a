// Fuzzes the mesh effect reader: the bytes are a 'meef' tag loaded through the
// "mesh_effect" group (its collection reference and ring sequence checked); a loaded
// definition then runs a shock wave over a small flat terrain to its end.
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world_tag_fuzzing.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    world_fuzzing::start();
    vask::initialize_mesh();
    vask::initialize_mesh_effects();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    load_tag_files(nullptr, 0, 1);
    const world_fuzzing::fixed_tags fixed = world_fuzzing::add_fixed_tags();
    const uint32 identifier = world_fuzzing::add_local_tag(mesh_effect_group_tag, "fuzz", data, size);
    world_fuzzing::new_map();
    initialize_mesh_effects_for_new_map();
    if (identifier != uint32(NONE)) {
        std::vector<mesh_cell> cells(32 * 32, mesh_cell{0, 0, 0, 0x66, NONE, 0, NONE});
        std::vector<uint16> lod(16 * 16, 0);
        use_mesh_grid(cells.data(), 1, 1, lod.data());
        const int16 definition = get_definition(get_mesh_effect_definitions(), get_tag_subgroup(identifier));
        const int16 effect = new_mesh_effect(definition, 16 * 512, 16 * 512);
        for (int tick = 0; tick < 64 && get_mesh_effect(effect); ++tick)
            update_mesh_effects();
        release_mesh_grid();
        delete_local_tag(identifier);
    }
    dispose_mesh_effects();
    world_fuzzing::end_map();
    world_fuzzing::remove_fixed_tags(fixed);
    dispose_tag_files();
    return 0;
}
