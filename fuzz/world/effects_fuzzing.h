// What the local effects' fuzz targets share on top of the world's tag fixture: a
// flat 32 x 32 grid with water in one row, the local physics and local projectile
// groups started and made valid for each input, a view over the whole grid, and
// drawing hooks that only read what they are given.
#pragma once

#include "world/local_physics.h"
#include "world/local_projectile_drawing.h"
#include "world/local_projectile_groups.h"
#include "world/mesh.h"
#include "world/mirror_groups.h"
#include "world/particle_systems.h"
#include "world_tag_fuzzing.h"

#include "support/local_effects.h"

namespace effects_fuzzing {

using namespace vask;

inline std::vector<mesh_cell> cells;
inline std::vector<uint16> lod;
inline uint32 drawn_sum = 0;

inline void start()
{
    world_fuzzing::start();
    initialize_mesh();
    initialize_local_physics();
    initialize_mirror_groups();
    initialize_particle_systems();
    cells.assign(size_t(32) * 32, mesh_cell{0, 0, 0, 0x66, NONE, 0, NONE});
    for (int x = 0; x < 32; ++x)
        cells[size_t(5) * 32 + size_t(x)] = mesh_cell{-40, 0, 0, 0x66 | 0x1800 | 0x2000, NONE, 20, NONE};
    lod.assign(size_t(16) * 16, 0);
    world_hook_procedures &hooks = get_world_hooks();
    hooks.draw_effect_image = [](void *, void *, const effect_image *image) {
        drawn_sum += uint32(image->position.x + image->frame + image->transparency);
    };
    hooks.add_effect_shadow = [](void *, int16, int32 x, int32 y, int16, int16, uint16 strength) {
        drawn_sum += uint32(x + y + strength);
    };
    hooks.get_observer_location = [](int32 *x, int32 *y) { *x = *y = 8192; };
    // Every named ambient sound resolves, except 'none', which the data lacks.
    hooks.get_ambient_sound = [](tag t, world_ambient_sound *sound) {
        *sound = {3, 256, 0, 1024, 6144};
        return t != four_cc("none");
    };
}

inline void new_map()
{
    use_mesh_grid(cells.data(), 1, 1, lod.data());
    world_fuzzing::new_map();
    initialize_local_physics_for_new_map();
    initialize_mirror_groups_for_new_map();
}

inline void end_map()
{
    dispose_particle_systems();
    dispose_mirror_groups();
    dispose_local_physics();
    world_fuzzing::end_map();
    release_mesh_grid();
}

inline effect_view whole_view(int16 ticks) { return local_effects::whole_grid_view(32, ticks); }

// A group of the definition at the middle of the grid, mirrored twice, advanced and
// drawn for a few frames, then stopped and run out.
inline void exercise_group(int16 definition, uint16 flags)
{
    const int16 group = local_effects::new_group_at(definition, {8192, 8192, 0}, flags);
    if (group == NONE)
        return;
    const mirror_group_request a = {group, {2048, 4096, 0}, 20, 3, 3}, b = {group, {3000, 2600, 100}, NONE, 0, 0};
    new_mirror_group(&a);
    new_mirror_group(&b);
    const world_point3d at = {9000, 2600, 20};
    add_local_projectile(group, &at);
    for (int16 frame = 0; frame < 24; ++frame) {
        const effect_view view = whole_view(int16(frame % 8));
        draw_local_projectile_groups(&view);
        update_mirror_groups();
        draw_mirror_groups(&view);
        if (frame == 12)
            stop_local_projectile_group(group);
    }
    update_local_projectile_groups(6);
}

} // namespace effects_fuzzing
