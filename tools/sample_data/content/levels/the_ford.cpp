// The first campaign level, "The Ford": rolling hills, a rocky ridge in the
// north-east, a river running south into a lake with a shallow ford midway. The
// two sides face each other across the river.
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/writers.h"

#include <algorithm>

namespace sample_data {

using namespace vask;

bool write_the_ford(context &context)
{
    landscape_recipe recipe;
    recipe.seed = 1101;
    recipe.width = recipe.height = 4;
    recipe.base_height = 520;
    recipe.hill_amplitude = 1400;
    recipe.hill_spacing = 16;
    recipe.ridge[0] = 82, recipe.ridge[1] = 6, recipe.ridge[2] = 122, recipe.ridge[3] = 44;
    recipe.ridge_height = 1300;
    recipe.river = {{60, 0}, {66, 18}, {58, 40}, {64, 62}, {70, 80}, {56, 100}, {44, 108}};
    recipe.river_width = 2;
    recipe.lake_radius = 12;
    recipe.ford = 3;
    recipe.track = {{0, 70}, {30, 64}, {64, 62}, {96, 58}, {127, 66}};
    landscape built = build_landscape(recipe, four_cc("01lv"), water_media_tag);
    built_mesh &mesh = built.mesh;
    mesh.header.flags = _mesh_single_player | _mesh_listed | 0x3;
    mesh.header.text_list_tag = four_cc("01lv");
    mesh.header.tint_color[0] = mesh.header.tint_color[1] = mesh.header.tint_color[2] = 65535;
    mesh.header.ambient_sound_tag = four_cc("wind");

    // Observers, one per team, facing the river; then each side's units on its bank.
    mesh.palette = {level_palette_entry(_marker_observer, tag(NONE), 0),
                    level_palette_entry(_marker_observer, tag(NONE), 1),
                    level_palette_entry(_marker_unit, soldier_unit_tag, 0),
                    level_palette_entry(_marker_unit, archer_unit_tag, 0),
                    level_palette_entry(_marker_unit, soldier_unit_tag, 1),
                    level_palette_entry(_marker_unit, archer_unit_tag, 1),
                    level_palette_entry(_marker_sound_source, four_cc("watr"), 0)};
    const int32 ford_y = 62 * 512;
    mesh.markers.push_back(level_marker(mesh, _marker_observer, 0, 40 * 512, ford_y, 0));
    mesh.markers.push_back(level_marker(mesh, _marker_observer, 1, 90 * 512, ford_y, 32768));
    for (int32 i = 0; i < 8; ++i) {
        const int32 row = i / 4, column = i % 4;
        mesh.markers.push_back(level_marker(mesh, _marker_unit, 0, (48 - 2 * row) * 512,
                                            ford_y + (column * 2 - 3) * 512, 0));
        mesh.markers.push_back(level_marker(mesh, _marker_unit, 2, (80 + 2 * row) * 512,
                                            ford_y + (column * 2 - 3) * 512, 32768));
    }
    for (int32 i = 0; i < 4; ++i) {
        mesh.markers.push_back(level_marker(mesh, _marker_unit, 1, 42 * 512, ford_y + (i * 3 - 5) * 512, 0));
        mesh.markers.push_back(level_marker(mesh, _marker_unit, 3, 86 * 512, ford_y + (i * 3 - 5) * 512, 32768));
    }
    // The lake's lapping water, heard from its surface where the river runs in.
    const river_point lake = recipe.river.back();
    marker_data water = level_marker(mesh, _marker_sound_source, 0, lake.x * 512, lake.y * 512, 0);
    water.position.z = std::max<int32>(water.position.z, 0) + 64;
    mesh.markers.push_back(water);
    context.add_text_tag(four_cc("stli"), four_cc("01lv"),
                         {"1. The Ford", "Hold the shallow crossing before the enemy brings his archers over."},
                         base_files, "01lv_The_Ford");
    add_landscape(context, built, four_cc("01lv"), "01lv_The_Ford", four_cc("01ov"));
    return true;
}

} // namespace sample_data
