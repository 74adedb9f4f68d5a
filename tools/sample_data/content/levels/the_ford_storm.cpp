// The ford's opening glide and its storm: as the battle opens the camera glides
// across the river to the enemy's camp and back to the player's army. Five minutes in
// the drizzle turns to a storm: the wind dies down, thunder rolls, and every twenty
// seconds lightning strikes the player's unit nearest the storm. When the enemy
// comes within sight of the western hamlet its people put out their hearths.
#include "sample_data/content/levels/levels.h"

#include "map_actions/map_actions.h"

namespace sample_data {

using namespace vask;

namespace {

constexpr int32 cell = 512;
constexpr int16 wind_source = 2700, thunder_source = 2701;
constexpr int16 first_chimney = 2710;
constexpr int32 five_minutes = 5 * 60 * 30;
// The western hamlet, whose chimneys go out when the enemy comes within sight of it:
// across the fields south of it, where the enemy hunts an army that stays put.
constexpr int32 hamlet_x = 27, hamlet_y = 49, hamlet_radius = 24;

std::vector<int32> point(int32 x, int32 y) { return {x * cell, y * cell}; }

} // namespace

void add_storm_and_village_smoke(built_mesh &mesh)
{
    mesh.header.particle_system_tag = storm_particle_system_tag;
    // The wind heard over the middle of the field, and the storm gathering over the
    // player's bank, high up.
    const struct {
        tag ambient;
        int16 identifier;
        int32 x, y, height;
    } sources[] = {{level_wind_tag, wind_source, 64, 64, 1024}, {thunder_ambient_tag, thunder_source, 44, 62, 4096}};
    for (const auto &s : sources) {
        const int16 entry = add_level_palette_entry(mesh, _marker_sound_source, s.ambient, 0);
        marker_data m = level_marker(mesh, _marker_sound_source, entry, s.x * cell, s.y * cell, 0);
        m.position.z = std::max<int32>(m.position.z, 0) + s.height;
        m.identifier = s.identifier;
        mesh.markers.push_back(m);
    }
    // The chimneys of the western hamlet carry identifiers, which the script names.
    int16 chimney = first_chimney;
    for (marker_data &m : mesh.markers)
        if (m.type == _marker_local_projectile_group && m.palette_index == 0 && m.position.x < 64 * cell)
            m.identifier = chimney++;
}

std::vector<script_action> the_ford_storm_and_glide(const std::vector<int32> &own_army,
                                                    const std::vector<int32> &enemy_army)
{
    std::vector<int32> chimneys;
    for (int16 i = 0; i < 2; ++i)
        chimneys.push_back(first_chimney + i);
    return {
        // The glide: over the river to look at the enemy's camp, a moment there, then
        // back to the player's army, where the camera is the player's again (about
        // five seconds in all).
        // It starts a second in, once the tips that open the battle are closed.
        {"show the enemy camp", four_cc("obmo"), _map_action_initially_active, _deactivate_on_trigger, 30,
         {{four_cc("mode"), _parameter_integer, {1}},
          {four_cc("drco"), _parameter_flag, {}},
          {four_cc("dest"), _parameter_world_point2d, point(88, 57)},
          {four_cc("faci"), _parameter_angle, {0}},
          {four_cc("line"), _parameter_world_distance, {512}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"back to the army"}}}},
        {"back to the army", four_cc("obmo"), 0, _deactivate_on_trigger, 100,
         {{four_cc("mode"), _parameter_integer, {1}},
          {four_cc("dest"), _parameter_world_point2d, point(40, 62)},
          {four_cc("faci"), _parameter_angle, {0}},
          {four_cc("line"), _parameter_world_distance, {512}}}},

        // The storm: the thunder is silent until it breaks.
        {"the sky is quiet", four_cc("ambi"), _map_action_initially_active, _deactivate_on_trigger, 0,
         {{four_cc("subj"), _parameter_sound_source_identifier, {thunder_source}},
          {four_cc("volu"), _parameter_fixed, {0}},
          {four_cc("dura"), _parameter_fixed, {0}}}},
        {"the storm breaks", four_cc("part"), _map_action_initially_active, _deactivate_on_trigger, five_minutes,
         {{four_cc("swit"), _parameter_flag, {}},
          {four_cc("acos"), _parameter_action_identifier, {},
           {"the wind dies down", "the thunder rolls", "lightning strikes"}}}},
        {"the wind dies down", four_cc("ambi"), 0, _deactivate_on_trigger, 0,
         {{four_cc("subj"), _parameter_sound_source_identifier, {wind_source}},
          {four_cc("volu"), _parameter_fixed, {16384}},
          {four_cc("dura"), _parameter_fixed, {15 * 65536}}}},
        {"the thunder rolls", four_cc("ambi"), 0, _deactivate_on_trigger, 0,
         {{four_cc("subj"), _parameter_sound_source_identifier, {thunder_source}},
          {four_cc("volu"), _parameter_fixed, {65536}},
          {four_cc("dura"), _parameter_fixed, {10 * 65536}}}},
        {"lightning strikes", four_cc("ligh"), 0, _deactivate_never, 600,
         {{four_cc("subj"), _parameter_monster_identifier, own_army},
          {four_cc("soun"), _parameter_sound_source_identifier, {thunder_source}},
          {four_cc("radi"), _parameter_world_distance, {32767}},
          {four_cc("proj"), _parameter_projectile, {int32(four_cc("bolt"))}}}},

        // Every two seconds the hamlet looks out for the enemy.
        {"watch the hamlet", four_cc("geom"), _map_action_initially_active, _deactivate_on_successful_execution, 60,
         {{four_cc("subj"), _parameter_monster_identifier, enemy_army},
          {four_cc("cent"), _parameter_world_point2d, point(hamlet_x, hamlet_y)},
          {four_cc("radi"), _parameter_world_distance, {hamlet_radius * cell}},
          {four_cc("insi"), _parameter_field_name, {int32(four_cc("insi"))}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"the hearths go out"}}}},
        {"the hearths go out", four_cc("lpgr"), 0, _deactivate_on_trigger, 0,
         {{four_cc("grou"), _parameter_local_projectile_group_identifier, chimneys},
          {four_cc("_off"), _parameter_flag, {}}}},
    };
}

} // namespace sample_data
