// The platoon states 'plmo' and 'plsc': following the route (straight from point to
// point, or in steps along each leg), the guard's and the scout's decisions, standing
// off from a stronger group and attacking with the allied platoons. Called through
// the procedure table, nested in the platoon's run.
#include "map_actions/platoon_move_proc.h"

#include "map_actions/guard_attack_procs.h"
#include "map_actions/map_actions.h"
#include "map_actions/platoons.h"
#include "map_actions/simulation_seams.h"
#include "map_actions/unit_behaviours.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/spatial_groups.h"
#include "simulation/unit_definitions.h"

#include <algorithm>
#include <cstring>

namespace vask {

namespace {

constexpr int16 maximum_platoon_units = 400;
constexpr int16 maximum_platoon_squads = maximum_search_actions;
constexpr int16 maximum_route_points = 256;
// The size of the buffer in congregate_platoon. A route of 30 points can still take one more in
// front; one of 31 is left as it is.
constexpr int16 maximum_congregation_route = 31;
constexpr int32 default_spacing = 512;
constexpr int32 stand_off_tolerance = 256;
constexpr int32 friends_range = 12800;
// A sixteenth of a turn: how far round the enemy one stand-off order may swing from the platoon's
// own side.
constexpr int32 largest_stand_off_turn = 4096;
constexpr uint32 charging_definition_flag = 0x80;

// The group the latest scout decision chose; read by the stand-off of the same run.
const spatial_group *scout_target = nullptr;

// The working data of a single run, gathered afresh each time. What must last between runs is kept
// in the action's hidden parameters instead.
struct platoon_run {
    int16 action, platoon;
    int16 units[maximum_platoon_units];
    int16 unit_count;
    world_point2d centre;
};


// The first value of a two-valued "radi", or false.
bool read_radii(int16 action, int32 radii[2])
{
    // Fills in both values, and only when the parameter has exactly two. The scout uses the second
    // as the limit on its distance to an enemy's edge.
    map_action_parameter_ref ref;
    return find_action_parameter(&ref, action, 0, four_cc("radi"), _parameter_world_distance) && ref.count == 2 &&
           read_action_parameter_list(action, four_cc("radi"), _parameter_world_distance, radii, 2) == 2;
}

int64 distance_between(const world_point2d &a, const world_point2d &b)
{
    // Widened before subtracting because the squares outgrow 32 bits: an offset of 50000 already
    // gives 2500000000.
    const int64 dx = int64(b.x) - a.x, dy = int64(b.y) - a.y;
    return int64(integer_square_root64(uint64(dx * dx + dy * dy)));
}

// Legs count from 1, and leg k runs from point k - 1 to point k. With three points, leg 1 is 0 to
// 1 and leg 2 is 1 to 2. Leg 0 has both ends at point 0.
world_point2d leg_start(const platoon_route &r, int16 leg) { return r.points[std::clamp<int16>(int16(leg - 1), 0, int16(r.count - 1))]; }
world_point2d leg_end(const platoon_route &r, int16 leg)
{
    // Leg number count closes a loop back to point 0. On an open route it starts and ends at the
    // last point, which is how a stepped march still reaches that point.
    if (leg >= r.count)
        return r.loop ? r.points[0] : r.points[r.count - 1];
    return r.points[std::clamp<int16>(leg, 0, int16(r.count - 1))];
}

// The units of every registered squad and their average position; false without "#squ".
bool gather_units(platoon_run *run)
{
    int16 squads[maximum_platoon_squads];
    const int16 n = read_platoon_squads(run->platoon, squads, maximum_platoon_squads);
    if (n == NONE)
        return false;
    int16 identifiers[maximum_platoon_units];
    int16 listed = 0;
    for (int16 i = 0; i < n && listed < maximum_platoon_units; ++i) {
        const int16 squad = find_map_action(squads[i]);
        // Each squad may fill only what is left of the buffer, and registered squads that can't be
        // found are skipped.
        if (squad != NONE)
            listed = int16(listed + read_action_parameter_list(squad, four_cc("subj"), _parameter_monster_identifier,
                                                               identifiers + listed,
                                                               int16(maximum_platoon_units - listed)));
    }
    run->unit_count = monster_identifiers_to_indices(identifiers, run->units, listed);
    int64 x = 0, y = 0;
    for (int16 i = 0; i < run->unit_count; ++i) {
        const world_point2d p = unit_position(run->units[i]);
        x += p.x;
        y += p.y;
    }
    // A platoon without units is still a success, centred on the origin, so code that uses the
    // units or the centre must look at unit_count first.
    run->centre = run->unit_count ? world_point2d{int32(x / run->unit_count), int32(y / run->unit_count)}
                                  : world_point2d{0, 0};
    return true;
}

// ---- Decisions.

int16 guard_decision(const platoon_run &run, int16 current)
{
    // A guard only attacks or moves; it has no stand-off. Whether it is already attacking is
    // passed on to guard_engagement.
    return guard_engagement(run.units, run.unit_count, &run.centre, run.action, current == _platoon_attacking)
               ? int16(_platoon_attacking)
               : int16(_platoon_moving);
}

// Finds the enemy group whose reach is nearest, weighs its strength against the platoon's and
// returns moving, attacking or one of the two stand-offs. Whenever it returns a stand-off,
// scout_target has been set for stand_off to use.
int16 scout_decision(const platoon_run &run, int16 current)
{
    // Cleared first, so that a run which finds no target can't leave behind a pointer to a group
    // from an earlier run.
    scout_target = nullptr;
    int32 radii[2];
    if (run.unit_count == 0 || !read_radii(run.action, radii))
        return _platoon_moving;
    const int16 team = unit_team(run.units[0]);
    // Applies only to an attack already under way. It makes every hostile group a candidate and
    // skips the stand-off test on distance below.
    const bool charge = current == _platoon_attacking && action_has_flag(run.action, four_cc("chrg"));
    const spatial_group *target = nullptr;
    int16 kind = 0;
    int64 target_distance = 0, best = 0;
    for (int16 i = 0; i < spatial_group_count(); ++i) {
        const spatial_group *g = get_spatial_group(i);
        if (!team_is_hostile(team, g->team))
            continue;
        // d is the distance to the group's edge and a the distance to the end of its reach. With
        // centres 5000 apart, radius 500 and reach 1000, d is 4500 and a is 3500, so the platoon
        // is outside its reach.
        const int64 d = distance_between(run.centre, g->centre) - g->radius;
        const int64 a = d - g->reach;
        const monster_definition *definition = get_monster_definition(g->definition);
        int16 k;
        // Kind 1 groups count at any distance, while others count only once the platoon is within
        // their reach. The kind later decides which stand-off is used and whether a running attack
        // may be broken off.
        if (charge || (definition && (definition->flags & charging_definition_flag)))
            k = 1;
        else if (a < 0)
            k = 0;
        else
            continue;
        if (!target || a < best) {
            target = g;
            best = a;
            kind = k;
            target_distance = d;
        }
    }
    // Only the chosen group is held against the limit; no other candidate is tried if it is too
    // far.
    if (!target || target_distance >= radii[1])
        return _platoon_moving;
    const int64 power = total_monster_power(run.units, run.unit_count);
    int64 strength = target->strength;
    // More than a quarter turn from its facing, the platoon is behind the group, which then counts
    // for half.
    if (angular_distance(target->facing, direction_between(target->centre, run.centre)) > 16384)
        strength >>= 1;
    // A 16.16 ratio, with zero strength giving the largest value instead of a division by zero.
    // Power 300 against strength 400 gives 49152, or 0.75; from behind the strength is 200 and the
    // ratio 98304, or 1.5.
    const int64 ratio = strength == 0 ? int64(0x7FFFFFFF)
                                      : std::clamp<int64>(power * 65536 / strength, INT32_MIN, 0x7FFFFFFF);
    scout_target = target;
    const int16 result = kind == 0 ? int16(_platoon_standing_off_behind) : int16(_platoon_standing_off);
    // For radius 500 and reach 1000 the bound is 1500 between centres. Beyond it, a group found by
    // find_spatial_group_toward_point makes the platoon stand off, unless it is charging.
    if (distance_between(run.centre, target->centre) >= 2 * int64(target->radius) + (target->reach >> 1) && !charge &&
        find_spatial_group_toward_point(&run.centre, target, team))
        return result;
    // Starting an attack is a roll of the dice: at even strength (65536) the bound is 16384, a
    // chance of one in four. At a ratio of 49152 or less it can't succeed, and from 114688 it
    // can't fail. A platoon already attacking skips the roll, so it does not waver from run to
    // run.
    if (current != _platoon_attacking && int64(game_random()) >= ratio - 65536 + 16384)
        return result;
    // Matters for an attack under way, since passing the roll already needs a ratio above 49152.
    // Such an attack goes on against a kind 1 group at any ratio, and against others while the
    // ratio stays above three quarters.
    return kind == 1 || ratio > 49152 ? int16(_platoon_attacking) : result;
}

// ---- Sub-states.

void congregate_platoon(int16 action, const world_point2d &centre)
{
    map_action_parameter_ref ref;
    if (!find_action_parameter(&ref, action, 0, four_cc("wayp"), _parameter_world_point2d)) {
        set_action_parameter(action, four_cc("wayp"), _parameter_world_point2d, 1, &centre);
    } else if (ref.count < maximum_congregation_route) {
        // The longer route is built in a separate buffer, as the old points must move up by one to
        // make room for the centre in front.
        world_point2d points[maximum_congregation_route];
        points[0] = centre;
        std::memcpy(points + 1, action_parameter_data(&ref), size_t(ref.count) * sizeof(world_point2d));
        set_action_parameter_data(&ref, int16(ref.count + 1), points);
    }
    // Removes the action's own 'cong' flags so the centre is not put in front again on the next
    // run. A failed deletion ends the loop, which would otherwise find the same flag for ever.
    while (find_action_parameter(&ref, action, _search_own_only | _search_include_empty, four_cc("cong"), _parameter_flag))
        if (!delete_action_parameter(&ref))
            break;
}

bool all_squads_arrived(int16 platoon)
{
    int16 squads[maximum_platoon_squads];
    const int16 n = read_platoon_squads(platoon, squads, maximum_platoon_squads);
    if (n == NONE)
        return false;
    for (int16 i = 0; i < n; ++i) {
        const int16 squad = find_map_action(squads[i]);
        // Empty squads are reported before the list is tested, so the test sees the outcome of
        // those reports.
        if (squad != NONE)
            report_empty_squad(squad);
    }
    return test_action_list_success(squads, n, 1) != 0;
}

// Moves the platoon's place on the route forward and orders the squads there. The previous state
// tells whether a march is being continued or is started afresh, for example after an attack.
void follow_waypoints(const platoon_run &run, int16 previous)
{
    const int16 action = run.action;
    bool interpolated = action_has_flag(action, four_cc("ntrp"));
    // Must come before the waypoints are read, so that the added starting point is part of this
    // run's route.
    if (action_has_flag(action, four_cc("cong")))
        congregate_platoon(action, run.centre);
    world_point2d points[maximum_route_points];
    const int16 n = int16(read_action_parameter_list(action, four_cc("wayp"), _parameter_world_point2d, points,
                                                     maximum_route_points));
    if (n == 0)
        return;
    // One point makes no leg to divide.
    if (n == 1)
        interpolated = false;
    const platoon_route route = {points, n, action_has_flag(action, four_cc("loop"))};
    int32 spacing = default_spacing;
    read_action_parameter_long(action, four_cc("spac"), _parameter_world_distance, &spacing);
    // '#wpi' holds a point index from 0 on a straight route but a leg number from 1 on a stepped
    // one, hence the two defaults.
    int32 index = hidden_integer(action, "#wpi", interpolated ? 1 : 0);
    int32 step = interpolated ? hidden_integer(action, "#iwi", 0) : 0;
    // A stored step count is a divisor too.
    int32 steps = interpolated ? max_of<int32>(hidden_integer(action, "#iwc", 0), 1) : 0;

    if (previous == _platoon_moving) {
        // While squads are still on the way nothing has changed, so the run ends without storing
        // anything or repeating the order.
        if (!all_squads_arrived(run.platoon))
            return;
        initialize_platoon_squads(run.platoon);
        if (interpolated) {
            // Steps run from 0 to steps - 1. A leg's end point is not a step of its own but step 0
            // of the next leg.
            if (++step >= steps) {
                ++index;
                step = 0;
                steps = count_leg_steps(route, int16(index), spacing);
            }
        } else {
            ++index;
        }
    } else if (interpolated) {
        // A stepped march resumes at the start of its current leg, with the steps counted anew.
        step = 0;
        steps = count_leg_steps(route, int16(index), spacing);
    } else {
        // A straight march does not keep its old index; it starts or resumes at the point nearest
        // the platoon.
        index = nearest_waypoint(route, run.centre);
    }
    if (route.loop && !interpolated && index == n)
        index = 0;
    if (route.loop && interpolated && index > n)
        index = 1;

    // On a stepped route leg n is still valid, being the closing leg of a loop or the last point
    // of an open route. The test also catches a stored index that is out of range.
    const bool ended = interpolated ? index < 1 || index > n : index < 0 || index >= n;
    if (ended) {
        map_action_succeeded(action);
        set_platoon_state(run.platoon, NONE);
    } else {
        world_point2d destination;
        angle facing = 0;
        if (!interpolated) {
            destination = points[index];
            // The platoon faces along the leg it has just covered. Point 0 has none before it, so
            // it looks towards point 1, and a single point keeps facing 0.
            if (n > 1)
                facing = index == 0 ? direction_between(points[0], points[1])
                                    : direction_between(points[index - 1], points[index]);
        } else {
            const int16 k = int16(index), i = int16(step), c = int16(steps);
            destination = interpolate_leg_point(route, k, i, c);
            // At the very start of leg 1 the previous point would be the destination itself and
            // give no direction, so the next point is used.
            facing = k == 1 && i == 0 ? direction_between(destination, next_leg_point(route, k, i, c))
                                      : direction_between(previous_leg_point(route, k, i, c), destination);
        }
        int32 spread;
        // Scatters the destination by a random angle and a distance from 0 to spread - 1; a zero
        // spread is excluded because it is the divisor. The trigonometric values have 14 fraction
        // bits, so a cosine of 8192 with distance 1000 moves x by 500.
        if (read_action_parameter_long(action, four_cc("wayr"), _parameter_world_distance, &spread, int16(index)) &&
            spread != 0) {
            const angle theta = game_random();
            const int64 r = int32(game_random()) % spread;
            destination.x = int32(destination.x + ((angle_cosine(theta) * r) >> 14));
            destination.y = int32(destination.y + ((angle_sine(theta) * r) >> 14));
        }
        place_platoon(run.platoon, destination, facing);
    }
    set_hidden_integer(action, "#wpi", index);
    if (interpolated) {
        set_hidden_integer(action, "#iwi", step);
        set_hidden_integer(action, "#iwc", steps);
    }
}

// Adds up one direction of equal length for each friendly group in range, so a near group pulls no
// harder than a distant one. Offsets of 3000 and 4000 add 39321 and 52428.
angle friends_heading(const platoon_run &run)
{
    if (run.unit_count == 0)
        return 0;
    const int16 team = unit_team(run.units[0]);
    int64 x = 0, y = 0;
    for (int16 i = 0; i < spatial_group_count(); ++i) {
        const spatial_group *g = get_spatial_group(i);
        if (team_is_hostile(team, g->team))
            continue;
        const int64 dx = int64(g->centre.x) - run.centre.x, dy = int64(g->centre.y) - run.centre.y;
        const int64 squares = dx * dx + dy * dy;
        // A group exactly at the platoon's centre has no direction and is skipped, which also
        // keeps the platoon from counting itself there. Comparing squares saves a root for distant
        // groups.
        if (squares <= 0 || squares >= int64(friends_range) * friends_range)
            continue;
        const int64 d = max_of<int64>(int64(integer_square_root64(uint64(squares))), 1);
        x += dx * 65536 / d;
        y += dy * 65536 / d;
    }
    return direction_of(x, y);
}

// Places the platoon on the edge of the target's reach, on the side it already stands, turned a
// little by the chosen heading. The order is repeated only when that place has moved enough.
void stand_off(const platoon_run &run, int16 next)
{
    const spatial_group *g = scout_target;
    if (!g)
        return;
    angle heading = 0;
    if (next == _platoon_standing_off_behind) {
        // Without a stored index the default of NONE fails the range test, and the heading stays
        // 0.
        const int32 index = hidden_integer(run.action, "#wpi", NONE);
        world_point2d w;
        if (index >= 0 && index <= INT16_MAX && read_action_parameter_point2d(run.action, four_cc("wayp"), &w, int16(index)))
            heading = direction_between(w, run.centre);
    } else {
        heading = friends_heading(run);
    }
    const int64 reach = int64(g->radius) + g->reach;
    const angle toward = direction_between(run.centre, g->centre);
    // The 16-bit casts give the shorter signed turn across the wrap: heading 1000 against 65000 is
    // a turn of 1536, not -64000.
    const int32 e = std::clamp<int32>(int16(uint16(heading - toward)), -largest_stand_off_turn, largest_stand_off_turn);
    const angle a = angle(toward + e);
    // Stepping back from the centre against a means that a platoon facing a at this point looks at
    // the target.
    const world_point2d p = {int32(g->centre.x - ((angle_cosine(a) * reach) >> 14)),
                             int32(g->centre.y - ((angle_sine(a) * reach) >> 14))};
    world_point2d last;
    // The comparison is with the last place ordered, not the last one computed, so small shifts
    // add up until they pass 256 and bring a new order.
    if (read_action_parameter_point2d(run.action, four_cc("#lde"), &last) &&
        distance_between(last, p) <= stand_off_tolerance)
        return;
    place_platoon(run.platoon, p, a);
    set_action_parameter(run.action, four_cc("#lde"), _parameter_world_point2d, 1, &p);
}

// Leaves a mark on the allied platoon, which platoon_move_action_proc takes up and deletes when
// that platoon next runs.
void call_allies(int16 allied)
{
    set_action_parameter(allied, four_cc("#att"), _parameter_flag, 0, nullptr);
}

void attack(const platoon_run &run)
{
    for_each_listed_action(call_allies, run.platoon, four_cc("alli"));
    // The action supplies the parameters, but the point is replaced by the platoon's present
    // centre on each run of the attack.
    attack_ai_parameters parameters = attack_ai_parameters_from_action(run.action);
    parameters.point = run.centre;
    add_attack_ai_group(run.units, run.unit_count, &parameters);
}

} // namespace

// ---- Route operations.

int16 count_leg_steps(const platoon_route &route, int16 leg, int32 spacing)
{
    // Rounds down but gives at least one step: a leg of 2000 with spacing 512 has 3. The result is
    // later a divisor, and a spacing below 1 is raised to 1 for the same reason.
    const int64 length = distance_between(leg_start(route, leg), leg_end(route, leg));
    return int16(std::clamp<int64>(length / max_of<int32>(spacing, 1), 1, 32767));
}

world_point2d interpolate_leg_point(const platoon_route &route, int16 leg, int16 step, int16 steps)
{
    const world_point2d from = leg_start(route, leg), to = leg_end(route, leg);
    // The fraction has 8 bits, so points are slightly rounded: step 1 of 3 gives 85, which puts a
    // leg of 3000 at 996 instead of 1000.
    const int64 f = int16(int32(step) * 256 / max_of<int16>(steps, 1));
    return {int32(from.x + (((int64(to.x) - from.x) * f) >> 8)), int32(from.y + (((int64(to.y) - from.y) * f) >> 8))};
}

world_point2d next_leg_point(const platoon_route &route, int16 leg, int16 step, int16 steps)
{
    if (step + 1 < steps)
        return interpolate_leg_point(route, leg, int16(step + 1), steps);
    // The last step is followed by the start of the next leg. Past the final leg a loop goes back
    // to leg 1, while an open route stays at its last point.
    int16 next = int16(leg + 1);
    if (next > route.count)
        next = route.loop ? int16(1) : route.count;
    return interpolate_leg_point(route, next, 0, steps);
}

world_point2d previous_leg_point(const platoon_route &route, int16 leg, int16 step, int16 steps)
{
    if (step > 0)
        return interpolate_leg_point(route, leg, int16(step - 1), steps);
    // The preceding leg is divided by this leg's step count, not its own. follow_waypoints uses
    // the point only to find a facing.
    return interpolate_leg_point(route, int16(leg - 1), int16(steps - 1), steps);
}

int16 nearest_waypoint(const platoon_route &route, const world_point2d &point)
{
    int16 nearest = 0;
    int64 best = 0;
    for (int16 i = 0; i < route.count; ++i) {
        const int64 d = distance_between(point, route.points[i]);
        // The first point is taken unconditionally and a tie keeps the earlier one. An empty route
        // gives 0.
        if (i == 0 || d < best) {
            nearest = i;
            best = d;
        }
    }
    return nearest;
}

int32 total_monster_power(const int16 *units, int16 count)
{
    int32 power = 0;
    for (int16 i = 0; i < count; ++i)
        power += monster_power(units[i]);
    return power;
}

// Gathers the platoon, lets the guard or scout decide, carries out the state and stores it. It
// returns 0 on each path; the end of the route is reported by follow_waypoints.
int16 platoon_move_action_proc(int16 action)
{
    platoon_run run;
    run.action = action;
    int16 owner;
    if (!read_action_parameter_short(action, four_cc("#own"), _parameter_action_identifier, &owner))
        return 0;
    run.platoon = find_map_action(owner);
    if (run.platoon == NONE || !gather_units(&run))
        return 0;
    // Kept apart from current, because follow_waypoints must know what the last run did even when
    // an ally's call changes current below.
    const int32 previous = hidden_integer(action, "#sub", _platoon_fresh);
    int16 current = int16(previous);
    map_action_parameter_ref alert;
    if (find_action_parameter(&alert, run.platoon, _search_own_only | _search_include_empty, four_cc("#att"),
                              _parameter_flag)) {
        current = _platoon_attacking;
        // Deleted at once, so one call counts for one run. It only makes the decision below start
        // from attacking, and that decision may still choose another state.
        delete_action_parameter(&alert);
    }
    current = get_map_action_type(action) == four_cc("plsc") ? scout_decision(run, current) : guard_decision(run, current);
    switch (current) {
    case _platoon_moving:
        follow_waypoints(run, int16(previous));
        break;
    case _platoon_standing_off:
    case _platoon_standing_off_behind:
        stand_off(run, current);
        break;
    case _platoon_attacking:
        attack(run);
        break;
    default:
        break;
    }
    // Compared with the stored state, so a call from an ally that leads back to the same state
    // writes nothing.
    if (current != previous)
        set_hidden_integer(action, "#sub", current);
    return 0;
}

} // namespace vask
