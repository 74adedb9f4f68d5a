// The menu map: a small valley at dusk with a stream, no units; the main menu runs
// it behind its buttons, so the level chooser does not list it.
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/writers.h"

namespace sample_data {

using namespace vask;

bool write_dusk_valley(context &context)
{
    landscape_recipe recipe;
    recipe.seed = 2002;
    recipe.width = recipe.height = 2;
    recipe.base_height = 700;
    recipe.hill_amplitude = 900;
    recipe.hill_spacing = 12;
    recipe.valley_depth = 500;
    recipe.river = {{0, 30}, {20, 34}, {40, 29}, {63, 33}};
    recipe.river_width = 1;
    recipe.dusk = true;
    landscape built = build_landscape(recipe, four_cc("00mm"), water_media_tag);
    built_mesh &mesh = built.mesh;
    mesh.header.flags = 0;   // neither listed nor single-player
    mesh.header.darkening_amount = 250;
    // The menu's music plays as the valley's ambient sound.
    mesh.header.ambient_sound_tag = four_cc("musi");
    mesh.header.darkening_color[0] = 6000, mesh.header.darkening_color[1] = 2000, mesh.header.darkening_color[2] = 12000;
    mesh.header.brightening_color[0] = 65535, mesh.header.brightening_color[1] = 30000;
    mesh.header.brightening_color[2] = 9000;
    mesh.palette = {level_palette_entry(_marker_observer, tag(NONE), 0)};
    mesh.markers.push_back(level_marker(mesh, _marker_observer, 0, 8 * 512, 32 * 512, 0));
    add_landscape(context, built, four_cc("00mm"), "00mm_Dusk_Valley", four_cc("00mo"));
    return true;
}

} // namespace sample_data
