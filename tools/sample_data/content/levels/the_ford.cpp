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

constexpr int16 halberdier_identifier = 1030;  // the player's four halberdiers, even
constexpr int16 own_halberdier(int16 i) { return int16(halberdier_identifier + 2 * i); }
constexpr int16 halberdier_count = 4;
constexpr int16 harasser_identifier = 1101;    // the enemy's skirmisher in the south-eastern woods, odd
constexpr int16 assassin_identifier = 1121;     // the enemy's six assassins, out of play until sent, odd
constexpr int16 harasser(int16 i) { return int16(harasser_identifier + 2 * i); }
constexpr int16 assassin(int16 i) { return int16(assassin_identifier + 2 * i); }
constexpr int16 harasser_count = 1, assassin_count = 6;
// Each side's four casters (firebrand, stormcaller, healer, hexer), south of its line.
constexpr int16 caster_count = 4;
constexpr int16 own_caster(int16 i) { return int16(1140 + i); }
constexpr int16 enemy_caster(int16 i) { return int16(1150 + i); }
constexpr int32 ford_row = 62;                    // the ford's cell row
constexpr int16 nightfall = 30 * 60 * 10;         // ten minutes: the enemy still on the field holds the ford
constexpr int32 night_page = 3;                  // the text page that says night has fallen
constexpr int32 cell = 512;

std::vector<int32> point(int32 x, int32 y) { return {x * cell, y * cell}; }

// The player's whole army, as the script names it.
std::vector<int32> own_army()
{
    std::vector<int32> army;
    for (int16 i = 0; i < 8; ++i)
        army.push_back(own_soldier(i));
    for (int16 i = 0; i < 4; ++i)
        army.push_back(own_archer(i));
    for (int16 i = 0; i < halberdier_count; ++i)
        army.push_back(own_halberdier(i));
    for (int16 i = 0; i < caster_count; ++i)
        army.push_back(own_caster(i));
    return army;
}

// The enemy's body: the soldiers' two rows and the archers on the hill behind them.
std::vector<int32> enemy_body()
{
    std::vector<int32> body;
    for (int16 i = 0; i < 8; ++i)
        body.push_back(enemy_soldier(i));
    for (int16 i = 0; i < 4; ++i)
        body.push_back(enemy_archer(i));
    return body;
}

// The level's ends and texts: the objective is posted at the start and a message when
// half of the enemy has fallen; every second the level looks at both armies: when the
// enemy's is gone the player wins, when the player's is gone the enemy does, and at
// nightfall an enemy still on the field has held the ford.
std::vector<script_action> the_ford_ends()
{
    std::vector<script_action> ends =
        campaign_level_ends("watch the enemy army", {four_cc("team"), _parameter_integer, {1}});
    // The army the enemy fields from the start, and the whole of it once the assassins
    // he sends when he loses patience have come.
    std::vector<int32> field = enemy_body(), killers;
    for (int16 i = 0; i < harasser_count; ++i)
        field.push_back(harasser(i));
    for (int16 i = 0; i < caster_count; ++i)
        field.push_back(enemy_caster(i));
    for (int16 i = 0; i < assassin_count; ++i)
        killers.push_back(assassin(i));
    std::vector<int32> whole = field;
    whole.insert(whole.end(), killers.begin(), killers.end());
    // Fewer left than this: at least half has fallen.
    const auto half_left = [](const std::vector<int32> &army) { return int32(army.size()) / 2 + 1; };
    std::vector<script_action> texts = {
        // The objective, then the message once half of the enemy has fallen: half of
        // the army in the field, or half of the whole once the assassins are out.
        {"post the objective", four_cc("miss"), _map_action_initially_active, _deactivate_on_trigger, 0,
         {{four_cc("adva"), _parameter_flag, {}}}},
        {"the assassins are out", four_cc("tuni"), _map_action_initially_active, _deactivate_never, 30,
         {{four_cc("subj"), _parameter_monster_identifier, killers}, {four_cc("___>"), _parameter_integer, {0}}}},
        {"watch the enemy's losses", four_cc("tuni"), _map_action_initially_active,
         _deactivate_on_successful_execution, 30,
         {{four_cc("subj"), _parameter_monster_identifier, field},
          {four_cc("___<"), _parameter_integer, {half_left(field)}},
          {four_cc("inhi"), _parameter_action_identifier, {}, {"the assassins are out"}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"half the enemy fallen"}}}},
        {"watch the whole enemy's losses", four_cc("tuni"), _map_action_initially_active,
         _deactivate_on_successful_execution, 30,
         {{four_cc("subj"), _parameter_monster_identifier, whole},
          {four_cc("___<"), _parameter_integer, {half_left(whole)}},
          {four_cc("prer"), _parameter_action_identifier, {}, {"the assassins are out"}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"half the enemy fallen"}}}},
        // Nightfall, ten minutes in: an enemy still on the field has held the ford. The
        // level says so on its last page, stops watching for a win, and ends in defeat
        // five seconds later, once the page can be read.
        {"nightfall", four_cc("tuni"), _map_action_initially_active, _deactivate_on_successful_execution,
         nightfall,
         {{four_cc("team"), _parameter_integer, {1}},
          {four_cc("___>"), _parameter_integer, {0}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"night falls"}}}},
        {"night falls", four_cc("acli"), 0, _deactivate_on_trigger, 0,
         {{four_cc("acti"), _parameter_action_identifier, {}, {"say that night has fallen", "the ford is held"}},
          {four_cc("deac"), _parameter_action_identifier, {}, {"watch the enemy army"}}}},
        {"say that night has fallen", four_cc("miss"), 0, _deactivate_on_trigger, 0,
         {{four_cc("page"), _parameter_integer, {night_page}}}},
        {"the ford is held", four_cc("endg"), 0, _deactivate_on_trigger, 150, {}},
        {"half the enemy fallen", four_cc("miss"), 0, _deactivate_on_trigger, 0,
         {{four_cc("adva"), _parameter_flag, {}}}},
    };
    ends.insert(ends.end(), texts.begin(), texts.end());
    return ends;
}

// The enemy's body holds the line from its camp by the eastern hamlet (A) to the ford
// (B) as a legion of three groups, each held by an action naming its units: the front
// row, the second row and the archers, whom the second row guards. With no enemy in
// sight it stands at the ford; it gives ground before an army whose reach covers the
// line, attacks when it is hit or strong enough, and, pushed back to the camp, makes
// its last stand.
std::vector<script_action> the_ford_legion()
{
    std::vector<int32> front, second, archers;
    for (int16 i = 0; i < 4; ++i) {
        front.push_back(enemy_soldier(i));
        second.push_back(enemy_soldier(int16(4 + i)));
        archers.push_back(enemy_archer(i));
    }
    std::vector<int32> places = point(80, ford_row);
    for (const std::vector<int32> &p : {point(82, ford_row), point(86, ford_row)})
        places.insert(places.end(), p.begin(), p.end());
    std::vector<int32> line = point(98, 60);
    const std::vector<int32> ford = point(80, ford_row);
    line.insert(line.end(), ford.begin(), ford.end());
    return {
        {"the front row", four_cc("grou"), 0, _deactivate_never, 0, {{four_cc("subj"), _parameter_monster_identifier, front}}},
        {"the second row", four_cc("grou"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, second}}},
        {"the archers on the hill", four_cc("grou"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, archers}}},
        {"hold the line", four_cc("legi"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("line"), _parameter_world_point2d, line},
          {four_cc("coun"), _parameter_integer, {3}},
          {four_cc("cent"), _parameter_world_point2d, point(80, ford_row)},
          {four_cc("faci"), _parameter_angle, {32768}},
          {four_cc("grce"), _parameter_world_point2d, places},
          {four_cc("grfo"), _parameter_integer, {0, 0, 3}},
          {four_cc("grgd"), _parameter_integer, {-1, 2, -1}},
          {four_cc("grun"), _parameter_action_identifier, {},
           {"the front row", "the second row", "the archers on the hill"}},
          {four_cc("fall"), _parameter_action_identifier, {}, {"the last stand"}}}},
        {"the last stand", four_cc("atta"), 0, _deactivate_on_successful_execution, 0,
         {{four_cc("subj"), _parameter_monster_identifier, enemy_body()}, {four_cc("_all"), _parameter_flag, {}}}},
        // Raiders in the camp: every two seconds the camp looks for the player's units
        // inside it and names them as the targets of its defenders.
        {"watch the camp", four_cc("geom"), _map_action_initially_active, _deactivate_never, 60,
         {{four_cc("subj"), _parameter_monster_identifier, own_army()},
          {four_cc("cent"), _parameter_world_point2d, point(102, 55)},
          {four_cc("radi"), _parameter_world_distance, {9 * cell}},
          {four_cc("resu"), _parameter_action_identifier, {}, {"drive the raiders out"}},
          {four_cc("insi"), _parameter_field_name, {int32(four_cc("obje"))}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"drive the raiders out"}}}},
        {"drive the raiders out", four_cc("atta"), 0, _deactivate_on_trigger, 0,
         {{four_cc("subj"), _parameter_monster_identifier, archers},
          {four_cc("obje"), _parameter_monster_identifier, {}}}},
    };
}

// A bowman in the south-eastern woods picks up the kegs and quivers lying there, falls
// back to the wood's edge, and harasses the player's army once it comes within 56 cells:
// closing in, flanking its front, slipping round it and shooting.
std::vector<script_action> the_ford_harassers()
{
    std::vector<int32> skirmishers;
    for (int16 i = 0; i < harasser_count; ++i)
        skirmishers.push_back(harasser(i));
    return {
        {"harass from the woods", four_cc("girl"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, skirmishers},
          {four_cc("radi"), _parameter_world_distance, {56 * cell}},
          {four_cc("prra"), _parameter_world_distance, {24 * cell}},
          {four_cc("wayp"), _parameter_world_point2d, point(94, 84)}}},
    };
}

// Six assassins wait in the rocks north of the ford until the enemy loses patience
// (the last assault's three minutes), then come over the northern bridge one after
// another, within ten seconds, and pick off the player's stragglers: an army that
// stands and waits meets them, one that has crossed the ford has mostly won by then.
std::vector<script_action> the_ford_assassins()
{
    std::vector<int32> killers;
    for (int16 i = 0; i < assassin_count; ++i)
        killers.push_back(assassin(i));
    return {
        {"send the assassins", four_cc("assa"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, killers}, {four_cc("dela"), _parameter_integer, {10}}}},
    };
}

// The last assault: once the player's army has lost a unit, or the enemy's line a
// quarter of its men, or three minutes have gone by (the front row then strikes and
// the assassins are sent, so that blood is drawn even if the player never moves), the
// enemy gives up its line and hunts down the
// player's army with every unit he has left, every five seconds sending those without
// a target at them, so that no army is left standing idle and the battle ends with one
// side beaten.
std::vector<script_action> the_ford_last_assault()
{
    std::vector<int32> hunters = enemy_body();
    for (int16 i = 0; i < harasser_count; ++i)
        hunters.push_back(harasser(i));
    for (int16 i = 0; i < caster_count; ++i)
        hunters.push_back(enemy_caster(i));
    return {
        {"watch our losses", four_cc("tuni"), _map_action_initially_active, _deactivate_on_successful_execution, 30,
         {{four_cc("team"), _parameter_integer, {0}},
          {four_cc("___<"), _parameter_integer, {12 + halberdier_count + caster_count}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"the last assault"}}}},
        {"watch the line's losses", four_cc("tuni"), _map_action_initially_active,
         _deactivate_on_successful_execution, 30,
         {{four_cc("subj"), _parameter_monster_identifier, enemy_body()},
          {four_cc("___<"), _parameter_integer, {9}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"the last assault"}}}},
        {"the enemy loses patience", four_cc("atta"), _map_action_initially_active,
         _deactivate_on_successful_execution, 5400,
         {{four_cc("subj"), _parameter_monster_identifier,
           {enemy_soldier(0), enemy_soldier(1), enemy_soldier(2), enemy_soldier(3)}},
          {four_cc("_all"), _parameter_flag, {}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"the last assault", "send the assassins"}}}},
        {"the last assault", four_cc("atta"), 0, _deactivate_never, 150,
         {{four_cc("subj"), _parameter_monster_identifier, hunters},
          {four_cc("obje"), _parameter_monster_identifier, own_army()},
          {four_cc("dore"), _parameter_flag, {}},
          {four_cc("deos"), _parameter_action_identifier, {}, {"hold the line", "harass from the woods"}}}},
    };
}

// The opening glide, the storm and the hamlet's hearths (the_ford_storm.cpp), on
// the two armies of this level.
std::vector<script_action> the_ford_glide_and_storm()
{
    std::vector<int32> enemy = enemy_body();
    for (int16 i = 0; i < harasser_count; ++i)
        enemy.push_back(harasser(i));
    for (int16 i = 0; i < assassin_count; ++i)
        enemy.push_back(assassin(i));
    for (int16 i = 0; i < caster_count; ++i)
        enemy.push_back(enemy_caster(i));
    return the_ford_storm_and_glide(own_army(), enemy);
}

const std::vector<script_action> &the_ford_script()
{
    static const std::vector<script_action> script = [] {
        std::vector<script_action> all;
        for (auto part : {the_ford_ends, the_ford_legion, the_ford_harassers, the_ford_assassins, the_ford_last_assault,
                          the_ford_glide_and_storm}) {
            std::vector<script_action> actions = part();
            all.insert(all.end(), actions.begin(), actions.end());
        }
        return all;
    }();
    return script;
}

// The player's halberdiers ahead of the soldiers (a unit palette entry of their own,
// after the others); the enemy's skirmisher in the south-eastern woods with the kegs
// and quivers they pick up, and the assassins waiting in the rocks north of the ford,
// out of play.
void add_halberdiers_harassers_and_assassins(built_mesh &mesh)
{
    mesh.palette.push_back(level_palette_entry(_marker_unit, halberdier_unit_tag, 0));
    for (int16 i = 0; i < halberdier_count; ++i) {
        marker_data m = level_marker(mesh, _marker_unit, 4, (50 + 2 * (i / 4)) * cell, (59 + 2 * (i % 4)) * cell, 0);
        m.identifier = own_halberdier(i);
        mesh.markers.push_back(m);
    }
    for (int16 i = 0; i < harasser_count; ++i) {
        marker_data m = level_marker(mesh, _marker_unit, 3, (98 + 2 * (i % 3)) * cell, (90 + 3 * (i / 3)) * cell, 40000);
        m.identifier = harasser(i);
        mesh.markers.push_back(m);
    }
    for (int16 i = 0; i < assassin_count; ++i) {
        marker_data m = level_marker(mesh, _marker_unit, 2, (90 + 2 * i) * cell, (34 + i) * cell, 40000);
        m.identifier = assassin(i);
        m.flags |= _unit_marker_starts_out_of_play;
        mesh.markers.push_back(m);
    }
    mesh.palette.push_back(level_palette_entry(_marker_projectile, keg_item_tag, 0));
    mesh.palette.push_back(level_palette_entry(_marker_projectile, quiver_item_tag, 0));
    const struct {
        int16 palette;
        int32 x, y;
    } items[] = {{0, 96, 86}, {0, 101, 87}, {1, 95, 89}, {1, 103, 93}};
    for (const auto &item : items)
        mesh.markers.push_back(level_marker(mesh, _marker_projectile, item.palette, item.x * cell, item.y * cell, 0));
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
    recipe.river_depth = 150;
    recipe.track = {{0, 70}, {30, 64}, {64, 62}, {96, 58}, {127, 66}};
    landscape built = build_landscape(recipe, four_cc("01lv"), water_media_tag);
    built_mesh &mesh = built.mesh;
    // The campaign goes on in the valley.
    set_campaign_level_header(mesh, {four_cc("01lv"), four_cc("01ep"), four_cc("01na"), four_cc("01br"),
                                     four_cc("01nv"), four_cc("02lv")});
    mesh.header.particle_system_tag = four_cc("rain");
    mesh.header.hint_list_tag = four_cc("01hi");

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
    add_halberdiers_harassers_and_assassins(mesh);
    // Each side's casters south of its line, a shrine on the enemy's bank.
    war_magic_placement magic;
    magic.sides[0] = {36 * cell + 256, (ford_row + 8) * cell + 256, {2 * cell, 0}, {0, 0}, 1, 0, own_caster(0)};
    magic.sides[1] = {88 * cell + 256, (ford_row + 8) * cell + 256, {-2 * cell, 0}, {0, 0}, 1, 32768, enemy_caster(0)};
    magic.shrines = {{84 * cell, (ford_row + 6) * cell}};
    add_war_magic(mesh, magic);
    add_storm_and_village_smoke(mesh);
    add_ford_wildlife(mesh);
    mesh.map_actions = map_action_block(the_ford_script(), &mesh.map_action_count);
    if (mesh.map_actions.empty())
        return false;
    write_fuzz_seed(context, "map_action_block", map_action_fuzz_seed(mesh.map_actions, mesh.map_action_count), "01lv");
    context.add_text_tag(four_cc("stli"), four_cc("01lv"),
                         {"1. The Ford", "Hold the shallow crossing before the enemy brings his archers over.",
                          "Destroy the enemy army on the far bank before nightfall, when the clock at the top reads 10:00, "
                          "and keep your "
                          "own alive. Draw a box round your "
                          "whole army and right-click the nearest enemy: your units fight on until he falls. The river is "
                          "waist deep; the ford is shallow.",
                          "Half of the enemy has fallen. His archers on the hill will not hold for long: press on "
                          "across the ford.",
                          "Night fell before the enemy was beaten: he holds the ford, and the battle is lost."},
                         base_files, "01lv_The_Ford");
    // The hints tab: what wins the ford.
    context.add_text_tag(four_cc("stli"), four_cc("01hi"),
                         {"Cross at the ford: elsewhere the river is waist deep and slow to wade.",
                          "Keep your bowmen behind your halberdiers; their arrows reach the far bank from the shallows.",
                          "The enemy's archers on the hill fall back when their line breaks: press on after them.",
                          "Lost your army? Select it and press H to bring the camera back over it."},
                         base_files, "01hi_The_Ford_Hints");
    add_landscape(context, built, four_cc("01lv"), "01lv_The_Ford", four_cc("01ov"));
    // The collection '####' of the level's tag file, which the level chooser shows for
    // a level whose header names no picture of its own: the ford seen from above, cut
    // to the chooser's 240 x 160 frame.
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
