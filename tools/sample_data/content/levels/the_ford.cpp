// The first campaign level, "The Ford": rolling hills, a rocky ridge in the
// north-east, a river running south into a lake with a shallow ford midway. The
// two sides face each other across the river.
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/map_actions.h"
#include "simulation/simulation_hooks.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>

namespace sample_data {

using namespace vask;

namespace {

// The lowest of the ground heights at the corners of a w x h cell rectangle, so
// that a building's walls reach the ground on a slope.
int32 lowest_corner(const built_mesh &mesh, int32 cx, int32 cy, int32 w, int32 h)
{
    int32 lowest = INT32_MAX;
    for (int32 y = cy; y <= cy + h; ++y)
        for (int32 x = cx; x <= cx + w; ++x)
            lowest = std::min(lowest, int32(landscape_height(mesh, x * 512, y * 512)));
    return lowest;
}

// Small deterministic scatter for the woods.
uint32 scatter(uint32 &state)
{
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
}

// A stone bridge over the river north of the ford, a hamlet on each bank, a ruined
// tower on the ridge, a windmill on the south-western hill, woods, rocks and bushes,
// and the westerly wind.
void add_furniture(built_mesh &mesh)
{
    mesh.header.wind_tag = level_wind_tag;
    const tag models[] = {bridge_model_tag, house_model_tag, tower_model_tag};
    for (const tag t : models) {
        marker_palette_entry e = level_palette_entry(_marker_model, t, 0);
        e.option1 = 1;
        mesh.palette.push_back(e);
    }
    mesh.palette.push_back(level_palette_entry(_marker_model_animation, windmill_animation_tag, 0));
    const tag scenery[] = {tree_scenery_tag, rock_scenery_tag, bush_scenery_tag, post_scenery_tag};
    for (const tag t : scenery)
        mesh.palette.push_back(level_palette_entry(_marker_scenery, t, 0));

    // The bridge: four cells long across the river's deepest cell on row 24, its
    // deck level with the higher bank (the banks are fitted up to its ends).
    const int32 row = 24;
    int32 river_x = 60, deepest = INT32_MAX;
    for (int32 x = 50; x < 78; ++x) {
        const int32 h = landscape_height(mesh, x * 512 + 256, row * 512 + 256);
        if (h < deepest)
            deepest = h, river_x = x;
    }
    const int32 bridge_x = river_x - 2;
    const int32 deck = std::max(landscape_height(mesh, bridge_x * 512, row * 512),
                                landscape_height(mesh, (bridge_x + 4) * 512, row * 512));
    mesh.markers.push_back(level_model_marker(0, bridge_x * 512, row * 512, deck, 0));

    // Houses two cells square and the tower on the ridge.
    const struct {
        int16 palette;
        int32 x, y;
        int turn;
        int16 permutation;
    } buildings[] = {
        {1, 26, 47, 0, 0}, {1, 30, 44, 1, 1}, {1, 23, 52, 3, 0}, {1, 31, 50, 2, 1},
        {1, 100, 50, 2, 0}, {1, 104, 54, 1, 1}, {1, 98, 56, 0, 1},
        {2, 104, 22, 0, 0},
    };
    for (const auto &b : buildings)
        mesh.markers.push_back(level_model_marker(b.palette, b.x * 512, b.y * 512, lowest_corner(mesh, b.x, b.y, 2, 2),
                                                  b.turn, b.permutation));

    // Smoke from the chimneys of three of the houses (the first local projectile
    // group entry, raised to the roof ridge).
    mesh.palette.push_back(level_palette_entry(_marker_local_projectile_group, four_cc("chim"), 0));
    mesh.palette.push_back(level_palette_entry(_marker_local_projectile_group, four_cc("mist"), 0));
    for (const auto &b : {buildings[0], buildings[2], buildings[4]}) {
        marker_data chimney = level_marker(mesh, _marker_local_projectile_group, 0, b.x * 512 + 700, b.y * 512 + 360, 0);
        chimney.position.z = lowest_corner(mesh, b.x, b.y, 2, 2);
        chimney.values[3] = 760;
        mesh.markers.push_back(chimney);
    }

    // The windmill turns its sails from the start, its shadow sweeping the ground.
    marker_data mill = level_model_marker(0, 18 * 512, 84 * 512, lowest_corner(mesh, 18, 84, 2, 2), 0);
    mill.type = _marker_model_animation;
    mesh.markers.push_back(mill);

    // Woods of trees in the north-west and the south-east, rocks under the ridge,
    // bushes along the track.
    uint32 state = 1101;
    const struct {
        int16 palette;
        int32 x0, y0, w, h, count;
    } groves[] = {
        {0, 6, 8, 22, 24, 40}, {0, 92, 82, 24, 22, 36}, {0, 8, 96, 14, 14, 16},
        {1, 84, 30, 18, 10, 12}, {2, 14, 62, 24, 10, 14}, {2, 90, 60, 24, 8, 12},
    };
    for (const auto &g : groves)
        for (int32 i = 0; i < g.count; ++i) {
            const int32 x = g.x0 * 512 + int32(scatter(state) % uint32(g.w * 512));
            const int32 y = g.y0 * 512 + int32(scatter(state) % uint32(g.h * 512));
            if (landscape_height(mesh, x, y) <= 0)
                continue;   // not in the water
            mesh.markers.push_back(level_marker(mesh, _marker_scenery, g.palette, x, y, uint16(scatter(state) * 2)));
        }
    // Rocks and bushes at the water's edge on both banks, mirrored in the river.
    for (int32 row = 30; row <= 50; row += 4)
        for (const int32 way : {-1, 1}) {
            int32 x = 61 * 512 + 256, deepest_here = INT32_MAX;
            for (int32 c = 45; c < 75; ++c) {
                const int32 h = landscape_height(mesh, c * 512 + 256, row * 512 + 256);
                if (h < deepest_here)
                    deepest_here = h, x = c * 512 + 256;
            }
            while (x > 40 * 512 && x < 80 * 512 && landscape_height(mesh, x, row * 512 + 256) <= 0)
                x += way * 128;
            const int16 palette = int16((row / 4) % 2 ? 1 : 2);
            mesh.markers.push_back(
                level_marker(mesh, _marker_scenery, palette, x + way * 192, row * 512 + 256, uint16(row * 4000)));
        }

    // A fenced field east of the western hamlet: posts a cell and a half apart round
    // a 9 x 6 cell rectangle, open at a gate on its western side. The posts carry
    // identifiers of their own, which the fence's record names.
    mesh.header.connector_definition_tag = fence_connector_tag;
    std::vector<world_point2d> corners;
    const int32 fx0 = 35 * 512, fy0 = 42 * 512, fx1 = 44 * 512, fy1 = 48 * 512;
    const int32 step = 768;
    for (int32 y = fy0 + 2 * step; y > fy0; y -= step)   // from the gate up the west side
        corners.push_back({fx0, y});
    for (int32 x = fx0; x < fx1; x += step)
        corners.push_back({x, fy0});
    for (int32 y = fy0; y < fy1; y += step)
        corners.push_back({fx1, y});
    for (int32 x = fx1; x > fx0; x -= step)
        corners.push_back({x, fy1});
    corners.push_back({fx0, fy1});
    corners.push_back({fx0, fy1 - step});   // the gate's other post
    std::array<int16, 32> record{};
    int16 identifier = 500;
    for (const world_point2d &p : corners) {
        if (record[31] >= 31)
            break;
        marker_data post = level_marker(mesh, _marker_scenery, 3, p.x, p.y, 0);
        post.identifier = identifier;
        mesh.markers.push_back(post);
        record[size_t(record[31]++)] = identifier++;
    }
    mesh.connectors.push_back(record);
}

} // namespace

// The units carry identifiers of their own, which the script names (the enemy's
// soldiers holding the ford's eastern bank and its archers on the hill behind them):
// the two sides' in turn, soldiers first, so that the armies are made in the order
// of their markers.
constexpr int16 soldier_identifier = 1000;   // the player's 1000, 1002, ..., the enemy's 1001, 1003, ...
constexpr int16 archer_identifier = 1016;    // the player's 1016, ..., the enemy's 1017, ...
constexpr int16 own_soldier(int16 i) { return int16(soldier_identifier + 2 * i); }
constexpr int16 own_archer(int16 i) { return int16(archer_identifier + 2 * i); }
constexpr int16 enemy_soldier(int16 i) { return int16(soldier_identifier + 2 * i + 1); }
constexpr int16 enemy_archer(int16 i) { return int16(archer_identifier + 2 * i + 1); }
// Each side's four casters (firebrand, stormcaller, healer, hexer), south of its line.
constexpr int16 own_caster(int16 i) { return int16(1100 + i); }
constexpr int16 enemy_caster(int16 i) { return int16(1120 + i); }
constexpr int32 ford_row = 62;                    // the ford's cell row
constexpr int32 cell = 512;

// The script: the objective is posted at the start and a message when half of the
// enemy has fallen; the enemy's soldiers guard the eastern bank of the ford and its
// archers their hill, each group standing its ground until the player's units come
// near; the soldiers' front row strikes across the river after a minute and a half,
// and all of them as soon as the player's army reaches the ford. Every second the
// level looks at both armies: when the enemy's is gone the player wins, when the
// player's is gone the enemy does.
const std::vector<script_action> &the_ford_script()
{
    const auto point = [](int32 x, int32 y) { return std::vector<int32>{x * cell, y * cell}; };
    static const std::vector<script_action> script = {
        {"watch the enemy army", four_cc("tuni"), _map_action_initially_active, _deactivate_on_successful_execution, 30,
         {{four_cc("team"), _parameter_integer, {1}},
          {four_cc("___<"), _parameter_integer, {1}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"victory"}}}},
        {"victory", four_cc("endg"), 0, _deactivate_on_trigger, 0, {{four_cc("ligh"), _parameter_flag, {}}}},
        {"watch our army", four_cc("tuni"), _map_action_initially_active, _deactivate_on_successful_execution, 30,
         {{four_cc("team"), _parameter_integer, {0}},
          {four_cc("___<"), _parameter_integer, {1}},
          {four_cc("inhi"), _parameter_action_identifier, {}, {"watch the enemy army"}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"defeat"}}}},
        {"defeat", four_cc("endg"), 0, _deactivate_on_trigger, 0, {}},

        // The objective, then the message when fewer than nine of the sixteen are left.
        {"post the objective", four_cc("miss"), _map_action_initially_active, _deactivate_on_trigger, 0,
         {{four_cc("adva"), _parameter_flag, {}}}},
        {"watch the enemy's losses", four_cc("tuni"), _map_action_initially_active,
         _deactivate_on_successful_execution, 30,
         {{four_cc("team"), _parameter_integer, {1}},
          {four_cc("___<"), _parameter_integer, {9}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"half the enemy fallen"}}}},
        {"half the enemy fallen", four_cc("miss"), 0, _deactivate_on_trigger, 0,
         {{four_cc("adva"), _parameter_flag, {}}}},

        // The guards: each group is held by an action naming its units; the guard
        // rests them with a stand-ground order and fights within its circle.
        {"ford guards", four_cc("grou"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier,
           {enemy_soldier(0), enemy_soldier(1), enemy_soldier(2), enemy_soldier(3), enemy_soldier(4), enemy_soldier(5),
            enemy_soldier(6), enemy_soldier(7)}}}},
        {"guard the ford", four_cc("guar"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("owgr"), _parameter_action_identifier, {}, {"ford guards"}},
          {four_cc("poin"), _parameter_world_point2d, point(76, ford_row)},
          {four_cc("radi"), _parameter_world_distance, {6 * cell, 14 * cell}},
          {four_cc("acti"), _parameter_action_identifier, {}, {"ford guards rest", "ford guards fight"}}}},
        {"ford guards rest", four_cc("gene"), 0, _deactivate_on_trigger, 0, {{four_cc("type"), _parameter_integer, {4}}}},
        {"ford guards fight", four_cc("gene"), 0, _deactivate_on_trigger, 0,
         {{four_cc("type"), _parameter_integer, {0}}, {four_cc("radi"), _parameter_world_distance, {0, 16 * cell}}}},
        {"hill guards", four_cc("grou"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, {enemy_archer(0), enemy_archer(1), enemy_archer(2), enemy_archer(3)}}}},
        {"guard the hill", four_cc("guar"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("owgr"), _parameter_action_identifier, {}, {"hill guards"}},
          {four_cc("poin"), _parameter_world_point2d, point(86, ford_row)},
          {four_cc("radi"), _parameter_world_distance, {10 * cell, 18 * cell}},
          {four_cc("acti"), _parameter_action_identifier, {}, {"hill guards rest", "hill guards fight"}}}},
        {"hill guards rest", four_cc("gene"), 0, _deactivate_on_trigger, 0, {{four_cc("type"), _parameter_integer, {4}}}},
        {"hill guards fight", four_cc("gene"), 0, _deactivate_on_trigger, 0,
         {{four_cc("type"), _parameter_integer, {0}}, {four_cc("radi"), _parameter_world_distance, {0, 20 * cell}}}},

        // The strikes: the front row after 90 seconds; every soldier once the
        // player's army stands at the ford. Either one calls the other off.
        {"strike across the river", four_cc("atta"), _map_action_initially_active,
         _deactivate_on_successful_execution, 2700,
         {{four_cc("subj"), _parameter_monster_identifier, {enemy_soldier(0), enemy_soldier(1), enemy_soldier(2), enemy_soldier(3)}},
          {four_cc("_all"), _parameter_flag, {}},
          {four_cc("deos"), _parameter_action_identifier, {}, {"watch the ford"}}}},
        {"watch the ford", four_cc("tuni"), _map_action_initially_active, _deactivate_on_successful_execution, 30,
         {{four_cc("team"), _parameter_integer, {0}},
          {four_cc("radi"), _parameter_world_point2d, point(62, ford_row)},
          {four_cc("crad"), _parameter_world_distance, {6 * cell}},
          {four_cc("___>"), _parameter_integer, {0}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"strike at the ford"}},
          {four_cc("deos"), _parameter_action_identifier, {}, {"strike across the river"}}}},
        {"strike at the ford", four_cc("atta"), 0, _deactivate_on_successful_execution, 0,
         {{four_cc("subj"), _parameter_monster_identifier,
           {enemy_soldier(0), enemy_soldier(1), enemy_soldier(2), enemy_soldier(3), enemy_soldier(4), enemy_soldier(5),
            enemy_soldier(6), enemy_soldier(7)}},
          {four_cc("_all"), _parameter_flag, {}}}},

        // The last assault: once either army has lost a unit (the enemy's front row
        // strikes across the river after a minute and a half, so blood is drawn even
        // if the player never moves), the enemy leaves the ford and the hill with
        // every unit he has left and hunts down the player's, every five seconds
        // sending those without a target at them, so that no army is left standing
        // idle out of the guards' reach and the battle ends with one side beaten.
        {"watch our losses", four_cc("tuni"), _map_action_initially_active, _deactivate_on_successful_execution, 30,
         {{four_cc("team"), _parameter_integer, {0}},
          {four_cc("___<"), _parameter_integer, {16}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"the last assault"}}}},
        {"watch the enemy's first loss", four_cc("tuni"), _map_action_initially_active,
         _deactivate_on_successful_execution, 30,
         {{four_cc("team"), _parameter_integer, {1}},
          {four_cc("___<"), _parameter_integer, {16}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"the last assault"}}}},
        {"the last assault", four_cc("atta"), 0, _deactivate_never, 150,
         {{four_cc("subj"), _parameter_monster_identifier,
           {enemy_soldier(0), enemy_soldier(1), enemy_soldier(2), enemy_soldier(3), enemy_soldier(4), enemy_soldier(5),
            enemy_soldier(6), enemy_soldier(7), enemy_archer(0), enemy_archer(1), enemy_archer(2), enemy_archer(3),
            enemy_caster(0), enemy_caster(1), enemy_caster(2), enemy_caster(3)}},
          {four_cc("obje"), _parameter_monster_identifier,
           {own_soldier(0), own_soldier(1), own_soldier(2), own_soldier(3), own_soldier(4), own_soldier(5),
            own_soldier(6), own_soldier(7), own_archer(0), own_archer(1), own_archer(2), own_archer(3),
            own_caster(0), own_caster(1), own_caster(2), own_caster(3)}},
          {four_cc("dore"), _parameter_flag, {}},
          {four_cc("deos"), _parameter_action_identifier, {}, {"guard the ford", "guard the hill"}}}},
    };
    return script;
}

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
    // Waist deep, as the briefing says: a unit wading across stays in sight and in reach
    // of the archers on the banks (its chest above the water).
    recipe.river_depth = 100;
    recipe.track = {{0, 70}, {30, 64}, {64, 62}, {96, 58}, {127, 66}};
    landscape built = build_landscape(recipe, four_cc("01lv"), water_media_tag);
    built_mesh &mesh = built.mesh;
    mesh.header.flags = _mesh_single_player | _mesh_listed | _mesh_fire_allowed | 0x3;
    mesh.header.particle_system_tag = four_cc("rain");
    mesh.header.text_list_tag = four_cc("01lv");
    // The level's end pictures and report colours, its narration's pictures (and the
    // map the game lists show) and the briefing the narration scrolls.
    static_assert(offsetof(mesh_header, unread_tags0) == 144 && offsetof(mesh_header, unread_tags1) == 156);
    mesh.header.unread_tags0[0] = four_cc("01ep");
    mesh.header.unread_tags0[1] = four_cc("01na");
    mesh.header.unread_tags1[5] = four_cc("01br");
    // The voice the narration plays as it opens.
    static_assert(offsetof(mesh_header, unread2) + sizeof(int32) == 256);
    mesh.header.unread2[1] = int32(four_cc("01nv"));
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
    const int32 ford_y = ford_row * cell;
    mesh.markers.push_back(level_marker(mesh, _marker_observer, 0, 40 * 512, ford_y, 0));
    mesh.markers.push_back(level_marker(mesh, _marker_observer, 1, 90 * 512, ford_y, 32768));
    for (int32 i = 0; i < 8; ++i) {
        const int32 row = i / 4, column = i % 4;
        marker_data own = level_marker(mesh, _marker_unit, 0, (48 - 2 * row) * 512, ford_y + (column * 2 - 3) * 512, 0);
        own.identifier = int16(soldier_identifier + 2 * i);
        mesh.markers.push_back(own);
        marker_data enemy = level_marker(mesh, _marker_unit, 2, (80 + 2 * row) * 512,
                                         ford_y + (column * 2 - 3) * 512, 32768);
        enemy.identifier = enemy_soldier(int16(i));
        mesh.markers.push_back(enemy);
    }
    for (int32 i = 0; i < 4; ++i) {
        marker_data own = level_marker(mesh, _marker_unit, 1, 42 * 512, ford_y + (i * 3 - 5) * 512, 0);
        own.identifier = int16(archer_identifier + 2 * i);
        mesh.markers.push_back(own);
        marker_data enemy = level_marker(mesh, _marker_unit, 3, 86 * 512, ford_y + (i * 3 - 5) * 512, 32768);
        enemy.identifier = enemy_archer(int16(i));
        mesh.markers.push_back(enemy);
    }
    // The lake's lapping water, heard from its surface where the river runs in.
    const river_point lake = recipe.river.back();
    marker_data water = level_marker(mesh, _marker_sound_source, 0, lake.x * 512, lake.y * 512, 0);
    water.position.z = std::max<int32>(water.position.z, 0) + 64;
    mesh.markers.push_back(water);
    add_furniture(mesh);
    // Room to trade: each side's archers are its tradable kind, with two more archers
    // held back behind the line that a trade before the battle can bring in.
    // (A marker names its palette entry among the unit entries, after the two observers.)
    for (int16 archers : {int16(1), int16(3)}) {
        mesh.palette[size_t(2 + archers)].option0 |= _unit_palette_tradable;
        const bool own = archers == 1;
        for (int32 i = 0; i < 2; ++i) {
            marker_data spare = level_marker(mesh, _marker_unit, archers, (own ? 39 : 89) * 512,
                                             ford_y + (i * 6 - 3) * 512, own ? 0 : 32768);
            spare.identifier = own ? int16(archer_identifier + 2 * (4 + i)) : enemy_archer(int16(4 + i));
            spare.flags |= _unit_marker_out_of_play;
            mesh.markers.push_back(spare);
        }
    }
    // Mist over the lake and where the river meets it.
    for (const river_point &p : {lake, recipe.river[recipe.river.size() / 2]}) {
        marker_data mist = level_marker(mesh, _marker_local_projectile_group, 1, p.x * 512, p.y * 512, 0);
        mist.position.z = std::max<int32>(mist.position.z, 0);
        mesh.markers.push_back(mist);
    }
    // A neutral flag on the ford itself, standing only in games of the flag kind.
    mesh.palette.push_back(level_palette_entry(_marker_scenery, flag_scenery_tag, NONE));
    const int16 flag_palette = int16(std::count_if(mesh.palette.begin(), mesh.palette.end(),
                                                   [](const marker_palette_entry &e) { return e.type == _marker_scenery; }) -
                                     1);
    mesh.markers.push_back(level_marker(mesh, _marker_scenery, flag_palette, 64 * 512, ford_y, 0));
    // Each side's casters south of its line, a shrine on the enemy's bank.
    war_magic_placement magic;
    magic.sides[0] = {40 * cell + 256, (ford_row + 8) * cell + 256, {2 * cell, 0}, {0, 0}, 1, 0, own_caster(0)};
    magic.sides[1] = {88 * cell + 256, (ford_row + 8) * cell + 256, {-2 * cell, 0}, {0, 0}, 1, 32768, enemy_caster(0)};
    magic.shrines = {{84 * cell, (ford_row + 6) * cell}};
    add_war_magic(mesh, magic);
    mesh.map_actions = map_action_block(the_ford_script(), &mesh.map_action_count);
    if (mesh.map_actions.empty())
        return false;
    write_fuzz_seed(context, "map_action_block", map_action_fuzz_seed(mesh.map_actions, mesh.map_action_count), "01lv");
    context.add_text_tag(four_cc("stli"), four_cc("01lv"),
                         {"1. The Ford", "Hold the shallow crossing before the enemy brings his archers over.",
                          "Destroy the enemy army on the far bank and keep your own alive. The river is waist deep "
                          "everywhere but at the ford: keep your line on the stones and let the enemy come to you "
                          "through the water.",
                          "Half of the enemy has fallen. His archers on the hill will not hold for long: press on "
                          "across the ford."},
                         base_files, "01lv_The_Ford");
    add_landscape(context, built, four_cc("01lv"), "01lv_The_Ford", four_cc("01ov"));
    // The level chooser shows the selected level's picture, the collection '####' its
    // tag file brings: the ford seen from above, cut to the chooser's 240 x 160 frame.
    built_collection picture = built.overhead;
    const built_bitmap &whole = built.overhead.bitmaps.front();
    picture.bitmaps.front() = pattern_bitmap("level picture", 240, 160, [&](int x, int y) {
        const int sx = x * whole.width / 240, sy = (40 + y) * whole.height / 240;
        return uint8(whole.pixels[size_t(sy) * size_t(whole.width) + size_t(sx)]);
    });
    picture.frames.front().key_point = {120, 80};   // the frame's centre sits at the item's
    context.add_tag(collection_group_tag, four_cc("####"), collection_tag_bytes(picture), base_files,
                    "####_The_Ford");
    return true;
}

} // namespace sample_data
