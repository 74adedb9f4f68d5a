// Harassing ('girl'): skirmishers that, left alone, pick up what their kind can carry
// or fall back to a rally point, and that close in on, flank, evade or fight the
// nearest enemy group by where they stand and how they fare. Each unit keeps a
// small state of its own in the action's '#glo' record. Called through the
// procedure table.
#include "map_actions/harass_proc.h"

#include "map_actions/action_procs.h"
#include "map_actions/map_actions.h"
#include "map_actions/unit_behaviours.h"
#include "simulation/commands.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/projectiles.h"
#include "simulation/spatial_groups.h"
#include "simulation/unit_definitions.h"

#include <cstring>

namespace vask {

// Each run restores the record, or rebuilds it from the parameters, drops dead units, moves every
// survivor one step through its state machine, and stores the record again. A step looks for the
// nearest hostile group first, and for most states its presence overrides errands such as fetching
// items or rallying. Units share the record during the run, so an object claimed by one is seen as
// taken by those stepped later. This table must match the field order and sizes of harass_globals,
// since it drives the conversion in both directions.
const byte_swap_code harass_globals_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_2byte, 2, _bs_4byte, _bs_4byte, _bs_2byte,
    _bs_begin_group, maximum_harassers, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_end_group,
    2, _bs_4byte, _bs_4byte, _bs_2byte, 2, _bs_4byte,
    _bs_end_group, 0};

namespace {

constexpr int32 default_radius = 20480;
constexpr int32 rally_distance = 2560;
constexpr int32 reach_margin = 1024;
constexpr int32 smallest_flank_distance = 3072;
constexpr int32 evasion_turn = 2048;
constexpr int32 recovery_distance = 1023;
// Item kinds the skirmishers prefer, best first.
constexpr int16 keg_item_kind = 8;
constexpr int16 quiver_item_kind = 6;

// The nearest hostile spatial group within the search radius.
struct enemy_group {
    // Null means no hostile group lies within the search radius, and then the other two fields
    // mean nothing. The pointer is used only within the step that found it and is never stored in
    // the record.
    const spatial_group *group = nullptr;
    int32 distance = 0;
    bool in_reach = false;
};

struct harass_run {
    int16 action;
    harass_globals *g;
};

// The count is checked first because it bounds the loop over units. Monster and target numbers are
// later used as indices, so one out of range rejects the whole record and causes a rebuild; NONE
// is a valid target.
bool valid_record(const harass_globals &g)
{
    if (g.unit_count < 0 || g.unit_count > maximum_harassers)
        return false;
    for (int16 i = 0; i < g.unit_count; ++i) {
        const harass_unit &u = g.units[i];
        if (u.monster < 0 || u.monster >= maximum_monsters || u.target_object < NONE ||
            u.target_object >= maximum_objects)
            return false;
    }
    return true;
}

// Both ranges get their defaults before the reads, so an absent parameter leaves 20480 in place.
// Clearing the record first also gives the unused bytes a fixed value, as they are stored with the
// rest.
void build_record(int16 action, harass_globals *g)
{
    std::memset(g, 0, sizeof *g);
    g->action = action;
    g->search_radius = default_radius;
    g->pick_up_range = default_radius;
    read_action_parameter_long(action, four_cc("radi"), _parameter_world_distance, &g->search_radius);
    read_action_parameter_long(action, four_cc("prra"), _parameter_world_distance, &g->pick_up_range);
    if (read_action_parameter_point2d(action, four_cc("wayp"), &g->rally_point))
        g->flags |= _harass_has_rally_point;
    int16 identifiers[maximum_harassers], indices[maximum_harassers];
    const int16 listed =
        read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier, identifiers, maximum_harassers);
    const int16 n = monster_identifiers_to_indices(identifiers, indices, listed);
    for (int16 i = 0; i < n; ++i)
        g->units[i] = {indices[i], int16(get_monster_data(indices[i])->identifier), 0, _harasser_idle, NONE};
    g->unit_count = n;
    g->team = n > 0 ? unit_team(g->units[0].monster) : int16(NONE);
}

enemy_group find_enemy_group(const harass_globals &g, int16 team, const world_point2d &p)
{
    enemy_group found;
    for (int16 i = 0; i < spatial_group_count(); ++i) {
        const spatial_group *s = get_spatial_group(i);
        if (!team_is_hostile(team, s->team))
            continue;
        const int32 d = world_distance2d(&p, &s->centre);
        // The limit is strict, so a group exactly at the search radius is ignored, and of two
        // equally near groups the earlier one stays.
        if (d < g.search_radius && (!found.group || d < found.distance))
            found = {s, d, false};
    }
    if (found.group)
        found.in_reach = int64(found.distance) - found.group->radius - found.group->reach - reach_margin < 0;
    return found;
}

int16 definition_class(int16 definition)
{
    const monster_definition *d = get_monster_definition(definition);
    return d ? d->monster_class : int16(NONE);
}

void move_to(int16 monster, const world_point2d &destination, angle facing)
{
    order_movement(unreported_order_issuer, &monster, 1, destination, _movement_final_facing, facing);
}

void fight(int16 monster, const spatial_group *s) { hand_to_attack_ai(&monster, 1, s->centre, s->radius); }

void flank(int16 monster, const world_point2d &p, const spatial_group *s)
{
    // The flanking distance clears the group's radius and reach by the margin but is never less
    // than 3072: radius 1000 and reach 500 give 2524, which is raised to 3072.
    const int32 distance = max_of<int32>(int32(s->radius) + s->reach + reach_margin, smallest_flank_distance);
    const angle a = angle(direction_between(s->centre, p) - s->facing);
    const angle facing = angle(s->facing + (a <= 16383 ? 16384 : 12288));
    move_to(monster, point_on_circle(s->centre, distance, facing), facing);
}

void evade(int16 monster, const world_point2d &p, const spatial_group *s)
{
    // Odd monster indices turn one way around the enemy and even ones the other, which splits a
    // band without any shared state. The final facing is turned by half a circle to look back at
    // the centre.
    const angle theta = angle(direction_between(s->centre, p) + ((monster & 1) ? evasion_turn : -evasion_turn));
    move_to(monster, point_on_circle(s->centre, s->radius, theta), angle(theta + half_circle));
}

void rally(int16 monster, const harass_globals &g) { move_to(monster, g.rally_point, half_circle); }

void pick_up(int16 monster, int16 object)
{
    // The first four bytes stay zero; the object's index follows at offset 4 and its identifier at
    // offset 6, both big-endian.
    uint8 data[8] = {};
    write_big_endian<int16>(data + 4, object);
    write_big_endian<uint16>(data + 6, get_object_data(object)->identifier);
    send_pick_up_command(unreported_order_issuer, data, 1, &monster);
}

// The order of tests decides the tactic. A unit in front of a group in reach flanks it, even a
// group of class 1; otherwise class 1 is fought and other classes are evaded. Out of reach, the
// unit goes to the attack AI, so closing in can follow from either a flanking move or an approach.
int16 engage(int16 monster, const world_point2d &p, const enemy_group &e)
{
    if (e.in_reach && in_front_of(p, e.group->centre, e.group->facing)) {
        flank(monster, p, e.group);
        return _harasser_closing_in;
    }
    if (e.in_reach && definition_class(e.group->definition) == 1) {
        fight(monster, e.group);
        return _harasser_fighting;
    }
    if (e.in_reach) {
        evade(monster, p, e.group);
        return _harasser_evading;
    }
    fight(monster, e.group);
    return _harasser_closing_in;
}

int16 item_rank(int16 item_kind) { return item_kind == keg_item_kind ? 2 : item_kind == quiver_item_kind ? 1 : 0; }

// The best object the unit may be sent for: a keg before a quiver before anything
// else, the nearer within a rank.
int16 choose_object(const harass_globals &g, int16 carry_class, const world_point2d &p)
{
    int16 best = NONE, best_rank = 0;
    int32 best_distance = 0;
    const data_array *objects = get_object_array();
    for (int16 i = 0; i < objects->high_water; ++i) {
        const object_data *o = get_object_data(i);
        if (!o || (o->flags & _object_hidden) || o->kind != _object_is_resting_projectile)
            continue;
        const world_point2d at = {o->position.x, o->position.y};
        if (!inside_circle(at, p, g.search_radius))
            continue;
        const projectile_definition *d = get_projectile_definition(object_projectile_definition(o));
        if (!d || d->carriable_kind != carry_class)
            continue;
        // Targets of all units count here, including those chosen earlier in the same run, so two
        // units are not sent for one object.
        bool taken = false;
        for (int16 u = 0; u < g.unit_count && !taken; ++u)
            taken = g.units[u].target_object == i;
        const int32 distance = world_distance2d(&p, &at);
        if (taken || distance >= g.pick_up_range)
            continue;
        const int16 rank = item_rank(d->projectile_class);
        // Rank outweighs distance: a keg 9000 away beats a quiver 500 away, provided both are
        // within the pick-up range.
        if (best == NONE || rank > best_rank || (rank == best_rank && distance < best_distance)) {
            best = i;
            best_rank = rank;
            best_distance = distance;
        }
    }
    return best;
}

// Looks for an item only if the unit's definition can carry a kind and its hands are empty; going
// to the rally point is the fallback. The target is recorded before the order goes out, which is
// what claims it.
int16 idle(harass_run &run, harass_unit &u, const monster_data *m, const world_point2d &p)
{
    const monster_definition *d = get_monster_definition(m->definition);
    if (d && d->carriable_kind != NONE && m->carried_object == NONE) {
        const int16 object = choose_object(*run.g, d->carriable_kind, p);
        if (object != NONE) {
            u.target_object = object;
            pick_up(u.monster, object);
            return _harasser_picking_up;
        }
    }
    // Idle units leave only beyond 2560 and rallying ones stop only below it, so at exactly 2560
    // each state holds.
    if ((run.g->flags & _harass_has_rally_point) && world_distance2d(&p, &run.g->rally_point) > rally_distance) {
        rally(u.monster, *run.g);
        return _harasser_rallying;
    }
    return _harasser_idle;
}

int16 picking_up(harass_run &run, harass_unit &u, const monster_data *m, const world_point2d &p)
{
    if (m->carried_object == NONE) {
        const object_data *o = get_object_data(u.target_object);
        // The order is repeated each run while the object still lies visible. Once it is hidden or
        // no longer at rest, the unit goes idle and may choose again.
        if (o && !(o->flags & _object_hidden) && o->kind == _object_is_resting_projectile) {
            pick_up(u.monster, u.target_object);
            return _harasser_picking_up;
        }
        return _harasser_idle;
    }
    if (!(run.g->flags & _harass_has_rally_point)) {
        u.target_object = NONE;
        return _harasser_idle;
    }
    if (world_distance2d(&p, &run.g->rally_point) >= rally_distance) {
        rally(u.monster, *run.g);
        return _harasser_rallying;
    }
    return _harasser_idle;
}

// Returns the next state, which the caller stores, and issues at most one order on the way. A unit
// without monster data keeps its state.
int16 step_unit(harass_run &run, harass_unit &u)
{
    const monster_data *m = get_monster_data(u.monster);
    if (!m)
        return u.state;
    const object_data *body = get_object_data(m->body);
    const world_point2d p = unit_position(u.monster);
    const enemy_group e = find_enemy_group(*run.g, int16(m->team), p);
    switch (u.state) {
    case _harasser_idle: return e.group ? engage(u.monster, p, e) : idle(run, u, m, p);
    case _harasser_picking_up: return e.group ? engage(u.monster, p, e) : picking_up(run, u, m, p);
    case _harasser_rallying:
        if (e.group)
            return engage(u.monster, p, e);
        if (world_distance2d(&p, &run.g->rally_point) < rally_distance)
            return _harasser_idle;
        rally(u.monster, *run.g);
        return _harasser_rallying;
    case _harasser_closing_in: return e.group ? engage(u.monster, p, e) : int16(_harasser_idle);
    case _harasser_fighting:
        if (!e.group)
            return _harasser_idle;
        // A fighter carrying nothing turns to evasion against any group that is not of class 1;
        // otherwise the fight order is renewed against the group now nearest.
        if (m->carried_object == NONE && definition_class(e.group->definition) != 1) {
            evade(u.monster, p, e.group);
            return _harasser_evading;
        }
        fight(u.monster, e.group);
        return _harasser_fighting;
    // A recovered unit keeps fighting until no enemy is found; it does not return to evading on
    // its own.
    case _harasser_recovered:
        if (!e.group)
            return _harasser_idle;
        fight(u.monster, e.group);
        return _harasser_recovered;
    case _harasser_evading:
        if (!e.group)
            return _harasser_idle;
        if (!e.in_reach) {
            fight(u.monster, e.group);
            return _harasser_closing_in;
        }
        // Vitality is compared with the value saved at the end of the last run. With a maximum of
        // 100, a rise from 30 to 40 within 1023 of the enemy qualifies, as 40 is below half; a
        // rise to 50 does not.
        if (body && e.distance <= recovery_distance && body->vitality > u.last_vitality &&
            body->vitality < body->maximum_vitality / 2) {
            fight(u.monster, e.group);
            return _harasser_recovered;
        }
        return _harasser_evading;
    default: return u.state;
    }
}

} // namespace

int16 harass_action_proc(int16 action)
{
    harass_globals g;
    if (!read_state_record(action, four_cc("#glo"), &g, int16(sizeof g), harass_globals_byte_swap) ||
        !valid_record(g))
        build_record(action, &g);
    // Going backwards keeps removal simple: the entries shifted down have already been checked, so
    // none is skipped. For the last entry the move covers zero bytes. The 'casu' actions fire once
    // for each lost unit.
    for (int16 i = int16(g.unit_count - 1); i >= 0; --i) {
        if (living_unit(g.units[i].monster, g.units[i].identifier))
            continue;
        std::memmove(&g.units[i], &g.units[i + 1], size_t(g.unit_count - i - 1) * sizeof(harass_unit));
        --g.unit_count;
        activate_listed_actions(action, four_cc("casu"));
    }
    g.team = g.unit_count > 0 ? unit_team(g.units[0].monster) : int16(NONE);
    if (g.unit_count == 0)
        return _action_finished;
    harass_run run = {action, &g};
    for (int16 i = 0; i < g.unit_count; ++i)
        g.units[i].state = step_unit(run, g.units[i]);
    // Vitality is saved only after every unit has stepped; saving it earlier would make the
    // recovery test compare a value with itself.
    for (int16 i = 0; i < g.unit_count; ++i)
        if (const object_data *body = unit_body(g.units[i].monster))
            g.units[i].last_vitality = body->vitality;
    g.flags |= _harass_record_stored;
    store_state_record(action, four_cc("#glo"), &g, int16(sizeof g), harass_globals_byte_swap);
    return 0;
}

} // namespace vask
