// The valley road's camp guard and the player's reinforcements: three squads of
// four swordsmen march round the enemy camp on the eastern hill as one platoon,
// falling on the player's units that come near; three minutes into the battle six
// more of the player's men shimmer into sight beside the force, announced, as the
// village's watchmen fade away.
#include "sample_data/content/levels/levels.h"

#include "map_actions/map_actions.h"
#include "simulation/simulation_hooks.h"

namespace sample_data {

using namespace vask;

namespace {

constexpr int32 cell = 512;
constexpr int16 guard_squads = 3, guards_per_squad = 4, reinforcements = 6;
constexpr int16 camp_guard(int16 i) { return int16(2201 + 2 * i); }    // the enemy's, odd
constexpr int16 reinforcement(int16 i) { return int16(2300 + 2 * i); } // the player's, even
constexpr int32 camp_x = 112, camp_y = 62;
constexpr int32 three_minutes = 3 * 60 * 30;

// The squad's place in the platoon's layout: side by side across the camp's front.
int32 squad_x(int16 k) { return camp_x - 5 + 5 * k; }

} // namespace

void add_camp_guard_and_reinforcements(built_mesh &mesh, int16 enemy_soldiers, int16 own_soldiers)
{
    for (int16 k = 0; k < guard_squads; ++k)
        for (int16 i = 0; i < guards_per_squad; ++i) {
            marker_data m = level_marker(mesh, _marker_unit, enemy_soldiers, (squad_x(k) - 1 + 2 * (i % 2)) * cell,
                                         (camp_y - 1 + 2 * (i / 2)) * cell, 32768);
            m.identifier = camp_guard(int16(k * guards_per_squad + i));
            mesh.markers.push_back(m);
        }
    for (int16 i = 0; i < reinforcements; ++i) {
        marker_data m = level_marker(mesh, _marker_unit, own_soldiers, (48 + 2 * (i % 3)) * cell,
                                     (92 + 2 * (i / 3)) * cell, 16384 * 3);
        m.identifier = reinforcement(i);
        // Out of play and not yet made: made when the script brings them in, they
        // arrive with their effect (a marker that starts out of play would show none).
        m.flags |= _unit_marker_out_of_play;
        mesh.markers.push_back(m);
    }
}

std::vector<script_action> the_valley_road_camp()
{
    std::vector<script_action> script;
    std::vector<const char *> squads;
    static const char *const squad_names[guard_squads] = {"the camp guard's left squad", "the camp guard's centre squad",
                                                          "the camp guard's right squad"};
    for (int16 k = 0; k < guard_squads; ++k) {
        std::vector<int32> units;
        for (int16 i = 0; i < guards_per_squad; ++i)
            units.push_back(camp_guard(int16(k * guards_per_squad + i)));
        script.push_back({squad_names[k], four_cc("squa"), 0, _deactivate_never, 0,
                          {{four_cc("subj"), _parameter_monster_identifier, units},
                           {four_cc("cent"), _parameter_world_point2d, script_cells({squad_x(k), camp_y})},
                           {four_cc("form"), _parameter_integer, {0}}}});
        squads.push_back(squad_names[k]);
    }
    const std::vector<int32> the_reinforcements = {reinforcement(0), reinforcement(1), reinforcement(2),
                                                   reinforcement(3), reinforcement(4), reinforcement(5)};
    const std::vector<script_action> rest = {
        {"the camp guard", four_cc("plat"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("init"), _parameter_action_identifier, {}, squads},
          {four_cc("stat"), _parameter_action_identifier, {}, {"the guard walks round the camp"}},
          {four_cc("cent"), _parameter_world_point2d, script_cells({camp_x, camp_y})},
          {four_cc("faci"), _parameter_angle, {0}}}},
        // Round the camp, a step of two cells at a time; it falls on units within 2048
        // of its edge, and by a falling chance on those up to 6144 away.
        {"the guard walks round the camp", four_cc("plmo"), 0, _deactivate_never, 0,
         {{four_cc("wayp"), _parameter_world_point2d, script_cells({104, 56, 120, 56, 120, 70, 104, 70})},
          {four_cc("loop"), _parameter_flag, {}},
          {four_cc("ntrp"), _parameter_flag, {}},
          {four_cc("spac"), _parameter_world_distance, {2 * cell}},
          {four_cc("radi"), _parameter_world_distance, {2048, 6144}}}},
        // A second before they come, their places are moved beside the player's
        // largest group, so that they join the force where it stands.
        {"the reinforcements' places", four_cc("moma"), _map_action_initially_active, _deactivate_on_trigger,
         three_minutes - 30,
         {{four_cc("subj"), _parameter_monster_identifier, the_reinforcements},
          {four_cc("team"), _parameter_integer, {0}}}},
        {"the reinforcements arrive", four_cc("ctrl"), _map_action_initially_active, _deactivate_on_trigger,
         three_minutes,
         {{four_cc("subj"), _parameter_monster_identifier, the_reinforcements},
          {four_cc("visi"), _parameter_flag, {}},
          {four_cc("zorp"), _parameter_flag, {}},
          {four_cc("rein"), _parameter_flag, {}}}},
    };
    script.insert(script.end(), rest.begin(), rest.end());
    return script;
}

} // namespace sample_data
