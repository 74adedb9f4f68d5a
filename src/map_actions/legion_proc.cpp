// Legions ('legi'): up to six groups of units, each held by a unit container action,
// keep their layout around an anchor on a line from A to B (or on a circle round A).
// The anchor stands at B while no enemy is in sight, short of an enemy whose reach
// covers the line, back at A when the legion cannot hold; the legion attacks when
// strong enough, when losing, when called by an ally or when pushed back. Called
// through the procedure table.
#include "map_actions/legion_proc.h"

#include "map_actions/action_procs.h"
#include "map_actions/map_actions.h"
#include "map_actions/unit_behaviours.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/spatial_groups.h"

#include <cstring>

namespace vask {

// Entries follow legion_globals field by field, with the bare 2s stepping over the padding in
// legion_group. The inner block repeats for each of the maximum_legion_groups slots, used or not.
// A field added, moved or resized in the header needs the same change here, or the stored record
// is swapped at the wrong offsets.
const byte_swap_code legion_globals_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte,
    _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_begin_group, maximum_legion_groups,
        _bs_4byte, _bs_4byte, _bs_2byte, 2, _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte,
        _bs_4byte, _bs_2byte, 2, _bs_4byte, _bs_4byte, _bs_2byte, 2,
    _bs_end_group,
    _bs_end_group, 0};

namespace {

constexpr int32 default_vision_range = 25600;
// The first range starts an attack and the wider second one keeps it going, so an enemy hovering
// near the edge does not flip the state every run. At 12000 an enemy does not count as in range
// for a moving legion but does for an attacking one.
constexpr int32 default_attack_ranges[2] = {10240, 14336};
constexpr fixed default_power_ratio = 2 * fixed_one;
constexpr fixed default_vitality_tolerance = fixed_one;
constexpr int32 default_preference_distance = 2048;
// A group is ordered again when its slot has moved more than this from the last ordered place, or
// its facing has turned by more than reorder_turn, about a twelfth of the 65536 steps in a
// sixteen-bit angle. Smaller shifts are left alone so that units are not interrupted each run.
constexpr int32 reorder_distance = 1024;
constexpr int32 reorder_turn = 5461;
// A guarding group that is already fighting uses the longer reach, so it breaks off later than it
// engages.
constexpr int32 guard_reach_engaged = 6144;
constexpr int32 guard_reach = 4096;
constexpr uint16 legion_movement_flags = _movement_formation_placement | _movement_final_facing;

// Working state for one run. The groups' units are packed one after another in units, and each
// legion_group holds its start and count in that list. g points at the caller's copy of the
// record, which must outlive this.
struct legion_run {
    int16 action;
    legion_globals *g;
    int16 team;
    int16 units[maximum_legion_units];
};

// Checks the values later used as indices or loop bounds before a stored record is used. Only the
// first group_count groups are examined. A record that fails is rebuilt from the parameters by
// legion_action_proc and ignored by call_legion_ally.
bool valid_record(const legion_globals &g)
{
    if (g.group_count < 0 || g.group_count > maximum_legion_groups || g.state < _legion_moving ||
        g.state > _legion_attacking)
        return false;
    for (int32 i = 0; i < g.group_count; ++i) {
        const legion_group &group = g.groups[i];
        if (group.guards < -1 || group.guards >= g.group_count || group.container < 0 ||
            group.container >= maximum_map_actions || group.unit_count < 0 || group.units < 0 ||
            group.units + group.unit_count > maximum_legion_units || group.mode < 0 || group.mode > 1)
            return false;
    }
    return true;
}

// The record from the parameters; false when they do not describe a legion.
bool build_record(int16 action, legion_globals *g)
{
    // Zeroing also sets the state to moving and clears _legion_record_stored, which makes gather
    // take a new reference vitality and give_orders issue orders to every group that has units.
    std::memset(g, 0, sizeof *g);
    g->action = action;
    g->vision_range = default_vision_range;
    g->attack_range[0] = default_attack_ranges[0];
    g->attack_range[1] = default_attack_ranges[1];
    g->power_ratio = default_power_ratio;
    g->vitality_tolerance = default_vitality_tolerance;
    g->preference_distance = default_preference_distance;
    read_action_parameter_long(action, four_cc("vira"), _parameter_world_distance, &g->vision_range);
    read_action_parameter_long(action, four_cc("atra"), _parameter_world_distance, &g->attack_range[0], 0);
    read_action_parameter_long(action, four_cc("atra"), _parameter_world_distance, &g->attack_range[1], 1);
    read_action_parameter_long(action, four_cc("pora"), _parameter_fixed, &g->power_ratio);
    read_action_parameter_long(action, four_cc("vide"), _parameter_fixed, &g->vitality_tolerance);
    read_action_parameter_long(action, four_cc("podt"), _parameter_world_distance, &g->preference_distance);

    map_action_parameter_ref line;
    if (!find_action_parameter(&line, action, _search_include_empty, four_cc("line"), _parameter_world_point2d) ||
        line.count != 2)
        return false;
    read_action_parameter_point2d(action, four_cc("line"), &g->line[0], 0);
    read_action_parameter_point2d(action, four_cc("line"), &g->line[1], 1);
    if (action_has_flag(action, four_cc("circ"))) {
        g->flags |= _legion_circle_mode;
        g->circle_radius = int16(world_distance2d(&g->line[0], &g->line[1]));
    }
    int32 count;
    // The unsigned comparison rejects negative counts along with those that are too large. A count
    // of zero passes, and the action then finishes because gather finds no units.
    if (!read_action_parameter_long(action, four_cc("coun"), _parameter_integer, &count) ||
        uint32(count) > uint32(maximum_legion_groups))
        return false;
    g->group_count = count;

    int16 layout_facing = 0;
    // Without an overall facing or centre, the first group's own values serve as the layout's; if
    // those are absent too, zero remains.
    if (!read_action_parameter_short(action, four_cc("faci"), _parameter_angle, &layout_facing))
        read_action_parameter_short(action, four_cc("grfa"), _parameter_angle, &layout_facing, 0);
    world_point2d centre = {0, 0};
    if (!read_action_parameter_point2d(action, four_cc("cent"), &centre))
        read_action_parameter_point2d(action, four_cc("grce"), &centre, 0);
    // Offsets are turned back by the layout's facing, so they are stored as if the layout faced
    // angle zero; group_slot turns them forward again. With a layout facing of a quarter turn, a
    // group at (0, 1000) from the centre is stored as about (1000, 0).
    const int64 c = angle_cosine(uint16(layout_facing)), s = angle_sine(uint16(layout_facing));
    for (int16 i = 0; i < count; ++i) {
        legion_group &group = g->groups[i];
        int16 facing = layout_facing;
        read_action_parameter_short(action, four_cc("grfa"), _parameter_angle, &facing, i);
        group.relative_facing = uint16(layout_facing - facing);
        group.formation = 1;
        read_action_parameter_long(action, four_cc("grfo"), _parameter_integer, &group.formation, i);
        world_point2d place;
        if (read_action_parameter_point2d(action, four_cc("grce"), &place, i)) {
            const int64 dx = int64(place.x) - centre.x, dy = int64(place.y) - centre.y;
            group.offset[0] = int32((dx * c + dy * s) >> trig_shift);
            group.offset[1] = int32((dy * c - dx * s) >> trig_shift);
        } else if (count != 1) {
            return false;
        }
        group.guards = NONE;
        read_action_parameter_long(action, four_cc("grgd"), _parameter_integer, &group.guards, i);
        if (group.guards < -1 || group.guards >= count)
            return false;
        int16 container_identifier;
        if (!read_action_parameter_short(action, four_cc("grun"), _parameter_action_identifier, &container_identifier,
                                         i))
            return false;
        group.container = find_map_action(container_identifier);
        if (group.container == NONE)
            return false;
        group.mode = _legion_moving;
    }
    return true;
}

// Each group's living units, at most 60 in all, their centres, the legion's power
// and whether it is losing vitality. The number of units found.
int16 gather(legion_run &run)
{
    legion_globals &g = *run.g;
    int16 used = 0;
    int64 vitality = 0, power = 0;
    for (int32 i = 0; i < g.group_count; ++i) {
        legion_group &group = g.groups[i];
        int16 identifiers[maximum_legion_units];
        // The limit is what remains of the 60 places, so earlier groups take precedence: after 40
        // living units in the first group, the second can list at most 20. The dead are removed
        // before used advances and so take no room from later groups.
        const int16 listed = read_action_parameter_list(group.container, four_cc("subj"), _parameter_monster_identifier,
                                                        identifiers, int16(maximum_legion_units - used));
        int16 *units = run.units + used;
        int16 n = monster_identifiers_to_indices(identifiers, units, listed);
        n = remove_dead_monsters(units, n);
        group.units = used;
        group.unit_count = n;
        // An empty group keeps its previous centre; give_orders checks unit_count before relying
        // on a guarded group's centre.
        if (n > 0)
            get_monster_group_center(n, units, &group.centre);
        for (int16 k = 0; k < n; ++k) {
            if (const object_data *body = unit_body(units[k]))
                vitality += body->vitality;
            const monster_data *m = get_monster_data(units[k]);
            if (const monster_definition *d = get_monster_definition(m->definition))
                power += d->power;
        }
        used = int16(used + n);
    }
    g.total_power = int32(min_of<int64>(power, 0x7FFFFFFF));
    const int32 v = int32(min_of<int64>(vitality, 0x7FFFFFFF));
    if (g.flags & _legion_record_stored) {
        // The reference falls only when a loss exceeds the tolerance, so small losses add up
        // across runs, and gains do not raise it. If the shifted tolerance were 256 and the
        // reference 1000, a total of 800 would pass, then 740 would set the flag and become the
        // reference. The next run clears the flag unless another such loss follows.
        if (int64(g.reference_vitality) <= int64(v) + (g.vitality_tolerance >> 8)) {
            g.flags &= ~uint32(_legion_losing_vitality);
        } else {
            g.flags |= _legion_losing_vitality;
            g.reference_vitality = v;
        }
    } else {
        g.reference_vitality = v;
    }
    run.team = used > 0 ? unit_team(run.units[0]) : int16(NONE);
    return used;
}

// The blocker decides where the anchor goes and the nearest decides whether to attack. The first
// enemy accepted fills both, so they are either both null or both set, and place_anchor relies on
// this when it tests one and reads the other.
struct legion_enemies {
    const spatial_supergroup *blocker = nullptr;
    const spatial_supergroup *nearest = nullptr;
    int32 blocker_value = 0;
    int32 nearest_value = 0;
};

legion_enemies look_around(const legion_run &run)
{
    const legion_globals &g = *run.g;
    legion_enemies found;
    for (int32 o = first_spatial_supergroup(); o != NONE;) {
        const spatial_supergroup *s = spatial_supergroup_at(o);
        o = s->next;
        // Skipping groups of zero strength also protects the division by the nearest enemy's
        // strength in give_orders.
        if (s->strength == 0 || !team_is_hostile(run.team, s->team))
            continue;
        const int32 d = world_distance2d(&s->centre, &g.anchor);
        // An enemy coming closer counts at twice its distance.
        const int64 heading = dot_product(int64(s->centre.x) - g.anchor.x, int64(s->centre.y) - g.anchor.y,
                                          s->velocity[0], s->velocity[1]);
        const int32 e = heading >= 0 ? d : 2 * d;
        if (e >= g.vision_range)
            continue;
        // Blocking measures how close the enemy's reach comes to the anchor, nearness how close
        // its edge does. Either can be negative when the anchor lies inside.
        const int32 blocking = e - s->reach, nearness = e - s->radius;
        if (!found.blocker || blocking < found.blocker_value) {
            found.blocker = s;
            found.blocker_value = blocking;
        }
        // A stronger enemy replaces a nearer one if it is less than preference_distance farther
        // off. With the default 2048, one of strength 9 at 4500 displaces one of strength 5 at
        // 3000. The stored value then rises to 4500, so the outcome can depend on list order.
        if (!found.nearest || nearness < found.nearest_value ||
            (s->strength > found.nearest->strength && nearness - found.nearest_value < g.preference_distance)) {
            found.nearest = s;
            found.nearest_value = nearness;
        }
    }
    return found;
}

// Chooses a target and facing, refreshes the pushed-back and in-range flags, then moves the anchor
// unless an attacking legion would lose ground.
void place_anchor(legion_run &run, const legion_enemies &enemies)
{
    legion_globals &g = *run.g;
    const world_point2d &a = g.line[0], &b = g.line[1];
    world_point2d target = b;
    angle facing = direction_between(a, b);
    bool pushed_back = false;
    if (enemies.blocker && (g.flags & _legion_circle_mode)) {
        // In circle mode the anchor stays at the fixed radius from A, on the side of the nearest
        // enemy. The blocker's reach plays no part, so this mode does not set the pushed-back
        // flag.
        facing = direction_between(a, enemies.nearest->centre);
        target = point_on_circle(a, g.circle_radius, facing);
    } else if (enemies.blocker) {
        const spatial_supergroup &k = *enemies.blocker;
        world_point2d f, c;
        project_on_segment(k.centre, a, b, &f, &c);
        if (world_distance2d(&k.centre, &c) < k.reach) {
            // The reach is treated as a circle cutting the line; h is half the chord around f, and
            // the target is the crossing on A's side. With A at (0, 0), B at (10000, 0), an enemy
            // at (8000, 3000) and reach 5000, f is (8000, 0), h is 4000 and l is 8000, giving
            // (4000, 0), exactly 5000 from the enemy.
            const int64 ax = int64(a.x) - f.x, ay = int64(a.y) - f.y;
            const int64 kx = int64(f.x) - k.centre.x, ky = int64(f.y) - k.centre.y;
            const int64 reach_squared = int64(k.reach) * k.reach;
            const int64 l = int64(integer_square_root64(uint64(ax * ax + ay * ay)));
            const int64 rest = reach_squared - (kx * kx + ky * ky);
            const int64 h = rest > 0 ? int64(integer_square_root64(uint64(rest))) : 0;
            if (l > h && l != 0) {
                target = {int32(f.x + ax * h / l), int32(f.y + ay * h / l)};
            } else {
                // Here A itself is within the reach or on its edge, so no point between A and the
                // enemy is left to hold.
                target = a;
                pushed_back = true;
            }
        } else {
            target = c;
        }
        facing = direction_between(target, k.centre);
    }
    // Both flags are settled before the early return below, so they describe this run even when
    // the anchor stays put. The range test uses the state left by the previous run, since
    // give_orders changes it later.
    g.flags = pushed_back ? g.flags | _legion_pushed_back : g.flags & ~uint32(_legion_pushed_back);
    const bool in_range =
        enemies.nearest && enemies.nearest_value < g.attack_range[g.state == _legion_attacking ? 1 : 0];
    g.flags = in_range ? g.flags | _legion_enemy_in_range : g.flags & ~uint32(_legion_enemy_in_range);
    // An attacking legion does not retreat along its line.
    if (g.state == _legion_attacking &&
        dot_product(int64(target.x) - g.anchor.x, int64(target.y) - g.anchor.y, int64(b.x) - g.anchor.x,
                    int64(b.y) - g.anchor.y) <= 0)
        return;
    g.anchor = target;
    g.facing = facing;
}

// The group's place in the layout turned by the anchor's facing.
world_point2d group_slot(const legion_globals &g, const legion_group &group)
{
    // Negating the angle reverses the turn made in build_record: an offset of (1000, 0) with the
    // anchor facing a quarter turn lands about (0, 1000) from the anchor.
    const int32 turn = -int32(g.facing);
    const int64 c = angle_cosine(turn), s = angle_sine(turn);
    const int64 x = group.offset[0], y = group.offset[1];
    return {wrap_add(g.anchor.x, int32((x * c + y * s) >> trig_shift)),
            wrap_add(g.anchor.y, int32((y * c - x * s) >> trig_shift))};
}

// Distance is measured to the hostile group's edge, so a large group counts from farther away.
bool hostile_group_near(int16 team, const world_point2d &slot, int32 distance)
{
    for (int16 i = 0; i < spatial_group_count(); ++i) {
        const spatial_group *s = get_spatial_group(i);
        if (team_is_hostile(team, s->team) && world_distance2d(&s->centre, &slot) - s->radius < distance)
            return true;
    }
    return false;
}

// Settles the state first, then runs the lists tied to a change, then orders each group. It needs
// the flags and anchor that place_anchor has just set.
void give_orders(legion_run &run, const legion_enemies &enemies)
{
    legion_globals &g = *run.g;
    const int16 old_state = g.state;
    if (g.state == _legion_moving) {
        // The ratio must be exceeded: with the default of 2, power 900 against strength 400 gives
        // 2.25 and attacks, while 800 gives exactly 2 and does not. The other three triggers need
        // no enemy in range, but without one the next run returns to moving.
        const bool strong = enemies.nearest && (g.flags & _legion_enemy_in_range) &&
                            (int64(g.total_power) * fixed_one) / enemies.nearest->strength > g.power_ratio;
        if ((g.flags & (_legion_losing_vitality | _legion_called_by_ally | _legion_pushed_back)) || strong)
            g.state = _legion_attacking;
    } else if (!(g.flags & _legion_enemy_in_range)) {
        g.state = _legion_moving;
    }
    const bool changed = g.state != old_state;
    if (changed) {
        const bool attacking = g.state == _legion_attacking;
        // Allies are called on the change to attacking, not on each attacking run, so legions that
        // list each other do not keep calling back and forth.
        if (attacking)
            for_each_listed_action(call_legion_ally, run.action, four_cc("alli"));
        // Deactivation runs before activation, so an action named in both lists is activated last.
        for_each_listed_action(deactivate_map_action, run.action, attacking ? four_cc("deat") : four_cc("demo"));
        activate_listed_actions(run.action, attacking ? four_cc("acat") : four_cc("acmo"));
    }
    for (int32 i = 0; i < g.group_count; ++i) {
        legion_group &group = g.groups[i];
        if (group.unit_count == 0)
            continue;
        world_point2d slot = group_slot(g, group);
        const angle facing = angle(g.facing + group.relative_facing);
        int16 mode = g.state;
        // A guard follows its charge: the slot shifts by how far the guarded group has strayed
        // from its ordered place. If that group was sent to (5000, 0) and its centre is at (6500,
        // 300), the slot moves by (1500, 300). The guard fights only when a hostile group is near
        // the shifted slot and otherwise walks there.
        if (g.state == _legion_attacking && group.guards != NONE && g.groups[group.guards].unit_count > 0) {
            const legion_group &guarded = g.groups[group.guards];
            slot.x = wrap_add(slot.x, wrap_sub(guarded.centre.x, guarded.ordered_position.x));
            slot.y = wrap_add(slot.y, wrap_sub(guarded.centre.y, guarded.ordered_position.y));
            mode = hostile_group_near(run.team, slot, group.mode == 1 ? guard_reach_engaged : guard_reach) ? 1 : 0;
        }
        // Comparison is with the last ordered place, not the last run's slot, so slow drift adds
        // up: at 400 a run the third run, at 1200, passes the limit of 1024.
        const bool needs_order = changed || !(g.flags & _legion_record_stored) ||
                                 angular_distance(facing, group.ordered_facing) > reorder_turn ||
                                 world_distance2d(&slot, &group.ordered_position) > reorder_distance;
        if (needs_order) {
            group.ordered_position = slot;
            group.ordered_facing = facing;
        }
        const int16 *units = run.units + group.units;
        // A group leaving attack gets a movement order even if its slot has hardly changed,
        // because the attack behaviour had taken its units. This matters for guards that disengage
        // while the legion keeps attacking. Attacking groups are handed over again every run.
        if (mode == 0 && (group.mode == 1 || needs_order))
            order_movement(unreported_order_issuer, units, group.unit_count, group.ordered_position,
                           legion_movement_flags, group.ordered_facing, int16(group.formation));
        else if (mode == 1)
            hand_to_attack_ai(units, group.unit_count, g.anchor, g.attack_range[1]);
        group.mode = mode;
    }
    // A call lasts for one pass through here, whether or not it changed the state.
    g.flags &= ~uint32(_legion_called_by_ally);
}

} // namespace

void call_legion_ally(int16 action)
{
    if (get_map_action_type(action) != four_cc("legi"))
        return;
    legion_globals g;
    // Works on the ally's stored record, so the call takes effect when that legion next runs. If
    // it is activated before then, its record is rebuilt and the call is lost.
    if (!read_state_record(action, four_cc("#glo"), &g, int16(sizeof g), legion_globals_byte_swap) || !valid_record(g))
        return;
    g.flags |= _legion_called_by_ally;
    store_state_record(action, four_cc("#glo"), &g, int16(sizeof g), legion_globals_byte_swap);
}

int16 legion_action_proc(int16 action)
{
    legion_globals g;
    const map_action *self = get_map_action(action);
    const bool activated = self && (self->flags & _map_action_activated_since_execution);
    // Activation skips the stored record and starts afresh from the parameters. Otherwise a
    // missing or invalid record is rebuilt, and if that fails the run ends with 0, not as
    // finished, and stores nothing.
    if ((activated || !read_state_record(action, four_cc("#glo"), &g, int16(sizeof g), legion_globals_byte_swap) ||
         !valid_record(g)) &&
        !build_record(action, &g))
        return 0;
    legion_run run = {action, &g, NONE, {}};
    if (gather(run) == 0)
        return _action_finished;
    const legion_enemies enemies = look_around(run);
    place_anchor(run, enemies);
    int16 result = 0;
    // With a fallback listed, being pushed back ends the action in place of attacking: no orders
    // are given and the state stays as it was. Without one, give_orders treats the same flag as a
    // reason to attack.
    if ((g.flags & _legion_pushed_back) &&
        find_action_parameter(nullptr, action, 0, four_cc("fall"), _parameter_action_identifier)) {
        activate_listed_actions(action, four_cc("fall"));
        result = _action_finished;
    } else {
        give_orders(run, enemies);
    }
    // Set after give_orders, which uses its absence to recognise the first run and order every
    // group with units.
    g.flags |= _legion_record_stored;
    store_state_record(action, four_cc("#glo"), &g, int16(sizeof g), legion_globals_byte_swap);
    return result;
}

} // namespace vask
