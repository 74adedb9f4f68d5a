// Assassins ('assa') and followers ('foll'), both steered by the spatial supergroups.
// Assassins come into play one after another and go for isolated enemy units,
// circling round enemy groups that lie in the way. Followers keep close behind a
// leader group of their own side (or listed units), on the side away from the
// enemies, fall back when they have no one to follow, and tell the script when
// they lose the leader or fall behind. Called through the procedure table.
#include "map_actions/assassin_follow_procs.h"

#include "map_actions/action_procs.h"
#include "map_actions/map_actions.h"
#include "map_actions/unit_behaviours.h"
#include "simulation/general_orders.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/spatial_groups.h"

#include <cstring>

namespace vask {

// Two script procedures keep their working state between runs in a hidden parameter of their
// action: they load the record, or build a fresh one from the action's parameters, issue orders
// and store it again. An assassin run first brings units in and drops lost ones, then steers those
// in play. A follow run picks an anchor from the supergroups or the listed units, sets a
// destination from it and the weighted direction of the enemies, and uses the flags of the last
// run to report only changes. The swap lists must match the records field by field.
const byte_swap_code assassin_globals_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_2byte, 2, _bs_4byte, _bs_4byte, _bs_2byte,
    _bs_begin_group, maximum_assassins, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_end_group,
    18,
    _bs_end_group, 0};

// A plain number skips that many bytes, so the list covers 4 + 2 + 2 + 24 + 4 = 36 bytes, the size
// of follow_globals.
const byte_swap_code follow_globals_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_2byte, 2, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, 4,
    _bs_end_group, 0};

namespace {

constexpr int32 default_assassin_radius = 12800;
constexpr int32 default_countdown_start = 20;
constexpr int32 circling_margin = 3072;
// 65536 × 1024: the angle of an arc of 1024 on a circle of radius r is this over 2πr
// (2π in 8.8 fixed point is 1608).
constexpr int64 arc_angle_numerator = 67108864;
constexpr int32 two_pi_8_8 = 1608;

constexpr int16 maximum_followers = 16;
constexpr int16 maximum_followed_units = 12;
constexpr int32 default_follow_range = 7680;
constexpr int32 default_follow_distance = 256;
constexpr int32 stronger_leader_margin = 1024;
constexpr int32 reorder_distance = 512;
constexpr int32 fallen_behind = 2560;
constexpr int32 caught_up = 1536;

// ---- Assassins.

bool valid_assassins(const assassin_globals &g)
{
    // The count is checked before the loop uses it as a bound on the array.
    if (g.assassin_count < 0 || g.assassin_count > maximum_assassins)
        return false;
    // A negative wait is refused because the procedure only counts down and tests for 0, so the
    // unit would not enter when due.
    for (int16 i = 0; i < g.assassin_count; ++i)
        if (g.assassins[i].monster < NONE || g.assassins[i].monster >= maximum_monsters || g.assassins[i].wait < 0)
            return false;
    return true;
}

void build_assassins(int16 action, assassin_globals *g)
{
    std::memset(g, 0, sizeof *g);
    g->action = action;
    g->radius = default_assassin_radius;
    g->countdown_start = default_countdown_start;
    read_action_parameter_long(action, four_cc("radi"), _parameter_world_distance, &g->radius);
    read_action_parameter_long(action, four_cc("fedu"), _parameter_integer, &g->countdown_start);
    int32 delay = 0;
    read_action_parameter_long(action, four_cc("dela"), _parameter_integer, &delay);
    int16 identifiers[maximum_assassins];
    g->assassin_count =
        read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier, identifiers, maximum_assassins);
    for (int16 i = 0; i < g->assassin_count; ++i) {
        // The wait is 0 to delay - 1 runs, so a delay of 30 gives 0 to 29. Without a delay no
        // random number is drawn, which leaves the game's random sequence untouched.
        const int16 wait = delay != 0 ? int16(int32(game_random()) % delay) : int16(0);
        g->assassins[i] = {NONE, identifiers[i], 0, wait};
    }
}

// Closes the gap by moving the later entries down one place. The entry that followed now sits at
// i, so a caller walking the list must look at i again.
void remove_assassin(assassin_globals &g, int16 i)
{
    std::memmove(&g.assassins[i], &g.assassins[i + 1], size_t(g.assassin_count - i - 1) * sizeof(assassin));
    --g.assassin_count;
}

// Finds the nearest hostile lone unit and the nearest hostile group in one walk, then gives one
// order: circle the group, attack the lone unit, or close in on the group.
void steer_assassin(int16 issuer, assassin &a, int16 side, const assassin_globals &g)
{
    const world_point2d p = unit_position(a.monster);
    const spatial_supergroup *lone = nullptr, *group = nullptr;
    int32 lone_edge = 0, group_edge = 0;
    for (int32 o = first_spatial_supergroup(); o != NONE;) {
        const spatial_supergroup *s = spatial_supergroup_at(o);
        o = s->next;
        if (!team_is_hostile(side, s->team))
            continue;
        // Distance is measured to the group's edge, so it is negative for an assassin standing
        // inside the radius.
        const int32 e = world_distance2d(&p, &s->centre) - s->radius;
        if (s->member_count <= 1 && (!lone || e < lone_edge)) {
            lone = s;
            lone_edge = e;
        } else if (s->member_count > 1 && (!group || e < group_edge)) {
            group = s;
            group_edge = e;
        }
    }
    // A group is circled when its edge is within 3072 and either there is no lone target, or the
    // group is nearer than the target and lies in the same forward half. From (0, 0), a group at
    // (4000, 0) of radius 1500 has its edge at 2500; with a lone unit at (9000, 1000) the dot
    // product is positive, so the assassin goes round.
    if (group && group_edge < circling_margin &&
        (!lone || (group_edge < lone_edge &&
                   dot_product(int64(group->centre.x) - p.x, int64(group->centre.y) - p.y, int64(lone->centre.x) - p.x,
                               int64(lone->centre.y) - p.y) > 0))) {
        const int32 r = group->radius + circling_margin;
        // For a group of radius 1024, r is 4096, the circumference is 4096 × 1608 >> 8 = 25728,
        // and the step is 67108864 / 25728 = 2608, about 1024 units of arc. The floor of 1 keeps
        // the division defined.
        const int32 step = int32(arc_angle_numerator / max_of<int64>((int64(r) * two_pi_8_8) >> 8, 1));
        // The step is added to the unit's present bearing from the group. Odd and even monster
        // indices go opposite ways, so assassins split round both sides.
        const int32 theta = direction_between(group->centre, p) + ((a.monster & 1) ? -step : step);
        order_movement(unreported_order_issuer, &a.monster, 1, point_on_circle(group->centre, r, theta), 0, 0);
        a.countdown = int16(g.countdown_start);
    } else if (lone) {
        // The attack carries the action's identifier, so its completion reports to it.
        order_attack(issuer, a.monster, lone->first_monster);
    } else if (group) {
        // Reached only when there is no lone target and the group's edge is at least 3072 away;
        // once the assassin is nearer, the first branch takes over.
        order_movement(unreported_order_issuer, &a.monster, 1, group->centre, 0, 0);
        a.countdown = int16(g.countdown_start);
    }
}

// ---- Followers.

struct follow_leader {
    // While this is false the centre and radius mean nothing. An anchor taken from a listed unit
    // has radius 0, as it is a single point.
    bool found = false;
    world_point2d centre = {0, 0};
    int32 radius = 0;
};

} // namespace

// Works in two passes, so that lost units are gone before orders are given. The action finishes
// when no entry is left, whether all were lost or none was listed.
int16 assassin_action_proc(int16 action)
{
    assassin_globals g;
    if (!read_state_record(action, four_cc("#glo"), &g, int16(sizeof g), assassin_globals_byte_swap) ||
        !valid_assassins(g))
        build_assassins(action, &g);
    int16 side = NONE;
    for (int16 i = 0; i < g.assassin_count;) {
        assassin &a = g.assassins[i];
        if (a.wait == 0) {
            if (a.monster == NONE) {
                a.monster = bring_in_marker_monster(a.identifier, NONE);
                // The entry takes the identifier of the unit actually brought in, since the living
                // check below compares the index with it.
                if (const monster_data *m = get_monster_data(a.monster))
                    a.identifier = int16(m->identifier);
            }
            if (a.monster == NONE || !living_unit(a.monster, a.identifier)) {
                remove_assassin(g, i);
                // The index stays put because the removal moved the next entry into this place.
                continue;
            }
            // Every entry steered below has a wait of 0 and so passed through here, which means
            // side is set before it is used. The last such unit's team serves for all.
            side = unit_team(a.monster);
        }
        ++i;
    }
    if (g.assassin_count == 0)
        return _action_finished;
    const int16 issuer = get_map_action_identifier(action);
    for (int16 i = 0; i < g.assassin_count; ++i) {
        assassin &a = g.assassins[i];
        // A wait of 2 is counted down in the first and second runs, and the unit enters in the
        // third.
        if (a.wait != 0) {
            --a.wait;
            continue;
        }
        // The countdown is kept as the record has it; no decision reads it.
        if (a.countdown > 0)
            --a.countdown;
        steer_assassin(issuer, a, side, g);
    }
    g.flags |= 1;
    store_state_record(action, four_cc("#glo"), &g, int16(sizeof g), assassin_globals_byte_swap);
    return 0;
}

// Range, distance and the stop flag are read once, when the record is first made; the follower and
// leader lists are read again on each run.
int16 follow_action_proc(int16 action)
{
    follow_globals g;
    if (!read_state_record(action, four_cc("!glb"), &g, int16(sizeof g), follow_globals_byte_swap)) {
        std::memset(&g, 0, sizeof g);
        g.action = action;
        g.range = default_follow_range;
        g.distance = default_follow_distance;
        read_action_parameter_long(action, four_cc("radi"), _parameter_world_distance, &g.range);
        read_action_parameter_long(action, four_cc("fora"), _parameter_world_distance, &g.distance);
        if (action_has_flag(action, four_cc("stop")))
            g.flags |= _follow_stop;
    }
    int16 identifiers[maximum_followers], followers[maximum_followers];
    int16 listed =
        read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier, identifiers, maximum_followers);
    const int16 count = monster_identifiers_to_indices(identifiers, followers, listed);
    if (count > 0)
        get_monster_group_center(count, followers, &g.centre);
    const int16 side = count > 0 ? unit_team(followers[0]) : int16(NONE);
    int16 followed[maximum_followed_units];
    listed = read_action_parameter_list(action, four_cc("obje"), _parameter_monster_identifier, identifiers,
                                        maximum_followed_units);
    // The flag comes from the list as written, before the dead are removed. That is how a list
    // whose units have all died, which ends the action, differs from no list, which means
    // following a group.
    g.flags = listed > 0 ? g.flags | _follow_listed_units : g.flags & ~uint32(_follow_listed_units);
    int16 followed_count = monster_identifiers_to_indices(identifiers, followed, listed);
    followed_count = remove_dead_monsters(followed, followed_count);
    if (count == 0) {
        activate_listed_actions(action, four_cc("erel"));
        return _action_finished;
    }
    if ((g.flags & _follow_listed_units) && followed_count == 0) {
        activate_listed_actions(action, four_cc("edel"));
        return _action_finished;
    }

    // The leader group of the followers' side and the threat of every other team.
    follow_leader candidate;
    int32 candidate_edge = 0, candidate_strength = 0;
    int64 sum_x = 0, sum_y = 0, total = 0;
    for (int32 o = first_spatial_supergroup(); o != NONE;) {
        const spatial_supergroup *s = spatial_supergroup_at(o);
        o = s->next;
        // The vector points from the group to the followers, that is, away from the group, and is
        // 64 bits wide so that its squares fit.
        const int64 dx = int64(g.centre.x) - s->centre.x, dy = int64(g.centre.y) - s->centre.y;
        const int64 distance = int64(integer_square_root64(uint64(dx * dx + dy * dy)));
        const int64 e = distance - s->radius;
        if (e >= g.range)
            continue;
        if (s->team == side) {
            // A friendly group centred exactly on the followers is passed over. A stronger group
            // may replace a nearer one if it is less than 1024 farther: against an edge of 2000,
            // one at 2900 wins and one at 3100 does not.
            if ((dx != 0 || dy != 0) &&
                (!candidate.found || e < candidate_edge ||
                 (s->strength > candidate_strength && e - stronger_leader_margin < candidate_edge))) {
                candidate = {true, s->centre, s->radius};
                candidate_edge = int32(e);
                candidate_strength = s->strength;
            }
        } else if (distance != 0) {
            // Adds a unit vector away from the group, weighted by its strength. Strength 10 at an
            // offset of (3000, 4000) has distance 5000 and adds (6, 8); divided by the total of 10
            // this gives 0.6 and 0.8 in fixed point.
            sum_x += s->strength * dx / distance;
            sum_y += s->strength * dy / distance;
            total += s->strength;
        }
    }
    int64 threat_x = 0, threat_y = 0;
    if (total != 0) {
        threat_x = sum_x * fixed_one / total;
        threat_y = sum_y * fixed_one / total;
    }
    follow_leader anchor;
    if (!(g.flags & _follow_listed_units)) {
        anchor = candidate;
    } else {
        // Without a threat the dot product is 0, so the nearest listed unit is taken.
        int32 best = 0;
        for (int16 i = 0; i < followed_count; ++i) {
            const world_point2d p = unit_position(followed[i]);
            // A followed unit on the far side from the enemies is taken at once.
            if (dot_product(threat_x, threat_y, int64(g.centre.x) - p.x, int64(g.centre.y) - p.y) < 0) {
                anchor = {true, p, 0};
                break;
            }
            const int32 d = world_distance2d(&g.centre, &p);
            if (!anchor.found || d < best) {
                anchor = {true, p, 0};
                best = d;
            }
        }
    }

    // Having no leader counts as far, so the far flag is set then too.
    bool far = true;
    if (!anchor.found) {
        order_general(unreported_order_issuer, followers, count, _order_retreat);
    } else {
        const int16 offset = int16(anchor.radius + g.distance);
        // The followers stand on the leader's side away from the enemies or, with no threat, on
        // the side where they already are.
        const int32 theta = total != 0 ? direction_of(threat_x, threat_y)
                                       : direction_of(int64(g.centre.x) - anchor.centre.x,
                                                      int64(g.centre.y) - anchor.centre.y);
        const world_point2d destination = point_on_circle(anchor.centre, offset, theta);
        // A new order is given only on the first run or when the destination has moved more than
        // 512, so small shifts do not restart the movement. The final facing looks back across the
        // leader.
        if (!(g.flags & _follow_record_stored) || world_distance2d(&destination, &g.last_destination) > reorder_distance) {
            order_movement(unreported_order_issuer, followers, count, destination, _movement_final_facing,
                           angle(theta + half_circle));
            g.last_destination = destination;
        } else if (g.flags & _follow_stop) {
            for (int16 i = 0; i < count; ++i)
                get_monster_data(followers[i])->flags |= _monster_stop_order;
        }
        // Two limits keep the state from flickering: followers fall behind beyond 2560 and have
        // caught up only within 1536. At 2000 they keep whichever state they had.
        far = world_distance2d(&g.centre, &g.last_destination) >
              ((g.flags & _follow_far_behind) ? caught_up : fallen_behind);
    }
    // The flags still hold the last run's state here, so each list is activated only when the
    // condition begins. They must be updated after these tests.
    if (!anchor.found && !(g.flags & _follow_no_leader))
        activate_listed_actions(action, four_cc("acab"));
    else if (far && !(g.flags & _follow_far_behind))
        activate_listed_actions(action, four_cc("acfa"));
    g.flags = far ? g.flags | _follow_far_behind : g.flags & ~uint32(_follow_far_behind);
    g.flags = !anchor.found ? g.flags | _follow_no_leader : g.flags & ~uint32(_follow_no_leader);
    g.flags |= _follow_record_stored;
    store_state_record(action, four_cc("!glb"), &g, int16(sizeof g), follow_globals_byte_swap);
    return 0;
}

} // namespace vask
