// The benchmark battle: a wide 8 x 8 field with a river down its middle and 200
// units a side drawn up on the two banks.
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/writers.h"

namespace sample_data {

using namespace vask;

bool write_four_hundred(context &context)
{
    landscape_recipe recipe;
    recipe.seed = 4004;
    recipe.width = recipe.height = 8;
    recipe.base_height = 480;
    recipe.hill_amplitude = 1000;
    recipe.hill_spacing = 20;
    recipe.ridge[0] = 20, recipe.ridge[1] = 200, recipe.ridge[2] = 90, recipe.ridge[3] = 240;
    recipe.ridge_height = 1100;
    recipe.river = {{128, 0}, {120, 60}, {134, 128}, {124, 190}, {128, 255}};
    recipe.river_width = 3;
    recipe.ford = 2;
    landscape built = build_landscape(recipe, four_cc("bm4h"), water_media_tag);
    built_mesh &mesh = built.mesh;
    mesh.header.flags = _mesh_listed | 0x3F;
    mesh.header.text_list_tag = four_cc("bm4h");
    mesh.palette = {level_palette_entry(_marker_observer, tag(NONE), 0),
                    level_palette_entry(_marker_observer, tag(NONE), 1),
                    level_palette_entry(_marker_unit, soldier_unit_tag, 0),
                    level_palette_entry(_marker_unit, archer_unit_tag, 0),
                    level_palette_entry(_marker_unit, soldier_unit_tag, 1),
                    level_palette_entry(_marker_unit, archer_unit_tag, 1)};
    mesh.markers.push_back(level_marker(mesh, _marker_observer, 0, 80 * 512, 128 * 512, 0));
    mesh.markers.push_back(level_marker(mesh, _marker_observer, 1, 176 * 512, 128 * 512, 32768));
    for (int32 i = 0; i < 200; ++i) {
        const int32 rank = i / 25, file = i % 25;
        const int16 kind = rank < 6 ? 0 : 1;   // six ranks of soldiers, two of archers behind
        const int32 y = (98 + file * 2) * 512 + 256;
        mesh.markers.push_back(level_marker(mesh, _marker_unit, kind, (108 - rank * 2) * 512 + 256, y, 0));
        mesh.markers.push_back(level_marker(mesh, _marker_unit, int16(kind + 2), (148 + rank * 2) * 512 + 256, y, 32768));
    }
    context.add_text_tag(four_cc("stli"), four_cc("bm4h"), {"The Four Hundred", "Two hundred a side across the river."},
                         base_files, "bm4h_The_Four_Hundred");
    add_landscape(context, built, four_cc("bm4h"), "bm4h_The_Four_Hundred", four_cc("bm4o"));
    return true;
}

} // namespace sample_data
