// Guard and attack ('guar', 'atta'): the computer side holds its ground and strikes.
// The guard watches the surroundings of a point for the units another action holds
// and hands them to the attack AI when enemies come near; the attack orders its
// units at everything nearby, at a point on the ground or at listed defenders.
// Called through the procedure table.
#include "map_actions/action_procs.h"
#include "map_actions/guard_attack_procs.h"

#include "map_actions/map_actions.h"
#include "map_actions/simulation_seams.h"
#include "map_actions/unit_behaviours.h"
#include "simulation/commands.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/unit_definitions.h"
#include "world/mesh.h"

#include <cstring>

namespace vask {

namespace {

// Both procedures turn monster identifiers from an action's parameters into indices before giving
// orders, so units that no longer resolve drop out first. The guard compares guard_engagement's
// answer with the state kept in 'subs', then hands the units to the attack AI or passes them to
// another action, and writes the new state back last. The attack tries its target kinds in a fixed
// order, everywhere, then waypoints, then listed defenders, and the first that applies ends the
// run. Large groups go out in batches of at most 30.
constexpr int16 maximum_guards = 30;
constexpr int16 maximum_attackers = 400;
constexpr int16 maximum_defenders = 30;
constexpr int16 maximum_polygon_points = 64;

} // namespace

// The count is checked before element 1 is read, so a 'radi' of any other length leaves the
// defaults whole. The flag bit and the radius change together.
attack_ai_parameters attack_ai_parameters_from_action(int16 action)
{
    attack_ai_parameters parameters = default_attack_ai_parameters();
    map_action_parameter_ref ref;
    int32 outer;
    if (find_action_parameter(&ref, action, 0, four_cc("radi"), _parameter_world_distance) && ref.count == 2 &&
        read_action_parameter_long(action, four_cc("radi"), _parameter_world_distance, &outer, 1)) {
        parameters.flags &= ~uint32(1);
        parameters.radius = outer;
    }
    return parameters;
}

// Works on edge distance, centre distance less the group's radius, so a wide group counts as near
// before its centre is. The first guard's team stands for all of them, and without guards or a
// two-element 'radi' the answer is false.
bool guard_engagement(const int16 *guards, int16 count, const world_point2d *point, int16 action, bool engaged_before)
{
    if (count <= 0)
        return false;
    const monster_data *first = get_monster_data(guards[0]);
    if (!first)
        return false;
    const int16 side = first->team;
    map_action_parameter_ref radii_ref;
    int32 radii[2];
    if (!find_action_parameter(&radii_ref, action, 0, four_cc("radi"), _parameter_world_distance) ||
        radii_ref.count != 2 ||
        read_action_parameter_list(action, four_cc("radi"), _parameter_world_distance, radii, 2) != 2)
        return false;
    bool found = false;
    int32 nearest = 0;
    for (int16 i = 0; i < spatial_group_count(); ++i) {
        const spatial_group *g = get_spatial_group(i);
        if (g->team == side || teams_are_allied(side, g->team))
            continue;
        const int32 e = world_distance2d(point, &g->centre) - g->radius;
        if (!found || e < nearest) {
            nearest = e;
            found = true;
        }
    }
    if (!found || nearest >= radii[1])
        return false;
    // x is how far the nearest edge lies beyond the inner radius. Below zero the guards engage
    // without a draw, and from 8192 on they let go even if they were engaged.
    const int32 x = nearest - radii[0];
    if (x < 0)
        return true;
    if (x >= 8192)
        return false;
    // Guards already fighting skip the draw, so an enemy hovering between the radii does not make
    // them switch back and forth from run to run.
    if (engaged_before)
        return true;
    // With radii 2048 and 6144 and an edge at 3072, x is 1024 and span 4096, so the draw must fall
    // below 16384 - 4096 = 12288. The product is taken in 64 bits before the division.
    const int32 span = radii[1] - radii[0];
    return span > 0 && int32(game_random()) < 16384 - (int64(x) * 16384) / span;
}

int16 guard_action_proc(int16 action)
{
    int16 owner_identifier;
    world_point2d point;
    if (!read_action_parameter_short(action, four_cc("owgr"), _parameter_action_identifier, &owner_identifier) ||
        !read_action_parameter_point2d(action, four_cc("poin"), &point))
        return 0;
    const int16 owner = find_map_action(owner_identifier);
    if (owner == NONE)
        return 0;
    int16 listed[maximum_guards], guards[maximum_guards];
    const int16 listed_count =
        read_action_parameter_list(owner, four_cc("subj"), _parameter_monster_identifier, listed, maximum_guards);
    const int16 guard_count = monster_identifiers_to_indices(listed, guards, listed_count);

    // The state starts at -1, which equals neither outcome, so the first run acts even when
    // nothing is near. Later quiet runs stop at the comparison below, while an engaged guard is
    // handed over again each run.
    int32 old_state = -1;
    read_action_parameter_long(action, four_cc("subs"), _parameter_integer, &old_state);
    int32 state = guard_engagement(guards, guard_count, &point, action, old_state == 1) ? 1 : 0;
    if (state == old_state && state == 0)
        return 0;
    int16 reserve_identifier;
    // A reserve is called only while not engaged and when some listed guards no longer resolve.
    // Returning here leaves 'subs' unwritten, so the old state still stands at the next run.
    if (state == 0 && guard_count < listed_count &&
        read_action_parameter_short(action, four_cc("rese"), _parameter_action_identifier, &reserve_identifier)) {
        const int16 reserve = find_map_action(reserve_identifier);
        if (reserve != NONE) {
            trigger_map_action(reserve);
            return 0;
        }
    }
    // This test comes after the reserve, so a guard wiped out entirely can still call one.
    if (guard_count == 0)
        return 0;
    map_action_parameter_ref states_ref;
    int16 states[2];
    int16 state_action = NONE;
    if (find_action_parameter(&states_ref, action, 0, four_cc("acti"), _parameter_action_identifier) &&
        states_ref.count == 2 &&
        read_action_parameter_list(action, four_cc("acti"), _parameter_action_identifier, states, 2) == 2) {
        int16 inhibitors[maximum_applied_identifiers];
        const int16 inhibitor_count = read_action_parameter_list(action, four_cc("inhi"), _parameter_action_identifier,
                                                                 inhibitors, maximum_applied_identifiers);
        // An inhibited attack becomes state 0 before the state is used as an index and before it
        // is stored. The quiet action then runs instead, and the next run does not count as
        // engaged before.
        if (state == 1 && test_action_list_success(inhibitors, inhibitor_count, 0))
            state = 0;
        state_action = find_map_action(states[state]);
        if (state_action != NONE) {
            if (state == 1) {
                attack_ai_parameters parameters = attack_ai_parameters_from_action(state_action);
                parameters.point = point;
                add_attack_ai_group(guards, guard_count, &parameters);
            } else {
                // The quiet action receives the listed identifiers, not the resolved indices,
                // because its 'subj' is a list of identifiers.
                set_action_parameter(state_action, four_cc("subj"), _parameter_monster_identifier, listed_count, listed);
                trigger_map_action(state_action);
            }
        }
    }
    set_action_parameter(action, four_cc("subs"), _parameter_integer, 1, &state);
    return 0;
}

int16 attack_action_proc(int16 action)
{
    // The static buffers are shared by all calls and refilled on each, so nothing may rely on
    // their contents after the procedure returns.
    static int16 identifiers[maximum_attackers], attackers[maximum_attackers];
    const int16 listed =
        read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier, identifiers, maximum_attackers);
    int16 n = monster_identifiers_to_indices(identifiers, attackers, listed);
    n = remove_player_ordered_monsters(attackers, n);
    if (n == 0)
        return _action_finished;
    const int16 issuer = get_map_action_identifier(action);

    if (action_has_flag(action, four_cc("_all"))) {
        const attack_ai_parameters everywhere = default_attack_ai_parameters();
        // Seventy attackers go out as batches of 30, 30 and 10.
        for (int16 i = 0; i < n; i = int16(i + 30))
            add_attack_ai_group(attackers + i, min_of<int16>(30, int16(n - i)), &everywhere);
        return _action_success;
    }
    map_action_parameter_ref waypoints;
    // Empty parameters are included in the search so that a 'wayp' with no points returns 0 here
    // instead of falling through to the defender list.
    if (find_action_parameter(&waypoints, action, _search_include_empty, four_cc("wayp"), _parameter_world_point2d)) {
        if (waypoints.count == 0)
            return 0;
        world_point2d p;
        read_action_parameter_point2d(action, four_cc("wayp"), &p, int16(game_random() % uint16(waypoints.count)));
        order_attack_location(issuer, attackers, n, p, attack_point_height(p),
                              action_has_flag(action, four_cc("spec")) ? 1 : 0);
        return _action_success;
    }

    int16 defender_identifiers[maximum_defenders], defenders[maximum_defenders];
    const int16 defenders_listed = read_action_parameter_list(action, four_cc("obje"), _parameter_monster_identifier,
                                                              defender_identifiers, maximum_defenders);
    int16 d = monster_identifiers_to_indices(defender_identifiers, defenders, defenders_listed);
    world_point2d polygon[maximum_polygon_points];
    const int16 corners =
        read_action_parameter_list(action, four_cc("poly"), _parameter_world_point2d, polygon, maximum_polygon_points);
    if (corners > 0) {
        const bool closed = action_has_flag(action, four_cc("clpo"));
        const bool outside = action_has_flag(action, four_cc("repo"));
        int16 kept = 0;
        // Survivors are packed to the front of the same array. This works because kept never
        // passes i, so no entry is overwritten before it is read. Defenders without a body and
        // invisible ones are dropped whichever side of the polygon is wanted.
        for (int16 i = 0; i < d; ++i) {
            const monster_data *m = get_monster_data(defenders[i]);
            const object_data *body = m ? get_object_data(m->body) : nullptr;
            if (!body || monster_is_invisible(defenders[i]))
                continue;
            const world_point2d p = {body->position.x, body->position.y};
            // Comparing with outside flips the test: with 'repo' set, a defender is kept when the
            // polygon does not contain it.
            if (point_in_convex_polygon2d(&p, polygon, corners, closed) != outside)
                defenders[kept++] = defenders[i];
        }
        d = kept;
    }
    if (d == 0)
        return 0;
    // 'near' takes precedence over 'spec', so bits 8 and 2 are never set together, while 0x10 is
    // independent of both.
    uint16 flags = action_has_flag(action, four_cc("dore")) ? 0x10 : 0;
    if (action_has_flag(action, four_cc("near")))
        flags |= 8;
    else if (action_has_flag(action, four_cc("spec")))
        flags |= 2;
    uint8 data[2];
    write_big_endian<uint16>(data, flags);
    // The orders carry the action's identifier, so a completed attack reports to it.
    for (int16 i = 0; i < n; i = int16(i + 30))
        send_attack_command(issuer, data, min_of<int16>(30, int16(n - i)), attackers + i, d, defenders);
    return _action_success;
}

} // namespace vask
