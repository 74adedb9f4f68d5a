// The network game's further maps. "The Watchtowers" is played together: every
// player on one side against the dark army that holds the towers on the far hills,
// which marches on them after a minute; the game is won when the dark army is gone and
// lost when the players' is. It lets the gathering trade units while planning and keep
// veterans. "Highland Pass", in a plug-in of its own, is a battle of up to eight
// sides on a saddle between two ridges.
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/map_actions.h"
#include "simulation/simulation_hooks.h"

#include <cmath>

namespace sample_data {

using namespace vask;

namespace {

constexpr tag watchtowers_tag = four_cc("nw02");
constexpr tag highland_pass_tag = four_cc("nw03");
constexpr int32 cell = 512;
constexpr uint32 cooperative_kind = 1u << 13;
constexpr uint32 trading_allowed = 0x20000;
constexpr uint32 veterans_allowed = 0x40000;

// The Watchtowers' units carry identifiers the script names: the players' side from
// 2000, the dark army's from 2100.
constexpr int16 own_unit = 2000;
constexpr int16 dark_unit = 2100;
constexpr int16 own_unit_count = 18;
constexpr int16 dark_unit_count = 18;

std::vector<int32> identifiers(int16 first, int16 count)
{
    std::vector<int32> ids;
    for (int16 i = 0; i < count; ++i)
        ids.push_back(first + i);
    return ids;
}

// The dark army marches after a minute (and sends every unit without a target at the
// players' every five seconds); either army gone ends the game.
std::vector<script_action> watchtowers_script()
{
    return {
        {"watch the dark army", four_cc("tuni"), _map_action_initially_active, _deactivate_on_successful_execution, 30,
         {{four_cc("team"), _parameter_integer, {1}},
          {four_cc("___<"), _parameter_integer, {1}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"victory"}}}},
        {"victory", four_cc("endg"), 0, _deactivate_on_trigger, 0, {{four_cc("ligh"), _parameter_flag, {}}}},
        {"watch our army", four_cc("tuni"), _map_action_initially_active, _deactivate_on_successful_execution, 30,
         {{four_cc("team"), _parameter_integer, {0}},
          {four_cc("___<"), _parameter_integer, {1}},
          {four_cc("inhi"), _parameter_action_identifier, {}, {"watch the dark army"}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"defeat"}}}},
        {"defeat", four_cc("endg"), 0, _deactivate_on_trigger, 0, {}},
        {"the dark army marches", four_cc("atta"), _map_action_initially_active, _deactivate_never, 1800,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(dark_unit, dark_unit_count)},
          {four_cc("obje"), _parameter_monster_identifier, identifiers(own_unit, own_unit_count)},
          {four_cc("dore"), _parameter_flag, {}}}},
    };
}

// Squads of a side round a point: three swordsmen in front, two bowmen and a slinger
// behind, facing the angle; identifiers from the first given.
void place_squads(built_mesh &mesh, int16 palette_first, int16 squads, int32 x, int32 y, uint16 facing,
                  int16 first_identifier)
{
    const double angle = double(facing) * 2.0 * 3.14159265358979 / 65536.0;
    const double fx = std::cos(angle), fy = std::sin(angle);   // forward
    int16 identifier = first_identifier;
    for (int16 s = 0; s < squads; ++s) {
        const double side = (s - (squads - 1) / 2.0) * 8.0;
        const auto place = [&](int16 kind, double rank, double file) {
            const double px = x + fx * rank * 2.0 - fy * (side + file * 2.0);
            const double py = y + fy * rank * 2.0 + fx * (side + file * 2.0);
            marker_data m = level_marker(mesh, _marker_unit, int16(palette_first + kind), int32(px * cell),
                                         int32(py * cell), facing);
            m.identifier = identifier++;
            mesh.markers.push_back(m);
        };
        for (int file = -1; file <= 1; ++file)
            place(0, 0, file);
        place(1, -1, -1);
        place(1, -1, 1);
        place(2, -2, 0);
    }
}

} // namespace

bool write_the_watchtowers(context &context)
{
    landscape_recipe recipe;
    recipe.seed = 2323;
    recipe.width = recipe.height = 4;
    recipe.base_height = 560;
    recipe.hill_amplitude = 1100;
    recipe.hill_spacing = 18;
    recipe.ridge[0] = 100, recipe.ridge[1] = 10, recipe.ridge[2] = 110, recipe.ridge[3] = 118;
    recipe.ridge_height = 900;
    recipe.track = {{0, 64}, {40, 60}, {88, 66}, {127, 64}};
    landscape built = build_landscape(recipe, watchtowers_tag, water_media_tag);
    built_mesh &mesh = built.mesh;
    mesh.header.flags = _mesh_listed | cooperative_kind | trading_allowed | veterans_allowed;
    mesh.header.text_list_tag = watchtowers_tag;
    mesh.header.ambient_sound_tag = four_cc("wind");
    static_assert(offsetof(mesh_header, unread_tags1) == 156);
    mesh.header.unread_tags1[0] = watchtowers_tag;
    mesh.header.unread_tags1[1] = watchtowers_tag;

    // The players' side (team 0) in the west, the dark army (team 1) round the towers.
    mesh.palette = {level_palette_entry(_marker_observer, tag(NONE), 0),
                    level_palette_entry(_marker_observer, tag(NONE), 1),
                    level_palette_entry(_marker_unit, soldier_unit_tag, 0),
                    level_palette_entry(_marker_unit, archer_unit_tag, 0),
                    level_palette_entry(_marker_unit, slinger_unit_tag, 0),
                    level_palette_entry(_marker_unit, soldier_unit_tag, 1),
                    level_palette_entry(_marker_unit, archer_unit_tag, 1),
                    level_palette_entry(_marker_unit, slinger_unit_tag, 1)};
    mesh.palette[3].option0 |= _unit_palette_tradable;
    mesh.markers.push_back(level_marker(mesh, _marker_observer, 0, 22 * cell, 62 * cell, 0));
    mesh.markers.push_back(level_marker(mesh, _marker_observer, 1, 106 * cell, 64 * cell, 32768));
    place_squads(mesh, 0, 3, 30, 62, 0, own_unit);
    place_squads(mesh, 3, 3, 96, 64, 32768, dark_unit);
    // The towers the dark army holds.
    mesh.palette.push_back(level_palette_entry(_marker_model, tower_model_tag, NONE));
    for (const int32 y : {44, 84})
        mesh.markers.push_back(level_model_marker(0, 108 * cell, y * cell, landscape_height(mesh, 108 * cell, y * cell),
                                                  y == 44 ? 1 : 3));
    mesh.map_actions = map_action_block(watchtowers_script(), &mesh.map_action_count);
    if (mesh.map_actions.empty())
        return false;
    context.add_text_tag(four_cc("stli"), watchtowers_tag,
                         {"The Watchtowers", "Together against the dark army that holds the towers on the hills."},
                         base_files, "nw02_The_Watchtowers");
    add_landscape(context, built, watchtowers_tag, "nw02_The_Watchtowers", four_cc("nw2o"));
    return true;
}

bool write_highland_pass(context &context)
{
    landscape_recipe recipe;
    recipe.seed = 4747;
    recipe.width = recipe.height = 4;
    recipe.base_height = 640;
    recipe.hill_amplitude = 900;
    recipe.hill_spacing = 14;
    recipe.ridge[0] = 8, recipe.ridge[1] = 30, recipe.ridge[2] = 120, recipe.ridge[3] = 24;
    recipe.ridge_height = 1400;
    recipe.track = {{0, 70}, {64, 66}, {127, 72}};
    landscape built = build_landscape(recipe, highland_pass_tag, water_media_tag);
    built_mesh &mesh = built.mesh;
    // Listed for the network game: body count.
    mesh.header.flags = _mesh_listed | 0x1;
    mesh.header.text_list_tag = highland_pass_tag;
    mesh.header.ambient_sound_tag = four_cc("wind");
    mesh.header.unread_tags1[0] = highland_pass_tag;
    mesh.header.unread_tags1[1] = highland_pass_tag;
    constexpr int16 sides = 8;
    mesh.palette.clear();
    add_start_palette(mesh, sides);
    // Four sides along each slope of the saddle, facing across it.
    for (int16 t = 0; t < sides; ++t) {
        const int32 x = 20 + (t % 4) * 28;
        const bool north = t < 4;
        const int32 y = north ? 50 : 86;
        const uint16 facing = north ? 16384 : 49152;
        mesh.markers.push_back(level_marker(mesh, _marker_observer, t, x * cell, (north ? 40 : 96) * cell, facing));
        place_squads(mesh, int16(3 * t), 1, x, y, facing, 0);
    }
    for (marker_data &m : mesh.markers)
        if (m.type == _marker_unit)
            m.identifier = 0;   // numbered by the mesh writer
    context.add_text_tag(four_cc("stli"), highland_pass_tag,
                         {"Highland Pass", "Eight banners on a saddle between two ridges."}, map_plugin,
                         "nw03_Highland_Pass");
    add_landscape(context, built, highland_pass_tag, "nw03_Highland_Pass", four_cc("nw3o"), map_plugin);
    return true;
}

} // namespace sample_data
