// What the levels' writers share: markers placed on a built landscape.
#pragma once

#include "sample_data/content/landscape.h"
#include "sample_data/encoders/map_actions.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <vector>

namespace sample_data {

// The unit definitions the levels' palettes name.
constexpr vask::tag soldier_unit_tag = vask::four_cc("sold");
constexpr vask::tag archer_unit_tag = vask::four_cc("arch");
constexpr vask::tag slinger_unit_tag = vask::four_cc("thro");
// The halberdier: the player's heavy foot (definition class 1, which skirmishers
// fight rather than evade).
constexpr vask::tag halberdier_unit_tag = vask::four_cc("halb");

// The training field's straw target (straw_targets.cpp): it stands still and never
// fights back.
constexpr vask::tag straw_target_unit_tag = vask::four_cc("strw");

// The wildlife (wildlife.cpp): red deer, chickens, peasants and hawks, which roam,
// graze, peck and soar by their behaviours.
constexpr vask::tag deer_unit_tag = vask::four_cc("deer");
constexpr vask::tag chicken_unit_tag = vask::four_cc("hen ");
constexpr vask::tag peasant_unit_tag = vask::four_cc("peas");
constexpr vask::tag hawk_unit_tag = vask::four_cc("hawk");

// What bowmen pick up (carried_items.cpp): a keg of pitch and a quiver, of their
// carry class.
constexpr vask::int16 bowman_carry_class = 1;
constexpr vask::tag keg_item_tag = vask::four_cc("kegp");
constexpr vask::tag quiver_item_tag = vask::four_cc("quiv");

// A script's list of cell coordinates as world coordinates (a cell's corner).
inline std::vector<vask::int32> script_cells(std::initializer_list<vask::int32> xy)
{
    std::vector<vask::int32> v;
    for (vask::int32 c : xy)
        v.push_back(c * 512);
    return v;
}

// A script's list of the identifiers name(0) .. name(n - 1).
template <typename naming>
std::vector<vask::int32> script_identifiers(vask::int16 n, naming name)
{
    std::vector<vask::int32> v;
    for (vask::int16 i = 0; i < n; ++i)
        v.push_back(name(i));
    return v;
}

// The valley road's camp guard (a platoon of three squads of the enemy's soldiers)
// and the player's six reinforcements held out of play, and the script that moves them.
void add_camp_guard_and_reinforcements(built_mesh &mesh, vask::int16 enemy_soldiers, vask::int16 own_soldiers);
std::vector<script_action> the_valley_road_camp();
// The valley road's waystones, lookouts, healer, flankers and scouts: lookouts on
// the road below the camp wake the standing stones by the camp, which bring two waves
// of six soldiers in with a horn call; a healer walks with the captain's column; the
// enemy's bowmen in the northern woods surround the player's force; the player's own
// scouts ride east through the southern woods. (The unit palette entries of the player's
// bowmen and the enemy's soldiers and bowmen are named.)
void add_waystones_and_flankers(built_mesh &mesh, vask::int16 own_archers, vask::int16 enemy_soldiers,
                                vask::int16 enemy_archers);
std::vector<script_action> the_valley_road_waystones();
// The valley road's foragers, tower guard, windmill, slingers and music, and the
// actions the lookouts' alarm starts (after the stones' waking and the lookouts' run).
void add_fields_mill_and_tower(built_mesh &mesh, vask::int16 enemy_soldiers, vask::int16 enemy_archers);
std::vector<script_action> the_valley_road_fields();
std::vector<const char *> the_camp_alarm();

// The ford's wind and thunder sources, its storm and the western hamlet's chimneys
// named; the script of its opening glide, storm and hearths on the armies named.
void add_storm_and_village_smoke(built_mesh &mesh);
std::vector<script_action> the_ford_storm_and_glide(const std::vector<vask::int32> &own_army,
                                                    const std::vector<vask::int32> &enemy_army);

// The ford's wildlife: deer by the lake, chickens and peasants in the western hamlet,
// hawks over the ridge (the neutral side's, not commandable).
void add_ford_wildlife(built_mesh &mesh);

// The tutorial level, which the main menu's Tutorial row starts.
constexpr vask::tag tutorial_level_tag = vask::four_cc("00tm");

inline vask::marker_palette_entry level_palette_entry(vask::int16 type, vask::tag definition, vask::int16 team)
{
    vask::marker_palette_entry e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.definition_tag = definition;
    e.option1 = team;   // +8: the team
    e.scoring_kinds = 0xFFFFFFFF;
    e.definition_index = vask::NONE;
    return e;
}

// A new palette entry at the palette's end; its index among the entries of its type,
// which a marker names.
inline vask::int16 add_level_palette_entry(built_mesh &mesh, vask::int16 type, vask::tag definition, vask::int16 team)
{
    vask::int16 n = 0;
    for (const vask::marker_palette_entry &e : mesh.palette)
        n = vask::int16(n + (e.type == type));
    mesh.palette.push_back(level_palette_entry(type, definition, team));
    return n;
}

// The palette of a network level's starts: a camera for each team, then each team's
// swordsmen, bowmen and slingers (team t's units are unit entries 3t to 3t + 2).
inline void add_start_palette(built_mesh &mesh, vask::int16 teams)
{
    for (vask::int16 t = 0; t < teams; ++t)
        mesh.palette.push_back(level_palette_entry(vask::_marker_observer, vask::tag(vask::NONE), t));
    for (vask::int16 t = 0; t < teams; ++t) {
        mesh.palette.push_back(level_palette_entry(vask::_marker_unit, soldier_unit_tag, t));
        mesh.palette.push_back(level_palette_entry(vask::_marker_unit, archer_unit_tag, t));
        mesh.palette.push_back(level_palette_entry(vask::_marker_unit, slinger_unit_tag, t));
    }
}

// A marker at cell position (x, y), standing on the ground, facing the angle.
inline vask::marker_data level_marker(const built_mesh &mesh, vask::int16 type, vask::int16 palette_index,
                                      vask::int32 x, vask::int32 y, vask::uint16 facing)
{
    vask::marker_data m;
    std::memset(&m, 0, sizeof m);
    m.type = type;
    m.palette_index = palette_index;
    m.position = {x, y, landscape_height(mesh, x, y)};
    m.values[0] = vask::int16(facing);
    m.instance = vask::NONE;
    return m;
}

// A model's marker: standing at (x, y, z) with its local axes along the world's
// turned by `turn` quarter turns (facing at +32, elevation at +34), showing the
// permutation (the first word of its user data).
inline vask::marker_data level_model_marker(vask::int16 palette_index, vask::int32 x, vask::int32 y, vask::int32 z,
                                            int turn, vask::int16 permutation = 0)
{
    vask::marker_data m;
    std::memset(&m, 0, sizeof m);
    m.type = vask::_marker_model;
    m.palette_index = palette_index;
    m.position = {x, y, z};
    m.values[4] = vask::int16(vask::uint16(16384 * (1 + turn)));
    m.values[5] = vask::int16(vask::uint16(49152));
    std::memcpy(m.user_data, &permutation, sizeof permutation);
    m.instance = vask::NONE;
    return m;
}

// The lowest of the ground heights at the corners of a w x h cell rectangle, so
// that a building's walls reach the ground on a slope.
inline vask::int32 lowest_corner(const built_mesh &mesh, vask::int32 cx, vask::int32 cy, vask::int32 w, vask::int32 h)
{
    vask::int32 lowest = INT32_MAX;
    for (vask::int32 y = cy; y <= cy + h; ++y)
        for (vask::int32 x = cx; x <= cx + w; ++x)
            lowest = std::min(lowest, vask::int32(landscape_height(mesh, x * 512, y * 512)));
    return lowest;
}

// Small deterministic scatter for woods and groves.
inline vask::uint32 scatter(vask::uint32 &state)
{
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
}

// A campaign level's header: single-player and listed, fire allowed, its string list
// of title and texts, its end pictures and report colours, its narration's pictures
// (and the map the game lists show), the briefing the narration scrolls and the
// voice it plays as it opens, the next level (0 for the last), full light and the
// wind's sound.
struct campaign_level_tags {
    vask::tag texts, end_pictures, narration, briefing, voice, next;
};
inline void set_campaign_level_header(built_mesh &mesh, const campaign_level_tags &tags)
{
    static_assert(offsetof(vask::mesh_header, unread_tags0) == 144 && offsetof(vask::mesh_header, unread_tags1) == 156);
    static_assert(offsetof(vask::mesh_header, unread2) + sizeof(vask::int32) == 256);
    mesh.header.flags = vask::_mesh_single_player | vask::_mesh_listed | vask::_mesh_fire_allowed | 0x3;
    mesh.header.text_list_tag = tags.texts;
    mesh.header.unread_tags0[0] = tags.end_pictures;
    mesh.header.unread_tags0[1] = tags.narration;
    mesh.header.unread_tags1[5] = tags.briefing;
    mesh.header.unread_tags1[0] = tags.next;
    mesh.header.unread2[1] = vask::int32(tags.voice);
    mesh.header.tint_color[0] = mesh.header.tint_color[1] = mesh.header.tint_color[2] = 65535;
    mesh.header.ambient_sound_tag = vask::four_cc("wind");
}

// A campaign level's ends: once a second the level looks at what the player must
// destroy (the watched units or team) and at the player's army (team 0); when the
// first is gone the player wins, when the second is gone the enemy does.
inline std::vector<script_action> campaign_level_ends(const char *watch, const script_parameter &watched)
{
    using namespace vask;
    return {
        {watch, four_cc("tuni"), _map_action_initially_active, _deactivate_on_successful_execution, 30,
         {watched,
          {four_cc("___<"), _parameter_integer, {1}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"victory"}}}},
        {"victory", four_cc("endg"), 0, _deactivate_on_trigger, 0, {{four_cc("ligh"), _parameter_flag, {}}}},
        {"watch our army", four_cc("tuni"), _map_action_initially_active, _deactivate_on_successful_execution, 30,
         {{four_cc("team"), _parameter_integer, {0}},
          {four_cc("___<"), _parameter_integer, {1}},
          {four_cc("inhi"), _parameter_action_identifier, {}, {watch}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"defeat"}}}},
        {"defeat", four_cc("endg"), 0, _deactivate_on_trigger, 0, {}},
    };
}

// The furniture's tags (world_furniture.cpp).
constexpr vask::tag bridge_model_tag = vask::four_cc("brdg");
constexpr vask::tag house_model_tag = vask::four_cc("hous");
constexpr vask::tag tower_model_tag = vask::four_cc("towr");
// A ring of standing stones, a pad that waves of units come to (permutation 4 and up
// glowing), and its stone.
constexpr vask::tag standing_stones_model_tag = vask::four_cc("pads");
constexpr vask::tag waystone_texture_tag = vask::four_cc("wayt");
constexpr vask::tag windmill_animation_tag = vask::four_cc("mill");
constexpr vask::tag tree_scenery_tag = vask::four_cc("tree");
constexpr vask::tag rock_scenery_tag = vask::four_cc("rock");
constexpr vask::tag bush_scenery_tag = vask::four_cc("bush");
constexpr vask::tag post_scenery_tag = vask::four_cc("post");
// The flag the flag game kind fights over, and that kind.
constexpr vask::tag flag_scenery_tag = vask::four_cc("flag");
constexpr vask::int16 flag_scoring_kind = 7;
constexpr vask::tag fence_connector_tag = vask::four_cc("fenc");
constexpr vask::tag level_wind_tag = vask::four_cc("wind");
// The first level's weather (effects.cpp): drizzle until its script calls the storm.
constexpr vask::tag storm_particle_system_tag = vask::four_cc("stor");
// Sounds (sounds.cpp): the war horn, and the storm's thunder as an ambient sound.
constexpr vask::tag horn_sound_tag = vask::four_cc("horn");
constexpr vask::tag thunder_ambient_tag = vask::four_cc("thun");

// War magic (war_magic.cpp): the four kinds of unit beside the three, the shrine and
// its banner; and what a level holds of them.
constexpr vask::tag firebrand_unit_tag = vask::four_cc("fbrd");
constexpr vask::tag stormcaller_unit_tag = vask::four_cc("stmc");
constexpr vask::tag healer_unit_tag = vask::four_cc("heal");
constexpr vask::tag hexer_unit_tag = vask::four_cc("hexr");
constexpr vask::tag shrine_model_tag = vask::four_cc("shrn");
constexpr vask::tag banner_scenery_tag = vask::four_cc("bnnr");

// One side's casters: `count` of each kind (firebrands, stormcallers, healers,
// hexers) from (x, y), the next kind `kind_step` on, the next of a kind `unit_step`
// on; three fire flasks and an embers wand laid beside the first.
// Identifiers from first_identifier on, kind by kind (0: assigned at load).
struct war_magic_side {
    vask::int32 x, y;
    vask::world_point2d kind_step, unit_step;
    vask::int32 count;
    vask::uint16 facing;
    vask::int16 first_identifier;
};
struct war_magic_placement {
    war_magic_side sides[2];
    std::vector<vask::world_point2d> shrines;   // a shrine with its banner in each cell named
};
void add_war_magic(built_mesh &mesh, const war_magic_placement &placement);

} // namespace sample_data
