// Melee groups ('mele') keep together and march in formation at the best enemy
// concentration, then go to the attack AI once in contact. Suicide units ('suic')
// come into play after their delays and each decides alone, every run, whether to
// regroup with friends, circle a dangerous enemy group, charge, or set off its
// special ability among enemies. Both read the spatial groups and supergroups the
// driver rebuilds before each pass. Called through the procedure table.
#include "map_actions/melee_suicide_procs.h"

#include "map_actions/action_procs.h"
#include "map_actions/map_actions.h"
#include "map_actions/unit_behaviours.h"
#include "map_actions/unit_order_procs.h"
#include "simulation/attack_ai.h"
#include "simulation/commands.h"
#include "simulation/general_orders.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/spatial_groups.h"
#include "world/mesh.h"

#include <cstdlib>
#include <cstring>

namespace vask {

// The codes follow melee_record field by field, 16 bytes in all. A field added, resized or moved
// there must change here too, or stored records are swapped at the wrong boundaries.
const byte_swap_code melee_record_byte_swap[] = {
    _bs_begin_group, 1, _bs_4byte, _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, _bs_end_group, 0};

// The fixed fields take 30 bytes and the 64 units of four shorts take 512. The bare 2 accounts for
// the two padding bytes, which brings the total to 544.
const byte_swap_code suicide_record_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_2byte,
    _bs_begin_group, maximum_suicide_units, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_end_group,
    2,
    _bs_end_group, 0};

namespace {

// Sizes the stack arrays for both the group's own units and its objectives; each read is limited
// to it.
constexpr int16 maximum_melee_units = 400;
constexpr int32 default_melee_margin = 1536;
constexpr int32 smallest_melee_radius = 512;
constexpr int32 default_circling_runs = 20;
constexpr int32 default_detonation_count = 3;
constexpr int32 default_suicide_margin = 3072;
constexpr int32 default_regroup_distance = 4096;
constexpr int32 farthest_dangerous_group = 16383;
constexpr int16 dangerous_class = 1;
constexpr uint32 body_submerged = 0x80;
constexpr uint32 body_in_media = 0x40;
// 65536 × 1024 over 2πr (2π in 8.8 fixed point is 1608): the angle of an arc of
// about 1024 on a circle of radius r.
constexpr int64 arc_angle_numerator = 0x4000000;
constexpr int32 two_pi_8_8 = 1608;
// A sixteenth of a full turn of 65536. It caps the arc on small circles, where an arc of 1024
// would be a large angle.
constexpr int32 widest_arc = 4096;

enum : int16 {
    _suicide_idle = -1,
    _suicide_circle = 0,
    _suicide_regroup = 1,
    _suicide_charge = 2,
    _suicide_detonate = 3,
};

// The approximate distance from a point to a supergroup's edge.
int64 supergroup_distance(const world_point2d &p, const spatial_supergroup &s)
{
    // The longer side plus half the shorter stands in for the square root. Offsets of 3000 and
    // 4000 give 5500 where the true distance is 5000. The result is negative when the point lies
    // well inside the radius, and callers rely on that sign.
    const int64 dx = std::abs(int64(s.centre.x) - p.x), dy = std::abs(int64(s.centre.y) - p.y);
    return max_of(dx, dy) + min_of(dx, dy) / 2 - s.radius;
}

// Groups name their supergroup by offset, not by pointer, so the list is walked to turn the
// pointer back into an offset that can be compared.
int32 supergroup_offset(const spatial_supergroup *s)
{
    for (int32 o = first_spatial_supergroup(); o != NONE; o = spatial_supergroup_at(o)->next)
        if (spatial_supergroup_at(o) == s)
            return o;
    return NONE;
}

// Membership is recorded in the groups, so this scans the whole group list for those that belong
// to s and compares their members with the given units one by one.
bool supergroup_holds_any(const spatial_supergroup *s, const int16 *units, int16 count)
{
    const int32 offset = supergroup_offset(s);
    for (int32 o = first_spatial_group(); o != NONE;) {
        const spatial_group *g = spatial_group_at(o);
        o = g->next;
        if (g->supergroup != offset)
            continue;
        for (int16 i = 0; i < g->member_count; ++i)
            for (int16 j = 0; j < count; ++j)
                if (g->members[i] == units[j])
                    return true;
    }
    return false;
}

// Picks one hostile supergroup, then either hands the units to the attack AI or marches them at
// its centre. The state left in r by the previous run affects the choice, and the new state is
// written back for the next run.
void melee_step(int16 action, melee_record &r, const int16 *units, int16 count, int16 team, int32 radius,
                const world_point2d &centre)
{
    int16 objectives[maximum_melee_units];
    const int16 objective_count = read_live_subjects(action, four_cc("obje"), objectives, maximum_melee_units);
    const spatial_supergroup *target = nullptr;
    int64 target_distance = 0;
    for (int32 o = first_spatial_supergroup(); o != NONE;) {
        const spatial_supergroup *s = spatial_supergroup_at(o);
        o = s->next;
        if (!team_is_hostile(team, s->team))
            continue;
        const int64 d = supergroup_distance(centre, *s);
        // Each candidate is compared only with the best so far. Nearer wins; a stronger one may
        // also win from up to stronger_margin farther away. With the margin at 1536 and the best
        // at 5000, a stronger group at 6500 wins (4964) but one at 6600 does not (5064). Once
        // attacking, only distance counts, so units in contact are not drawn off to a stronger
        // group behind.
        const bool better = !target || d < target_distance ||
                            (r.state != _melee_attacking && s->strength > target->strength &&
                             d - r.stronger_margin < target_distance);
        // With no objectives read, any hostile supergroup will do. The membership test comes last
        // because it scans the whole group list.
        if (better && (objective_count == 0 || supergroup_holds_any(s, objectives, objective_count))) {
            target = s;
            target_distance = d;
        }
    }
    if (!target) {
        // No order is given here; the action stays alive and looks again on its next run.
        r.state = _melee_no_target;
    } else if (target_distance < radius) {
        r.state = _melee_attacking;
        const attack_ai_parameters parameters = default_attack_ai_parameters();
        // The units are passed on in slices of at most maximum_command_monsters, with the last
        // slice taking the remainder.
        for (int16 i = 0; i < count; i = int16(i + maximum_command_monsters))
            add_attack_ai_group(units + i, min_of<int16>(maximum_command_monsters, int16(count - i)), &parameters);
    } else {
        r.state = _melee_marching;
        order_movement(unreported_order_issuer, units, count, target->centre, _movement_formation_placement, 0,
                       int16(r.formation));
    }
}

// ---- Suicide units.

void initialize_suicide_units(int16 action, suicide_record *r)
{
    // Clears the unused unit slots and the padding as well, since the whole record is stored byte
    // for byte.
    std::memset(r, 0, sizeof *r);
    r->action = action;
    // Zero is a possible action index, so the cleared value cannot stand for having no start
    // action.
    r->start_action = NONE;
    r->circling_runs = default_circling_runs;
    r->detonation_count = default_detonation_count;
    r->stronger_strength = fixed_one;
    r->stronger_margin = default_suicide_margin;
    r->regroup_distance = default_regroup_distance;
    // The results of these reads are ignored, so the defaults must be in place first to serve
    // where a parameter is absent.
    read_action_parameter_long(action, four_cc("fedu"), _parameter_integer, &r->circling_runs);
    read_action_parameter_long(action, four_cc("deth"), _parameter_integer, &r->detonation_count);
    read_action_parameter_long(action, four_cc("mipt"), _parameter_fixed, &r->stronger_strength);
    read_action_parameter_long(action, four_cc("dith"), _parameter_world_distance, &r->stronger_margin);
    read_action_parameter_long(action, four_cc("dera"), _parameter_world_distance, &r->regroup_distance);
    int16 start;
    if (read_action_parameter_short(action, four_cc("suin"), _parameter_action_identifier, &start))
        r->start_action = find_map_action(start);
    if (action_has_flag(action, four_cc("dumb")))
        r->flags |= _suicide_dumb;
    int32 delay = 0;
    read_action_parameter_long(action, four_cc("dela"), _parameter_integer, &delay);
    int16 identifiers[maximum_suicide_units];
    r->unit_count = read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier, identifiers,
                                               maximum_suicide_units);
    for (int16 i = 0; i < r->unit_count; ++i) {
        // Scales the delay by a random fraction of 65536 so that the units come in spread out. A
        // delay of 300 with a random value of 32768 waits 150 runs.
        const int16 wait = delay > 0 ? int16((int64(delay) * game_random()) >> 16) : int16(0);
        // The slot starts with the listed identifier and no monster; cull_suicide_units fills in
        // the monster once the wait is zero.
        r->units[i] = {NONE, identifiers[i], 0, wait};
    }
}

// Checks the stored values that are used as a loop bound, an array index or a countdown. A record
// that fails is set up afresh by suicide_action_proc, which draws new delays and forgets the
// monsters already brought in.
bool valid_suicide_units(const suicide_record &r)
{
    if (r.unit_count < 0 || r.unit_count > maximum_suicide_units)
        return false;
    for (int16 i = 0; i < r.unit_count; ++i)
        if (r.units[i].monster < NONE || r.units[i].monster >= maximum_monsters || r.units[i].start_delay < 0)
            return false;
    return true;
}

void drop_unit(suicide_record &r, int16 i)
{
    // The regions overlap, hence memmove. The next unit now sits at index i, so a caller looping
    // over the units must look at i again instead of moving on.
    std::memmove(&r.units[i], &r.units[i + 1], size_t(r.unit_count - i - 1) * sizeof(suicide_unit));
    --r.unit_count;
}

// Brings in the units whose wait is over and drops the dead. Returns the team of the last living
// unit it saw, or NONE while all are still waiting; in that case no unit is stepped, so the NONE
// is not used.
int16 cull_suicide_units(int16 action, suicide_record &r)
{
    int16 team = NONE;
    for (int16 i = 0; i < r.unit_count;) {
        suicide_unit &u = r.units[i];
        if (u.start_delay == 0) {
            if (u.monster == NONE) {
                u.monster = bring_in_marker_monster(u.identifier, NONE);
                if (u.monster == NONE) {
                    // A unit that could not be brought in is dropped without counting as a
                    // casualty, so the 'casu' actions are not activated for it.
                    drop_unit(r, i);
                    continue;
                }
                // From here on the slot holds the monster's own identifier, which the check below
                // compares together with the index on this and later runs.
                u.identifier = int16(get_monster_data(u.monster)->identifier);
            }
            if (!living_unit(u.monster, u.identifier)) {
                drop_unit(r, i);
                activate_listed_actions(action, four_cc("casu"));
                continue;
            }
            team = unit_team(u.monster);
        }
        ++i;
    }
    return team;
}

// The visible unit bodies of teams hostile to ours in the 5 x 5 cells round a point.
int32 count_enemies_around(const world_point2d &p, int16 team)
{
    // The window is shifted, not cut, at the map's edge. On a map 100 cells wide, a unit in cell
    // 99 would start at 97 but is pinned to 95, so cells 95 to 99 are searched.
    const int32 x0 = pin<int32>((p.x >> cell_shift) - 2, 0, max_of<int32>(map_cells_wide() - 5, 0));
    const int32 y0 = pin<int32>((p.y >> cell_shift) - 2, 0, max_of<int32>(map_cells_high() - 5, 0));
    int32 n = 0;
    visit_unit_bodies(x0, y0, x0 + 4, y0 + 4, [&](const object_data *body) {
        n += team_is_hostile(team, unit_team(body->owner)) ? 1 : 0;
        return false;
    });
    return n;
}

// A submerged body cannot set off its ability. One that is partly in media can, as long as its
// middle is not below the surface: at z 100 with top 64 the middle is 132, so a media height of
// 120 allows it and 140 does not.
bool can_detonate(const object_data *body)
{
    if (body->flags & body_submerged)
        return false;
    if ((body->flags & body_in_media) && mesh_cells) {
        const mesh_cell *cell = get_mesh_cell(body->position.x >> cell_shift, body->position.y >> cell_shift);
        if (cell && int64(body->position.z) + body->top / 2 < cell->media_height)
            return false;
    }
    return true;
}

// Makes one unit's decision in three stages: find the nearby friends, enemy and dangerous group,
// choose a mode, then give the order. Of the record, only the unit's circling countdown changes.
void step_suicide_unit(const suicide_record &r, suicide_unit &u, int16 team)
{
    const object_data *body = unit_body(u.monster);
    if (!body)
        return;
    const world_point2d p = {body->position.x, body->position.y};
    const spatial_supergroup *friends = nullptr, *hostile = nullptr;
    int64 friends_distance = 0, hostile_distance = 0;
    // Brings the 16.16 parameter down to the scale of the supergroups' strength; the default of
    // 1.0 becomes 256.
    const int32 threshold = r.stronger_strength / 256;
    for (int32 o = first_spatial_supergroup(); o != NONE;) {
        const spatial_supergroup *s = spatial_supergroup_at(o);
        o = s->next;
        const int64 d = supergroup_distance(p, *s);
        if (!team_is_hostile(team, s->team)) {
            // A friendly supergroup centred exactly on the unit, as a unit on its own would be, is
            // passed over, since regrouping there would lead nowhere.
            if ((s->centre.x != p.x || s->centre.y != p.y) && (!friends || d < friends_distance)) {
                friends = s;
                friends_distance = d;
            }
        } else if (!hostile || d < hostile_distance ||
                   (s->strength > threshold && hostile->strength < threshold) ||
                   (s->strength > hostile->strength && d - r.stronger_margin < hostile_distance)) {
            hostile = s;
            hostile_distance = d;
        }
    }
    const spatial_group *danger = nullptr;
    int64 danger_distance = 0;
    for (int32 o = first_spatial_group(); o != NONE;) {
        const spatial_group *g = spatial_group_at(o);
        o = g->next;
        const monster_definition *d = get_monster_definition(g->definition);
        if (!team_is_hostile(team, g->team) || !d || d->monster_class != dangerous_class)
            continue;
        // The clearance to the edge of the group's reach; negative means the unit is already
        // inside it. The smallest is kept, so if any dangerous group has the unit within reach,
        // the one chosen does.
        const int64 c = int64(world_distance2d(&p, &g->centre)) - g->radius - g->reach;
        if (c <= farthest_dangerous_group && (!danger || c < danger_distance)) {
            danger = g;
            danger_distance = c;
        }
    }

    int16 mode = _suicide_idle;
    world_point2d target = {0, 0};
    int32 reach = 0;
    // The order of these tests is the priority. A dumb unit with an enemy charges without looking
    // at friends or danger; otherwise friends win only when they are closer than both the regroup
    // distance and the enemy.
    if ((r.flags & _suicide_dumb) && hostile) {
        mode = _suicide_charge;
        target = hostile->centre;
    } else if (friends && friends_distance < r.regroup_distance && (!hostile || friends_distance < hostile_distance)) {
        mode = _suicide_regroup;
        target = friends->centre;
        reach = friends->radius + r.regroup_distance;
    } else if (!hostile) {
        mode = _suicide_idle;
    } else {
        mode = _suicide_charge;
        target = hostile->centre;
        // Circling is considered only inside the dangerous group's reach and while the target's
        // centre is still beyond the regroup distance. Closer than that, the unit keeps its
        // charge.
        if (danger && danger_distance < 0 && hostile_distance + hostile->radius > r.regroup_distance) {
            // A positive product means the unit stands in the half plane the group faces, which
            // winds the countdown up again. Once out of its front, the unit circles on until the
            // countdown ends and then charges.
            if (dot_product(angle_cosine(danger->facing), angle_sine(danger->facing), int64(p.x) - danger->centre.x,
                            int64(p.y) - danger->centre.y) > 0)
                u.circling_countdown = int16(pin<int32>(r.circling_runs, -32768, 32767));
            if (u.circling_countdown != 0) {
                mode = _suicide_circle;
                target = danger->centre;
                reach = int32(danger->radius) + danger->reach;
            }
        }
    }
    // Remembers the mode before the detonation tests, which the fallback below needs.
    const int16 chosen = mode;
    // Detonates when the enemy is moving away from the unit and its centre is near, within 3584 by
    // default (4096 - 512).
    if (hostile &&
        dot_product(hostile->velocity[0], hostile->velocity[1], int64(hostile->centre.x) - p.x,
                    int64(hostile->centre.y) - p.y) > 0 &&
        hostile_distance + hostile->radius < int64(r.regroup_distance) - 512)
        mode = _suicide_detonate;
    const int32 enemies = count_enemies_around(p, team);
    // The second test lets a small enemy group suffice: two enemies around the unit are enough
    // against a supergroup of two, although the default count is 3.
    if (enemies >= r.detonation_count || (hostile && enemies >= hostile->member_count))
        mode = _suicide_detonate;
    // An idle unit must stay idle, as its target is still the map's origin. Any other unit moves
    // straight at the centre already chosen for it.
    if (mode == _suicide_detonate && !can_detonate(body))
        mode = chosen == _suicide_idle ? _suicide_idle : _suicide_charge;

    switch (mode) {
    case _suicide_detonate:
        order_general(unreported_order_issuer, &u.monster, 1, _order_special_ability);
        break;
    case _suicide_charge:
        order_movement(unreported_order_issuer, &u.monster, 1, target, 0, 0);
        break;
    case _suicide_circle:
    case _suicide_regroup: {
        world_point2d destination = target;
        if (reach > 0) {
            // A reach of 4096 gives 67108864 / 25728 = 2608, about 14 degrees. A reach of 2000
            // would give 5342 and is held to 4096. The inner floor of 1 prevents a division by
            // zero for a tiny reach.
            int32 w = int32(min_of<int64>(arc_angle_numerator / max_of<int64>((int64(reach) * two_pi_8_8) >> 8, 1),
                                          widest_arc));
            // Odd and even monster indices go opposite ways round, so the units spread to both
            // sides.
            if (u.monster & 1)
                w = -w;
            // Too close to the centre, the unit drops the sideways part and heads straight out
            // along its own bearing to the circle.
            if (world_distance2d(&p, &target) < r.regroup_distance)
                w = 0;
            destination = point_on_circle(target, reach, direction_between(target, p) + w);
        }
        order_movement(unreported_order_issuer, &u.monster, 1, destination, 0, 0);
        break;
    }
    default: break;
    }
    // Runs down in whatever mode was chosen, so time spent charging or regrouping also uses up the
    // circling.
    if (u.circling_countdown != 0)
        --u.circling_countdown;
}

} // namespace

int16 melee_action_proc(int16 action)
{
    melee_record r;
    if (!read_state_record(action, four_cc("#glo"), &r, int16(sizeof r), melee_record_byte_swap)) {
        // The first run starts as marching, which lets a stronger group win by the margin in
        // melee_step.
        r = {0, action, _melee_marching, 0, default_melee_margin};
        read_action_parameter_long(action, four_cc("form"), _parameter_integer, &r.formation);
        read_action_parameter_long(action, four_cc("dith"), _parameter_world_distance, &r.stronger_margin);
    }
    int16 units[maximum_melee_units];
    const int16 count = read_live_subjects(action, four_cc("subj"), units, maximum_melee_units);
    if (count == 0)
        return _action_finished;
    world_point2d centre;
    // The floor gives a lone unit or a tight pack a usable contact distance, since melee_step
    // attacks when the target's edge is closer than this radius.
    const int32 radius = max_of<int32>(get_monster_group_center(count, units, &centre), smallest_melee_radius);
    melee_step(action, r, units, count, unit_team(units[0]), radius, centre);
    r.flags |= 1;
    // The state must be stored after the step, as the next run's target choice depends on it.
    store_state_record(action, four_cc("#glo"), &r, int16(sizeof r), melee_record_byte_swap);
    return 0;
}

// Culling comes before the decisions, so the loop below meets only living units or ones still
// waiting.
int16 suicide_action_proc(int16 action)
{
    suicide_record r;
    if (!read_state_record(action, four_cc("#glo"), &r, int16(sizeof r), suicide_record_byte_swap) ||
        !valid_suicide_units(r))
        initialize_suicide_units(action, &r);
    const int16 team = cull_suicide_units(action, r);
    if (r.unit_count == 0)
        return _action_finished;
    const map_action *start = get_map_action(r.start_action);
    const bool counting = r.start_action == NONE || (start && (start->flags & _map_action_succeeded));
    for (int16 i = 0; i < r.unit_count; ++i) {
        suicide_unit &u = r.units[i];
        // A unit whose wait reaches zero here has no monster yet. It is left alone until the next
        // run, when the cull brings it in.
        if (u.start_delay != 0) {
            if (counting)
                --u.start_delay;
            continue;
        }
        step_suicide_unit(r, u, team);
    }
    r.flags |= _suicide_started;
    store_state_record(action, four_cc("#glo"), &r, int16(sizeof r), suicide_record_byte_swap);
    return 0;
}

} // namespace vask
