// The valley road's waystones and flankers: four lookouts on the road below the camp
// watch for the player's force; when it comes near, the ring of standing stones north
// of the camp wakes and brings in two waves of six soldiers, one after the other, a
// war horn sounding and the ground shaking as each arrives. A healer walks with the
// captain's column, mending whoever is badly hurt and otherwise making for the camp;
// bowmen in the northern woods spread round the player's force and close in once they
// have lost three; the player's scouts ride east through the southern woods.
#include "sample_data/content/levels/levels.h"

#include "map_actions/map_actions.h"
#include "simulation/simulation_hooks.h"

namespace sample_data {

using namespace vask;

namespace {

constexpr int32 cell = 512;
constexpr int32 pad_x = 100, pad_y = 48;
constexpr int16 pad_identifier = 2600;
constexpr int16 wave_size = 6, lookouts = 4, flankers = 4, scouts_per_squad = 3, scout_squads = 2;
constexpr int16 wave_soldier(int16 wave, int16 i) { return int16(2401 + 2 * (wave * wave_size + i)); }   // enemy, odd
constexpr int16 lookout(int16 i) { return int16(2431 + 2 * i); }
constexpr int16 flanker(int16 i) { return int16(2441 + 2 * i); }
constexpr int16 healer = 2451;
constexpr int16 scout(int16 i) { return int16(2500 + 2 * i); }   // the player's, even
// The captain and his column, whom the healer looks after (the_valley_road.cpp).
constexpr int16 captain = 2101, column_size = 8;
constexpr int16 column(int16 i) { return int16(2103 + 2 * i); }

} // namespace

void add_waystones_and_flankers(built_mesh &mesh, int16 own_archers, int16 enemy_soldiers, int16 enemy_archers)
{
    const auto unit = [&mesh](int16 palette, int16 identifier, int32 x, int32 y, uint16 facing, bool out_of_play) {
        marker_data m = level_marker(mesh, _marker_unit, palette, x * cell, y * cell, facing);
        m.identifier = identifier;
        if (out_of_play)
            m.flags |= _unit_marker_starts_out_of_play;
        mesh.markers.push_back(m);
    };
    // The ring of standing stones, its flagstone level with the ground's lowest corner.
    const int16 stones = add_level_palette_entry(mesh, _marker_model, standing_stones_model_tag, 1);
    marker_data ring = level_model_marker(stones, pad_x * cell, pad_y * cell, lowest_corner(mesh, pad_x - 1, pad_y - 1, 2, 2), 0);
    ring.identifier = pad_identifier;
    mesh.markers.push_back(ring);
    // The waves wait out of play in the far north-east, each in its own close order.
    for (int16 w = 0; w < 2; ++w)
        for (int16 i = 0; i < wave_size; ++i)
            unit(enemy_soldiers, wave_soldier(w, i), 116 + 2 * (i % 3) + 8 * w, 8 + 2 * (i / 3), 16384, true);
    // The lookouts stand in a square twelve cells wide on the road below the camp:
    // whatever comes inside it is seen.
    for (int16 i = 0; i < lookouts; ++i)
        unit(enemy_soldiers, lookout(i), 92 + 12 * (i % 2), 58 + 12 * (i / 2), 32768, false);
    for (int16 i = 0; i < flankers; ++i)
        unit(enemy_archers, flanker(i), 44 + 3 * i, 50, 16384, false);
    const int16 healers = add_level_palette_entry(mesh, _marker_unit, healer_unit_tag, 1);
    // (Unit markers name their palette entry among the unit entries.)
    unit(healers, healer, 10, 64, 0, false);
    for (int16 i = 0; i < scouts_per_squad * scout_squads; ++i)
        unit(own_archers, scout(i), 40 + 2 * (i % 3) + 8 * (i / 3), 94, 0, false);
}

std::vector<script_action> the_valley_road_waystones()
{
    std::vector<int32> first_wave, second_wave, scout_squad[scout_squads], column_and_captain = {captain};
    for (int16 i = 0; i < wave_size; ++i) {
        first_wave.push_back(wave_soldier(0, i));
        second_wave.push_back(wave_soldier(1, i));
    }
    for (int16 i = 0; i < scouts_per_squad * scout_squads; ++i)
        scout_squad[i / scouts_per_squad].push_back(scout(i));
    for (int16 i = 0; i < column_size; ++i)
        column_and_captain.push_back(column(i));
    std::vector<const char *> alarm = {"the standing stones wake", "the lookouts run back"};
    for (const char *name : the_camp_alarm())
        alarm.push_back(name);
    return {
        // The lookouts: once the player's units come within reach, the stones wake and
        // the camp is alarmed.
        {"the lookouts watch the road", four_cc("look"), _map_action_initially_active,
         _deactivate_on_successful_execution, 30,
         {{four_cc("subj"), _parameter_monster_identifier, script_identifiers(lookouts, lookout)},
          {four_cc("acos"), _parameter_action_identifier, {}, alarm}}},
        // They run back to the nearer of the camp's gate and the stones.
        {"the lookouts run back", four_cc("rout"), 0, _deactivate_on_execution, 0,
         {{four_cc("subj"), _parameter_monster_identifier, script_identifiers(lookouts, lookout)},
          {four_cc("dest"), _parameter_world_point2d, script_cells({106, 62, pad_x + 3, pad_y})}}},
        {"the standing stones wake", four_cc("knot"), 0, _deactivate_never, 0,
         {{four_cc("mode"), _parameter_model_identifier, {pad_identifier}},
          // The ring's inside: a wave comes only when the last has left it.
          {four_cc("radi"), _parameter_world_distance, {640}},
          {four_cc("wave"), _parameter_action_identifier, {}, {"the first wave", "the second wave"}},
          {four_cc("acow"), _parameter_action_identifier, {}, {"the first wave charges", "the second wave charges"}},
          {four_cc("dura"), _parameter_fixed, {2 * 65536}},
          {four_cc("strt"), _parameter_action_identifier, {}, {"the horn sounds"}}}},
        {"the first wave", four_cc("grou"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, first_wave}}},
        {"the second wave", four_cc("grou"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, second_wave}}},
        // Each wave leaves the stones at once for the player's force, clearing the
        // ring for the next.
        {"the first wave charges", four_cc("atta"), 0, _deactivate_on_trigger, 0,
         {{four_cc("subj"), _parameter_monster_identifier, first_wave}, {four_cc("_all"), _parameter_flag, {}}}},
        // The second keeps together, marching in its formation at the strongest of the
        // player's groups near it, and closes with it once there.
        {"the second wave charges", four_cc("mele"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, second_wave}, {four_cc("form"), _parameter_integer, {0}}}},
        {"the horn sounds", four_cc("soun"), 0, _deactivate_on_trigger, 0,
         {{four_cc("soun"), _parameter_sound, {int32(horn_sound_tag)}},
          {four_cc("trsi"), _parameter_action_identifier, {}, {"the ground shakes"}}}},
        // The camera stays the player's (mode -1); only the shake, a second long.
        {"the ground shakes", four_cc("obmo"), 0, _deactivate_on_trigger, 0,
         {{four_cc("mode"), _parameter_integer, {-1}},
          {four_cc("shak"), _parameter_flag, {}},
          {four_cc("dura"), _parameter_fixed, {65536}},
          {four_cc("inte"), _parameter_world_distance, {192}}}},

        // The healer mends any of the column below half its strength, and otherwise
        // makes for the camp.
        {"the healer tends the column", four_cc("sham"), _map_action_initially_active, _deactivate_never, 60,
         {{four_cc("subj"), _parameter_monster_identifier, {healer}},
          {four_cc("ally"), _parameter_monster_identifier, column_and_captain},
          {four_cc("<vit"), _parameter_fixed, {32768}},
          {four_cc("fall"), _parameter_action_identifier, {}, {"the healer makes for the camp"}}}},
        {"the healer makes for the camp", four_cc("move"), 0, _deactivate_on_trigger, 0,
         {{four_cc("subj"), _parameter_monster_identifier, {healer}},
          {four_cc("wayp"), _parameter_world_point2d, script_cells({110, 62})}}},

        // The bowmen of the northern woods keep round the player's nearest group, just
        // out of its reach, until three of them have fallen.
        {"the bowmen surround the force", four_cc("surr"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, script_identifiers(flankers, flanker)},
          {four_cc("loss"), _parameter_integer, {3}}}},

        // The player's scouts: a platoon of two squads of bowmen scouting east through
        // the southern woods, falling on what they find within 6144.
        {"the scouts' first squad", four_cc("squa"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, scout_squad[0]},
          {four_cc("cent"), _parameter_world_point2d, script_cells({42, 94})},
          {four_cc("form"), _parameter_integer, {0}}}},
        {"the scouts' second squad", four_cc("squa"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, scout_squad[1]},
          {four_cc("cent"), _parameter_world_point2d, script_cells({50, 94})},
          {four_cc("form"), _parameter_integer, {0}}}},
        {"the scouts", four_cc("plat"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("init"), _parameter_action_identifier, {}, {"the scouts' first squad", "the scouts' second squad"}},
          {four_cc("stat"), _parameter_action_identifier, {}, {"the scouts ride out"}},
          {four_cc("cent"), _parameter_world_point2d, script_cells({46, 94})},
          {four_cc("faci"), _parameter_angle, {0}}}},
        {"the scouts ride out", four_cc("plsc"), 0, _deactivate_never, 0,
         {{four_cc("wayp"), _parameter_world_point2d, script_cells({60, 86, 72, 84, 82, 82})},
          {four_cc("radi"), _parameter_world_distance, {0, 6144}}}},
    };
}

} // namespace sample_data
