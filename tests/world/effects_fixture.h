// Local effects on a scratch tag database and a small flat grid: a "spark"
// collection (one 4-frame sequence with a shadow, one no-rotation sequence of four
// views), the local physics and local projectile groups started for a map, and
// helpers that add 'phys' and 'lpgr' tags through the sample data's encoders. The
// drawing hooks record what would be drawn.
#pragma once

#include "world/local_physics.h"
#include "world/local_projectile_drawing.h"
#include "world/local_projectile_groups.h"
#include "world/mesh.h"
#include "world_fixture.h"

#include "support/local_effects.h"

#include <vector>

namespace world_test {

inline std::vector<effect_image> drawn_images;
inline std::vector<std::pair<int16, uint16>> drawn_shadows;   // list, strength

class EffectsTest : public WorldTest {
protected:
    std::vector<mesh_cell> cells;
    std::vector<uint16> lod;
    tag spark = tag(NONE);

    void SetUp() override
    {
        WorldTest::SetUp();
        initialize_mesh();
        cells.assign(size_t(32) * 32, mesh_cell{0, 0, 0, 0x66, NONE, 0, NONE});
        lod.assign(size_t(16) * 16, 0);
        use_mesh_grid(cells.data(), 1, 1, lod.data());
        built_collection c = local_effects::spark_collection(4);
        c.sequences[0].key_frame = 2;
        c.sequences[0].loop_frame = 0;
        built_sequence still;
        still.name = "still";
        still.view_count = 4;
        still.flags = _sequence_no_rotation;
        still.frames = {0, 1, 2, 3};
        c.sequences.push_back(still);
        built_sequence turning = still;
        turning.name = "turning";
        turning.flags = 0;
        c.sequences.push_back(turning);
        c.auxiliary_count = 1;
        c.shadows.push_back(built_shadow{0, 0, 0, 0});
        const uint32 id = add_tag(collection_group_tag, "spark", collection_tag_bytes(c), 4);
        collection_reference r{};
        r.collection_tag = get_tag_subgroup(id);
        r.permutation_count = 2;
        spark = get_tag_subgroup(add_tag(collection_reference_group_tag, "spark", collection_reference_tag_bytes(r)));
        initialize_local_physics();
        initialize_local_physics_for_new_map();
        drawn_images.clear();
        drawn_shadows.clear();
        get_world_hooks().draw_effect_image = [](void *, void *, const effect_image *image) {
            drawn_images.push_back(*image);
        };
        get_world_hooks().add_effect_shadow = [](void *, int16 list, int32, int32, int16, int16, uint16 strength) {
            drawn_shadows.emplace_back(list, strength);
        };
    }

    void TearDown() override
    {
        dispose_local_physics();
        release_mesh_grid();
        WorldTest::TearDown();
    }

    local_projectile_group_definition group_definition(uint32 flags, int16 count = 4)
    {
        local_projectile_group_definition d{};
        d.flags = flags;
        d.collection_reference_tag = spark;
        d.local_physics_tag = tag(NONE);
        d.sequence = 0;
        d.ground_mark_sequence = NONE;
        d.scale_base = 256;
        d.slowness_base = 256;
        d.count_base = count;
        d.spawn_radius_base = 100;
        return d;
    }

    int16 add_group_definition(const char *name, const local_projectile_group_definition &d)
    {
        const tag t = get_tag_subgroup(add_tag(local_projectile_group_tag, name, local_projectile_group_tag_bytes(d)));
        return get_definition(get_local_projectile_group_definitions(), t);
    }

    tag add_physics(const char *name, const local_physics_definition &p)
    {
        return get_tag_subgroup(add_tag(local_physics_group_tag, name, local_physics_tag_bytes(p)));
    }

    static int16 new_group(int16 definition, world_point3d at = {4096, 4096, 0}, uint16 flags = 0)
    {
        return local_effects::new_group_at(definition, at, flags);
    }

    // A view from above the grid's middle looking north-east and down, seeing every
    // cell of the grid.
    static effect_view whole_view(int16 ticks = 1) { return local_effects::whole_grid_view(32, ticks); }

    static std::vector<int16> particles_of(int16 group)
    {
        std::vector<int16> out;
        const local_projectile_group *g = get_local_projectile_group(group);
        for (int16 p = g ? g->first_particle : int16(NONE); p != NONE; p = get_local_projectile(p)->next)
            out.push_back(p);
        return out;
    }
};

} // namespace world_test
