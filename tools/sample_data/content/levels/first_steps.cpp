// The tutorial level, "First Steps": a small meadow by a brook where the player's
// own squad (soldiers and archers) learns to move, with a few straw targets of a
// second team across the water. Started from the main menu's Tutorial row only, so
// the level chooser does not list it.
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/writers.h"

namespace sample_data {

using namespace vask;

bool write_first_steps(context &context)
{
    landscape_recipe recipe;
    recipe.seed = 3003;
    recipe.width = recipe.height = 2;
    recipe.base_height = 600;
    recipe.hill_amplitude = 500;
    recipe.hill_spacing = 14;
    recipe.river = {{40, 0}, {36, 20}, {42, 40}, {38, 63}};
    recipe.river_width = 1;
    recipe.ford = 2;
    landscape built = build_landscape(recipe, four_cc("00tm"), water_media_tag);
    built_mesh &mesh = built.mesh;
    mesh.header.flags = _mesh_single_player;   // single-player, not listed
    mesh.header.text_list_tag = four_cc("00tm");
    mesh.header.tint_color[0] = mesh.header.tint_color[1] = mesh.header.tint_color[2] = 65535;
    mesh.header.ambient_sound_tag = four_cc("wind");
    mesh.header.wind_tag = level_wind_tag;
    mesh.palette = {level_palette_entry(_marker_observer, tag(NONE), 0),
                    level_palette_entry(_marker_unit, soldier_unit_tag, 0),
                    level_palette_entry(_marker_unit, archer_unit_tag, 0),
                    level_palette_entry(_marker_unit, soldier_unit_tag, 1),
                    level_palette_entry(_marker_scenery, tree_scenery_tag, 0),
                    level_palette_entry(_marker_scenery, bush_scenery_tag, 0)};
    const int32 meadow_y = 32 * 512;
    mesh.markers.push_back(level_marker(mesh, _marker_observer, 0, 16 * 512, meadow_y, 0));
    for (int32 i = 0; i < 6; ++i)
        mesh.markers.push_back(level_marker(mesh, _marker_unit, 1, (22 - 2 * (i / 3)) * 512,
                                            meadow_y + (i % 3 * 2 - 2) * 512, 0));
    for (int32 i = 0; i < 3; ++i)
        mesh.markers.push_back(level_marker(mesh, _marker_unit, 2, 18 * 512, meadow_y + (i * 2 - 2) * 512, 0));
    for (int32 i = 0; i < 3; ++i)
        mesh.markers.push_back(level_marker(mesh, _marker_unit, 3, 52 * 512, meadow_y + (i * 3 - 3) * 512, 32768));
    // A copse to the north and bushes along the brook.
    const struct {
        int16 palette;
        int32 x, y;
    } scenery[] = {{4, 10, 8}, {4, 13, 10}, {4, 8, 12}, {4, 15, 6}, {4, 11, 14},
                   {5, 30, 24}, {5, 31, 40}, {5, 46, 28}, {5, 47, 44}};
    for (const auto &s : scenery)
        if (landscape_height(mesh, s.x * 512, s.y * 512) > 0)
            mesh.markers.push_back(level_marker(mesh, _marker_scenery, s.palette, s.x * 512, s.y * 512,
                                                uint16(s.x * 2000 + s.y * 700)));
    context.add_text_tag(four_cc("stli"), four_cc("00tm"),
                         {"First Steps", "Learn to lead your squad across the brook.",
                          "Drag a box round your soldiers to select them, then click the ground to move them. "
                          "Archers shoot at whatever enemy they can see."},
                         base_files, "00tm_First_Steps");
    add_landscape(context, built, four_cc("00tm"), "00tm_First_Steps", four_cc("00to"));
    return true;
}

} // namespace sample_data
