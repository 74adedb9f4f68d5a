// The network level, "The Crossroads": a wide field of low hills with a stream down
// its middle, and sixteen starts in a ring round its centre, each a squad of one team
// (swordsmen, bowmen and a slinger) with its own camera start. Neutral flags stand at
// the centre and round it for the flag game kind. The level follows itself, whoever
// wins, so that a gathering plays it again.
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/writers.h"

#include <cmath>

namespace sample_data {

using namespace vask;

namespace {

constexpr tag crossroads_tag = four_cc("nw01");
constexpr int16 team_count = 16;
constexpr int32 cell = 512;
constexpr int32 centre = 64;
constexpr int32 ring_radius = 44;

// Where team t's squad stands, facing the crossing.
void squad_start(int16 team, int32 *x, int32 *y, uint16 *facing)
{
    const double turn = (double(team) + 0.5) / team_count;
    const double angle = turn * 2.0 * 3.14159265358979;
    *x = centre + int32(std::lround(std::cos(angle) * ring_radius));
    *y = centre + int32(std::lround(std::sin(angle) * ring_radius));
    *facing = uint16(uint32(std::lround(turn * 65536.0)) + 32768u);
}

} // namespace

bool write_the_crossroads(context &context)
{
    landscape_recipe recipe;
    recipe.seed = 1616;
    recipe.width = recipe.height = 4;
    recipe.base_height = 520;
    recipe.hill_amplitude = 700;
    recipe.hill_spacing = 16;
    recipe.river = {{64, 0}, {60, 40}, {66, 80}, {62, 127}};
    recipe.river_width = 1;
    recipe.ford = 1;
    recipe.river_depth = 120;   // waded anywhere: no squad is cut off
    landscape built = build_landscape(recipe, crossroads_tag, water_media_tag);
    built_mesh &mesh = built.mesh;
    // Listed for the network game; its kinds are body count (0) and the flag game (7).
    mesh.header.flags = _mesh_listed | 0x1 | (1u << flag_scoring_kind);
    mesh.header.text_list_tag = crossroads_tag;
    mesh.header.ambient_sound_tag = four_cc("wind");
    static_assert(offsetof(mesh_header, unread_tags1) == 156);
    mesh.header.unread_tags1[0] = crossroads_tag;
    mesh.header.unread_tags1[1] = crossroads_tag;

    mesh.palette.clear();
    add_start_palette(mesh, team_count);
    for (int16 t = 0; t < team_count; ++t) {
        int32 x = 0, y = 0;
        uint16 facing = 0;
        squad_start(t, &x, &y, &facing);
        // The camera stands behind the squad.
        const int32 dx = x - centre, dy = y - centre;
        const int32 back_x = centre + dx * 58 / ring_radius, back_y = centre + dy * 58 / ring_radius;
        mesh.markers.push_back(level_marker(mesh, _marker_observer, t, back_x * cell, back_y * cell, facing));
        // Palette indices count the entries of the marker's own type.
        const int16 units = int16(3 * t);
        // Three swordsmen in front, two bowmen behind them and a slinger last.
        const int32 side_x = -dy, side_y = dx;   // across the squad's line
        const auto place = [&](int16 kind, int32 rank, int32 file) {
            const int32 px = x * cell + (side_x * file * 2 * cell) / ring_radius - (dx * rank * 2 * cell) / ring_radius;
            const int32 py = y * cell + (side_y * file * 2 * cell) / ring_radius - (dy * rank * 2 * cell) / ring_radius;
            mesh.markers.push_back(level_marker(mesh, _marker_unit, int16(units + kind), px + cell / 2, py + cell / 2,
                                                facing));
        };
        for (int32 file = -1; file <= 1; ++file)
            place(0, 0, file);
        place(1, 1, -1);
        place(1, 1, 1);
        place(2, 2, 0);
    }
    // Neutral flags at the centre and round it, standing in games of the flag kind.
    mesh.palette.push_back(level_palette_entry(_marker_scenery, flag_scenery_tag, NONE));
    const int16 flag_palette = 0;
    const int32 flags[5][2] = {{centre, centre}, {62, 20}, {64, 108}, {24, 62}, {104, 64}};
    for (const auto &f : flags)
        mesh.markers.push_back(level_marker(mesh, _marker_scenery, flag_palette, f[0] * cell, f[1] * cell, 0));

    context.add_text_tag(four_cc("stli"), crossroads_tag,
                         {"The Crossroads", "Sixteen banners round a field split by a stream."}, base_files,
                         "nw01_The_Crossroads");
    add_landscape(context, built, crossroads_tag, "nw01_The_Crossroads", four_cc("nw0o"));
    return true;
}

} // namespace sample_data
