// Surround ('surr') spreads its units round the nearest enemy group just outside its
// reach until they have lost enough of their number or enough runs have passed, then
// hands them to the attack AI and starts its follow-up actions once. Lookout ('look')
// succeeds as soon as an enemy group's reach touches its units. Both read the
// spatial groups the driver rebuilds before each pass. Called through the procedure
// table.
#include "map_actions/surround_lookout_procs.h"

#include "cseries/world_math.h"
#include "map_actions/action_procs.h"
#include "map_actions/map_actions.h"
#include "map_actions/unit_behaviours.h"
#include "map_actions/unit_order_procs.h"
#include "simulation/attack_ai.h"
#include "simulation/monsters.h"
#include "simulation/spatial_groups.h"

#include <cstdint>

namespace vask {

const byte_swap_code surround_record_byte_swap[] = {
    _bs_begin_group, 1, _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, _bs_end_group, 0};

namespace {

constexpr int16 maximum_surrounding_units = 30;
constexpr int16 maximum_lookouts = 400;
// The spread never turns a unit more than 60 degrees off its line from the group.
constexpr int32 largest_spread_turn = 10922;
constexpr int64 unit_vector = 16384;

// The hostile group nearest a point, by the distance to the edge of its reach.
const spatial_group *nearest_hostile_group(const world_point2d &p, int16 side)
{
    const spatial_group *nearest = nullptr;
    int64 best = 0;
    for (int32 o = first_spatial_group(); o != NONE;) {
        const spatial_group *g = spatial_group_at(o);
        o = g->next;
        if (!team_is_hostile(side, g->team))
            continue;
        const int64 d = int64(world_distance2d(&p, &g->centre)) - g->radius - g->reach;
        if (!nearest || d < best) {
            nearest = g;
            best = d;
        }
    }
    return nearest;
}

void surround_step(int16 action, const int16 *units, int16 count)
{
    const int16 side = unit_team(units[0]);
    for (int16 i = 0; i < count; ++i) {
        const world_point2d p = unit_position(units[i]);
        const spatial_group *g = nearest_hostile_group(p, side);
        if (!g)
            continue;
        // Away from the others: the sum of the unit vectors from each of them.
        int64 sx = 0, sy = 0;
        bool spread = false;
        for (int16 j = 0; j < count; ++j) {
            const world_point2d q = unit_position(units[j]);
            const int64 dx = int64(p.x) - q.x, dy = int64(p.y) - q.y;
            const int64 distance = int64(integer_square_root64(uint64(dx * dx + dy * dy)));
            if (distance == 0)
                continue;
            sx += dx * unit_vector / distance;
            sy += dy * unit_vector / distance;
            spread = true;
        }
        if (!spread)
            continue;
        const angle a = direction_between(g->centre, p);
        const int32 turn =
            pin<int32>(signed_angle_difference(a, direction_of(sx, sy)), -largest_spread_turn, largest_spread_turn);
        const world_point2d destination = point_on_circle(g->centre, int32(g->radius) + g->reach, a + turn);
        // The order carries the action's identifier, so an arrival reports to it.
        order_movement(get_map_action_identifier(action), &units[i], 1, destination, 0, 0);
    }
}

void surround_attack_step(int16 action, const int16 *units, int16 count)
{
    int32 limits[2];
    map_action_parameter_ref ref;
    if (find_action_parameter(&ref, action, 0, four_cc("radi"), _parameter_world_distance) && ref.count == 2 &&
        read_action_parameter_long(action, four_cc("radi"), _parameter_world_distance, &limits[1], 1)) {
        world_point2d centre;
        get_monster_group_center(count, units, &centre);
        hand_to_attack_ai(units, count, centre, limits[1]);
        return;
    }
    const attack_ai_parameters parameters = default_attack_ai_parameters();
    add_attack_ai_group(units, count, &parameters);
}

} // namespace

int16 surr_action_proc(int16 action)
{
    surround_record r;
    if (!read_state_record(action, four_cc("#cst"), &r, int16(sizeof r), surround_record_byte_swap)) {
        r = {0, -1, -1, -1};
        read_action_parameter_long(action, four_cc("loss"), _parameter_integer, &r.loss);
        read_action_parameter_long(action, four_cc("time"), _parameter_integer, &r.countdown);
    }
    int16 units[maximum_surrounding_units];
    const int16 count = read_live_subjects(action, four_cc("subj"), units, maximum_surrounding_units);
    if (r.first_count == -1)
        r.first_count = count;
    bool attack = r.loss != -1 && int32(r.first_count) - count >= r.loss;
    // The time ends the surround once, on the run the countdown passes 0.
    if (r.countdown != INT32_MIN && r.countdown-- == 0)
        attack = true;
    if (attack && r.state != 1) {
        activate_listed_actions(action, four_cc("acat"));
        r.state = 1;
    }
    int16 result = 0;
    if (count == 0)
        result = _action_finished;
    else if (r.state == 0)
        surround_step(action, units, count);
    else
        surround_attack_step(action, units, count);
    store_state_record(action, four_cc("#cst"), &r, int16(sizeof r), surround_record_byte_swap);
    return result;
}

int16 lookout_action_proc(int16 action)
{
    int16 units[maximum_lookouts];
    const int16 count = read_live_subjects(action, four_cc("subj"), units, maximum_lookouts);
    if (count == 0)
        return _action_success;
    world_point2d centre;
    const int64 extent = get_monster_group_center(count, units, &centre);
    const int16 side = unit_team(units[0]);
    for (int32 o = first_spatial_group(); o != NONE;) {
        const spatial_group *g = spatial_group_at(o);
        o = g->next;
        if (team_is_hostile(side, g->team) &&
            int64(world_distance2d(&centre, &g->centre)) - g->radius - g->reach - extent < 0)
            return _action_success;
    }
    return 0;
}

} // namespace vask
