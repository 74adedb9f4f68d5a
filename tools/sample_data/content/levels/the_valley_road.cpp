// The second campaign level, "The Valley Road": a road runs along a green valley
// from a village at its low x (east, as the overhead map shows it) to the enemy's
// camp on the western hill at its high x, between woods
// to the north and south, fording the stream that runs down the valley's middle. An enemy captain leads a column of soldiers up the road
// to the camp, his bowmen following; the player's force waits in a glade of the
// southern woods, and the player's scout is caught in the village among the enemy's
// watchmen until they are called away to the camp.
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/map_actions.h"
#include "simulation/simulation_hooks.h"

#include <cstdlib>

namespace sample_data {

using namespace vask;

namespace {

constexpr int32 cell = 512;
constexpr int32 road_row = 64;

// Unit palette entries, among the unit entries.
enum : int16 { own_halberdiers, own_soldiers, own_archers, enemy_soldiers, enemy_archers };

// The units' identifiers, which the script names: the player's even, the enemy's odd.
constexpr int16 scout = 2000;
constexpr int16 own_unit(int16 i) { return int16(2002 + 2 * i); }   // 6 halberdiers, 4 swordsmen, 6 bowmen
constexpr int16 captain = 2101;
constexpr int16 column(int16 i) { return int16(2103 + 2 * i); }    // 8 swordsmen
constexpr int16 bowman(int16 i) { return int16(2121 + 2 * i); }    // 4 bowmen following the column
constexpr int16 watchman(int16 i) { return int16(2131 + 2 * i); }  // 6 swordsmen in the village
constexpr int16 column_size = 8, bowmen = 4, watchmen = 6, own_force = 16;
constexpr int32 watchmen_leave = 3 * 60 * 30 - 60;
// The glade in the southern woods where the force waits: no tree grows there, so that
// the force is seen and picked out where it stands.
constexpr int32 glade_x0 = 48, glade_y0 = 84, glade_x1 = 62, glade_y1 = 93;

std::vector<int32> points(std::initializer_list<std::pair<int32, int32>> cells)
{
    std::vector<int32> xy;
    for (const auto &[x, y] : cells)
        xy.insert(xy.end(), {x * cell, y * cell});
    return xy;
}

// The script: the captain leads his column along the road in six stages, waiting and
// beckoning when it falls behind, running back behind it and calling the escort to
// strike when the player's units come near his way; his bowmen follow the column.
// In the village six watchmen hunt the player's scout, whom a spell hides from them
// (until it is cast the scout is seen at once and the watchmen fall on him). The
// captain's death wins the level; his column reaching the camp, or the player's whole
// force lost, loses it.
std::vector<script_action> the_column_and_the_village()
{
    std::vector<int32> escort = script_identifiers(column_size, column);
    for (int16 i = 0; i < bowmen; ++i)
        escort.push_back(bowman(i));
    return {
        {"post the objective", four_cc("miss"), _map_action_initially_active, _deactivate_on_trigger, 0,
         {{four_cc("adva"), _parameter_flag, {}}}},

        // The column sets out three minutes into the battle.
        {"lead the column", four_cc("lead"), _map_action_initially_active | _map_action_no_delay_on_rescheduling,
         _deactivate_never, 5400,
         {{four_cc("subj"), _parameter_monster_identifier, script_identifiers(column_size, column)},
          {four_cc("lead"), _parameter_monster_identifier, {captain}},
          // The column, eight men crowding round their place behind him, keeps within
          // about a thousand of him: nearer than 1536 it is led on.
          {four_cc("mira"), _parameter_world_distance, {1536}},
          {four_cc("dera"), _parameter_world_distance, {2048}},
          {four_cc("mara"), _parameter_world_distance, {6144}},
          {four_cc("type"), _parameter_integer, {0}},
          {four_cc("wayp"), _parameter_world_point2d,
           points({{26, 64}, {44, 62}, {64, 65}, {84, 65}, {100, 63}, {112, 63}})},
          {four_cc("bect"), _parameter_integer, {3}},
          {four_cc("debe"), _parameter_integer, {150, 60}},
          {four_cc("flee"), _parameter_action_identifier, {}, {"the escort strikes"}},
          {four_cc("died"), _parameter_action_identifier, {}, {"victory"}},
          {four_cc("succ"), _parameter_action_identifier, {}, {"defeat"}}}},
        {"the column follows", four_cc("foll"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, script_identifiers(column_size, column)},
          {four_cc("obje"), _parameter_monster_identifier, {captain}},
          {four_cc("fora"), _parameter_world_distance, {384}}}},
        {"the bowmen follow", four_cc("foll"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, script_identifiers(bowmen, bowman)},
          {four_cc("radi"), _parameter_world_distance, {12 * cell}},
          {four_cc("fora"), _parameter_world_distance, {1024}}}},
        {"the escort strikes", four_cc("atta"), 0, _deactivate_on_successful_execution, 0,
         {{four_cc("subj"), _parameter_monster_identifier, escort}, {four_cc("_all"), _parameter_flag, {}}}},

        {"hide the scout", four_cc("ctrl"), _map_action_initially_active, _deactivate_on_trigger, 0,
         {{four_cc("subj"), _parameter_monster_identifier, {scout}}, {four_cc("majk"), _parameter_flag, {1}}}},
        // Two seconds before the player's reinforcements come, the village's watchmen,
        // called to the camp, fade out of the village.
        {"the watchmen are called away", four_cc("ctrl"), _map_action_initially_active, _deactivate_on_trigger,
         watchmen_leave,
         {{four_cc("subj"), _parameter_monster_identifier, script_identifiers(watchmen, watchman)},
          {four_cc("invi"), _parameter_flag, {}},
          {four_cc("zorp"), _parameter_flag, {}}}},
        {"hunt the scout", four_cc("invi"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("invi"), _parameter_monster_identifier, {scout}},
          {four_cc("subj"), _parameter_monster_identifier, script_identifiers(watchmen, watchman)},
          {four_cc("wayp"), _parameter_world_point2d, points({{16, 58}, {24, 60}, {22, 70}, {14, 70}})},
          {four_cc("visi"), _parameter_action_identifier, {}, {"the village rises"}}}},
        {"the village rises", four_cc("atta"), 0, _deactivate_on_successful_execution, 0,
         {{four_cc("subj"), _parameter_monster_identifier, script_identifiers(watchmen, watchman)},
          {four_cc("obje"), _parameter_monster_identifier, {scout}}}},
    };
}

const std::vector<script_action> &the_valley_road_script()
{
    static const std::vector<script_action> script = [] {
        std::vector<script_action> all =
            campaign_level_ends("watch the captain", {four_cc("subj"), _parameter_monster_identifier, {captain}});
        for (const std::vector<script_action> &rest : {the_column_and_the_village(), the_valley_road_camp(),
                                                         the_valley_road_waystones(), the_valley_road_fields()})
            all.insert(all.end(), rest.begin(), rest.end());
        return all;
    }();
    return script;
}

// The village: eight houses about the road's low-x (eastern) end; the camp: the tower
// and three houses on the high-x (western) hill; woods north and south of the valley; bushes
// along the road.
void add_village_camp_and_woods(built_mesh &mesh)
{
    mesh.header.wind_tag = level_wind_tag;
    for (const tag t : {house_model_tag, tower_model_tag}) {
        marker_palette_entry e = level_palette_entry(_marker_model, t, 0);
        e.option1 = 1;
        mesh.palette.push_back(e);
    }
    for (const tag t : {tree_scenery_tag, bush_scenery_tag, rock_scenery_tag})
        mesh.palette.push_back(level_palette_entry(_marker_scenery, t, 0));
    const struct {
        int16 palette;
        int32 x, y;
        int turn;
        int16 permutation;
    } buildings[] = {
        {0, 10, 57, 0, 0},  {0, 15, 56, 1, 1},  {0, 21, 57, 2, 0},  {0, 27, 58, 3, 1},
        {0, 11, 68, 2, 1},  {0, 17, 69, 3, 0},  {0, 23, 68, 0, 1},  {0, 29, 68, 1, 0},
        {1, 114, 58, 0, 0}, {0, 108, 56, 1, 1}, {0, 118, 66, 2, 0}, {0, 109, 68, 3, 1},
    };
    for (const auto &b : buildings)
        mesh.markers.push_back(level_model_marker(b.palette, b.x * cell, b.y * cell,
                                                  lowest_corner(mesh, b.x, b.y, 2, 2), b.turn, b.permutation));
    uint32 state = 2202;
    const struct {
        int16 palette;
        int32 x0, y0, w, h, count;
    } groves[] = {
        {0, 32, 30, 66, 22, 280}, {0, 32, 76, 66, 22, 280}, {0, 0, 0, 30, 40, 40}, {0, 100, 90, 28, 38, 40},
        {1, 30, 58, 70, 12, 24},  {2, 96, 44, 14, 8, 8},
    };
    for (const auto &g : groves)
        for (int32 i = 0; i < g.count; ++i) {
            const int32 x = g.x0 * cell + int32(scatter(state) % uint32(g.w * cell));
            const int32 y = g.y0 * cell + int32(scatter(state) % uint32(g.h * cell));
            const uint16 facing = uint16(scatter(state) * 2);
            // Nothing grows on the road itself, nor in the water, nor in the force's glade.
            if ((g.palette == 1 && std::abs(y - road_row * cell) < 3 * cell) || landscape_height(mesh, x, y) <= 0)
                continue;
            if (x >= glade_x0 * cell && x < glade_x1 * cell && y >= glade_y0 * cell && y < glade_y1 * cell)
                continue;
            mesh.markers.push_back(level_marker(mesh, _marker_scenery, g.palette, x, y, facing));
        }
}

void add_armies(built_mesh &mesh)
{
    const auto unit = [&mesh](int16 palette, int16 identifier, int32 x, int32 y, uint16 facing) {
        marker_data m = level_marker(mesh, _marker_unit, palette, x, y, facing);
        m.identifier = identifier;
        mesh.markers.push_back(m);
    };
    // The player's scout in the village; the force in the southern woods, well off the road.
    unit(own_archers, scout, 24 * cell, 66 * cell, 0);
    for (int16 i = 0; i < own_force; ++i) {
        const int16 palette = i < 6 ? own_halberdiers : i < 10 ? own_soldiers : own_archers;
        unit(palette, own_unit(i), (50 + 2 * (i % 6)) * cell, (86 + 2 * (i / 6)) * cell, 16384 * 3);
    }
    // The enemy: the captain at the head of his column on the road, his bowmen behind,
    // the watchmen about the village.
    unit(enemy_soldiers, captain, 16 * cell, road_row * cell, 0);
    for (int16 i = 0; i < column_size; ++i)
        unit(enemy_soldiers, column(i), (14 - 2 * (i / 2)) * cell, (road_row - 1 + 2 * (i % 2)) * cell, 0);
    for (int16 i = 0; i < bowmen; ++i)
        unit(enemy_archers, bowman(i), (5 - i % 2) * cell, (road_row - 1 + 2 * (i / 2)) * cell, 0);
    for (int16 i = 0; i < watchmen; ++i)
        unit(enemy_soldiers, watchman(i), (18 + 3 * (i % 3)) * cell, (59 + 10 * (i / 3)) * cell, uint16(i * 10000));
}

} // namespace

bool write_the_valley_road(context &context)
{
    landscape_recipe recipe;
    recipe.seed = 2202;
    recipe.width = recipe.height = 4;
    recipe.base_height = 640;
    // Broad, gentle hills: the road keeps to the valley floor between the woods.
    recipe.hill_amplitude = 1100;
    recipe.hill_spacing = 24;
    recipe.track = {{0, 65}, {14, 64}, {44, 62}, {64, 65}, {84, 65}, {106, 63}, {127, 64}};
    // A stream runs down the valley's middle; the road fords it.
    recipe.river = {{74, 0}, {70, 30}, {72, 65}, {67, 96}, {71, 127}};
    recipe.river_width = 1;
    recipe.ford = 2;
    recipe.river_depth = 100;
    landscape built = build_landscape(recipe, four_cc("02lv"), water_media_tag);
    built_mesh &mesh = built.mesh;
    // The last level of the campaign; its narrator speaks as the first level's.
    set_campaign_level_header(mesh, {four_cc("02lv"), four_cc("02ep"), four_cc("02na"), four_cc("02br"),
                                     four_cc("01nv"), 0});
    mesh.header.hint_list_tag = four_cc("02hi");

    mesh.palette = {level_palette_entry(_marker_observer, tag(NONE), 0),
                    level_palette_entry(_marker_observer, tag(NONE), 1),
                    level_palette_entry(_marker_unit, halberdier_unit_tag, 0),
                    level_palette_entry(_marker_unit, soldier_unit_tag, 0),
                    level_palette_entry(_marker_unit, archer_unit_tag, 0),
                    level_palette_entry(_marker_unit, soldier_unit_tag, 1),
                    level_palette_entry(_marker_unit, archer_unit_tag, 1)};
    // The player's camera opens south of the force in its glade, looking north over it
    // towards the road.
    mesh.markers.push_back(level_marker(mesh, _marker_observer, 0, 55 * cell, 94 * cell, 16384 * 3));
    mesh.markers.push_back(level_marker(mesh, _marker_observer, 1, 20 * cell, road_row * cell, 0));
    add_armies(mesh);
    add_camp_guard_and_reinforcements(mesh, enemy_soldiers, own_soldiers);
    add_waystones_and_flankers(mesh, own_archers, enemy_soldiers, enemy_archers);
    add_fields_mill_and_tower(mesh, enemy_soldiers, enemy_archers);
    add_village_camp_and_woods(mesh);
    mesh.map_actions = map_action_block(the_valley_road_script(), &mesh.map_action_count);
    if (mesh.map_actions.empty())
        return false;
    write_fuzz_seed(context, "map_action_block", map_action_fuzz_seed(mesh.map_actions, mesh.map_action_count), "02lv");
    context.add_text_tag(four_cc("stli"), four_cc("02lv"),
                         {"2. The Valley Road", "Stop the enemy's captain before his column reaches the camp.",
                          "The enemy's captain is leading a column up the valley road to his camp on the western "
                          "hill. Strike from the southern woods and kill the captain before he gets there; if he "
                          "sees you coming he will run behind his soldiers and set them on you."},
                         base_files, "02lv_The_Valley_Road");
    // The hints tab: how to catch the captain.
    context.add_text_tag(four_cc("stli"), four_cc("02hi"),
                         {"The column sets out three minutes into the battle: wait in the woods until it is on the "
                          "road.",
                          "The captain runs behind his soldiers when you come near: strike at him from two sides.",
                          "Three minutes in, reinforcements join your force where it stands.",
                          "Lost your force? Select it and press H to bring the camera back over it."},
                         base_files, "02hi_The_Valley_Road_Hints");
    add_landscape(context, built, four_cc("02lv"), "02lv_The_Valley_Road", four_cc("02ov"));
    return true;
}

} // namespace sample_data
