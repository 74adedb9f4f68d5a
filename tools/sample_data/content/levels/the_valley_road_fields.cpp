// The valley road's fields, mill and tower: the enemy's foragers in the fields south
// of the camp gather the quivers they find there and roam from field to field, running
// from the player's units and scattering when one of them falls or the camp is alarmed;
// the tower guard takes its posts by its strength (two at the gate when more than
// three are left); the windmill north of the village stops when the battle begins.
// When the lookouts see the player's force the camp is alarmed: the lookouts run back,
// the camp guard watches farther, the standing stones turn and the ground inside their
// ring is trodden bare, and the camp's slingers sally one by one to throw themselves at
// the force. The valley's music plays until the battle begins, then the drums.
#include "sample_data/content/levels/levels.h"

#include "map_actions/map_actions.h"
#include "simulation/simulation_hooks.h"

namespace sample_data {

using namespace vask;

namespace {

constexpr int32 cell = 512;
constexpr int16 foragers = 4, tower_guards = 6, slingers = 4, quivers = 3;
constexpr int16 forager(int16 i) { return int16(2701 + 2 * i); }      // the enemy's, odd
constexpr int16 tower_guard(int16 i) { return int16(2711 + 2 * i); }
constexpr int16 slinger(int16 i) { return int16(2731 + 2 * i); }
constexpr int16 quiver(int16 i) { return int16(2801 + i); }
constexpr int16 mill_identifier = 2810;
// The standing stones (the_valley_road_waystones.cpp).
constexpr int16 pad_identifier = 2600;
constexpr int32 pad_x = 100, pad_y = 48;
constexpr int32 gate_x = 106, gate_y = 62, tower_x = 114, tower_y = 58;
// The music's tracks: the quiet valley, and the drums of battle.
constexpr int32 valley_track = 2, battle_track = 3;

// The ring of standing stones and the cells about it.
std::vector<int32> ring_cells()
{
    std::vector<int32> v;
    for (int32 y = pad_y - 1; y <= pad_y + 1; ++y)
        for (int32 x = pad_x - 1; x <= pad_x + 1; ++x)
            v.insert(v.end(), {x * cell + cell / 2, y * cell + cell / 2});
    return v;
}

} // namespace

void add_fields_mill_and_tower(built_mesh &mesh, int16 enemy_soldiers, int16 enemy_archers)
{
    const auto unit = [&mesh](int16 palette, int16 identifier, int32 x, int32 y, uint16 facing, bool out_of_play) {
        marker_data m = level_marker(mesh, _marker_unit, palette, x * cell, y * cell, facing);
        m.identifier = identifier;
        if (out_of_play)
            m.flags |= _unit_marker_starts_out_of_play;
        mesh.markers.push_back(m);
    };
    for (int16 i = 0; i < foragers; ++i)
        unit(enemy_archers, forager(i), 104 + 3 * i, 78 + 2 * (i % 2), 16384, false);
    for (int16 i = 0; i < tower_guards; ++i)
        unit(enemy_soldiers, tower_guard(i), tower_x - 3 + 2 * (i % 3), tower_y + 3 + 2 * (i / 3), 32768, false);
    // The slingers wait in the camp, out of sight, until they sally.
    const int16 slinger_entry = add_level_palette_entry(mesh, _marker_unit, slinger_unit_tag, 1);
    for (int16 i = 0; i < slingers; ++i)
        unit(slinger_entry, slinger(i), 116 + 2 * (i % 2), 64 + 2 * (i / 2), 32768, true);
    // Three quivers lying in the fields.
    const int16 quiver_entry = add_level_palette_entry(mesh, _marker_projectile, quiver_item_tag, 0);
    const int32 spots[quivers][2] = {{104, 76}, {110, 82}, {118, 74}};
    for (int16 i = 0; i < quivers; ++i) {
        marker_data m = level_marker(mesh, _marker_projectile, quiver_entry, spots[i][0] * cell, spots[i][1] * cell, 0);
        m.identifier = quiver(i);
        mesh.markers.push_back(m);
    }
    // The windmill on the rise north of the village.
    const int16 mill_entry = add_level_palette_entry(mesh, _marker_model_animation, windmill_animation_tag, 0);
    marker_data mill = level_model_marker(mill_entry, 20 * cell, 50 * cell, lowest_corner(mesh, 20, 50, 2, 2), 0);
    mill.type = _marker_model_animation;
    mill.identifier = mill_identifier;
    mesh.markers.push_back(mill);
}

std::vector<script_action> the_valley_road_fields()
{
    const std::vector<int32> the_foragers = script_identifiers(foragers, forager);
    return {
        // The music: the quiet valley while the player makes ready, the drums once the
        // battle has begun.
        {"the valley's music", four_cc("cdau"), _map_action_initially_active, _deactivate_on_trigger, 0,
         {{four_cc("trak"), _parameter_integer, {valley_track}}, {four_cc("repe"), _parameter_flag, {}}}},
        {"the battle begins", four_cc("plan"), _map_action_initially_active, _deactivate_on_successful_execution, 30,
         {{four_cc("plan"), _parameter_flag, {}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"the drums", "the mill stops"}}}},
        {"the drums", four_cc("cdau"), 0, _deactivate_on_trigger, 0,
         {{four_cc("faou"), _parameter_flag, {}},
          {four_cc("trak"), _parameter_integer, {battle_track}},
          {four_cc("fain"), _parameter_flag, {}},
          {four_cc("repe"), _parameter_flag, {}}}},

        // The miller stops his sails when the fighting begins.
        {"the mill stops", four_cc("anim"), 0, _deactivate_on_trigger, 0,
         {{four_cc("subj"), _parameter_model_animation_identifier, {mill_identifier}},
          {four_cc("stop"), _parameter_flag, {}}}},

        // The foragers: one of the quivers in the fields is found (the others lie
        // hidden in the grass), they fetch it, then roam the fields.
        {"a quiver is found", four_cc("obco"), _map_action_initially_active, _deactivate_on_trigger, 30,
         {{four_cc("type"), _parameter_field_name, {int32(quiver_item_tag)}}, {four_cc("rera"), _parameter_flag, {}}}},
        {"the foragers fetch the quiver", four_cc("pick"), _map_action_initially_active, _deactivate_on_execution, 90,
         {{four_cc("subj"), _parameter_monster_identifier, the_foragers},
          {four_cc("obje"), _parameter_object_identifier, script_identifiers(quivers, quiver)}}},
        {"the foragers roam the fields", four_cc("mean"), _map_action_initially_active, _deactivate_never, 600,
         {{four_cc("subj"), _parameter_monster_identifier, the_foragers},
          {four_cc("wayp"), _parameter_world_point2d, script_cells({102, 74, 110, 80, 120, 76, 106, 86})},
          {four_cc("thre"), _parameter_flag, {}},
          {four_cc("tscw"), _parameter_integer, {4}},
          {four_cc("casu"), _parameter_action_identifier, {}, {"the foragers scatter"}}}},
        {"the foragers scatter", four_cc("wand"), 0, _deactivate_on_execution, 0,
         {{four_cc("subj"), _parameter_monster_identifier, the_foragers},
          {four_cc("cent"), _parameter_world_point2d, script_cells({110, 78})},
          {four_cc("radi"), _parameter_world_distance, {6 * cell}}}},

        // The tower guard takes its posts by its strength: with more than three left
        // two hold the gate and the rest the tower, else all hold the tower. Each post
        // falls on the player's units within 2048 of it (and by a falling chance up to
        // 5120), and goes back to its post when they are gone.
        {"the tower guard", four_cc("grou"), _map_action_initially_active, _deactivate_never, 60,
         {{four_cc("subj"), _parameter_monster_identifier, script_identifiers(tower_guards, tower_guard)},
          {four_cc("stat"), _parameter_action_identifier, {}, {"the tower guard takes its posts"}}}},
        {"the tower guard takes its posts", four_cc("spup"), 0, _deactivate_never, 0,
         {{four_cc("thre"), _parameter_integer, {3}},
          {four_cc("setu"), _parameter_field_name, {int32(four_cc("few_")), int32(four_cc("many"))}},
          {four_cc("few_"), _parameter_action_identifier, {}, {"all hold the tower"}},
          {four_cc("many"), _parameter_action_identifier, {}, {"two hold the gate", "all hold the tower"}}}},
        {"two hold the gate", four_cc("grou"), 0, _deactivate_never, 0,
         {{four_cc("coun"), _parameter_integer, {2}},
          {four_cc("deci"), _parameter_world_point2d, script_cells({gate_x, gate_y})},
          {four_cc("init"), _parameter_action_identifier, {}, {"guard the gate"}}}},
        {"all hold the tower", four_cc("grou"), 0, _deactivate_never, 0,
         {{four_cc("init"), _parameter_action_identifier, {}, {"guard the tower"}}}},
        {"guard the gate", four_cc("guar"), 0, _deactivate_never, 0,
         {{four_cc("poin"), _parameter_world_point2d, script_cells({gate_x, gate_y})},
          {four_cc("radi"), _parameter_world_distance, {2048, 5120}},
          {four_cc("acti"), _parameter_action_identifier, {}, {"back to the gate", "the posts fall on"}}}},
        {"guard the tower", four_cc("guar"), 0, _deactivate_never, 0,
         {{four_cc("poin"), _parameter_world_point2d, script_cells({tower_x, tower_y + 3})},
          {four_cc("radi"), _parameter_world_distance, {2048, 5120}},
          {four_cc("acti"), _parameter_action_identifier, {}, {"back to the tower", "the posts fall on"}}}},
        {"back to the gate", four_cc("move"), 0, _deactivate_never, 0,
         {{four_cc("wayp"), _parameter_world_point2d, script_cells({gate_x, gate_y})}}},
        {"back to the tower", four_cc("move"), 0, _deactivate_never, 0,
         {{four_cc("wayp"), _parameter_world_point2d, script_cells({tower_x, tower_y + 3})}}},
        {"the posts fall on", four_cc("atta"), 0, _deactivate_never, 0,
         {{four_cc("radi"), _parameter_world_distance, {0, 6144}}}},

        // The lookouts' alarm (the_valley_road_waystones.cpp activates it, with the
        // lookouts running back to the camp).
        {"the camp is alarmed", four_cc("mung"), 0, _deactivate_on_trigger, 0,
         {{four_cc("prep"), _parameter_action_identifier, {}, {"the guard walks round the camp"}},
          {four_cc("radi"), _parameter_world_distance, {4096, 8192}}}},
        {"the stones turn", four_cc("moef"), 0, _deactivate_on_trigger, 0,
         {{four_cc("mode"), _parameter_model_identifier, {pad_identifier}},
          {four_cc("dura"), _parameter_fixed, {2 * 65536}},
          // A quarter turn over the two seconds.
          {four_cc("dyaw"), _parameter_angle, {273}}}},
        {"the ring is trodden bare", four_cc("mece"), 0, _deactivate_on_trigger, 0,
         {{four_cc("pnts"), _parameter_world_point2d, ring_cells()},
          {four_cc("teco"), _parameter_integer, {terrain_dirt}}}},
        {"the slingers sally", four_cc("suic"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, script_identifiers(slingers, slinger)},
          {four_cc("dela"), _parameter_integer, {6}},
          {four_cc("deth"), _parameter_integer, {3}}}},
    };
}

// The lookouts' alarm: what starts when they see the player's force.
std::vector<const char *> the_camp_alarm()
{
    return {"the camp is alarmed", "the stones turn", "the ring is trodden bare",
            "the slingers sally", "the foragers scatter"};
}

} // namespace sample_data
