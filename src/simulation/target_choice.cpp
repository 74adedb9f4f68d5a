// Target choice: the searches walk the object lists of the mesh cells and find a
// monster through its body (an object of kind 2 owned by the monster). Everything here
// is integer arithmetic (64 bits where squares of distances meet), so that every
// machine chooses the same targets.
#include "simulation/target_choice.h"

#include "simulation/monster_attacks.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"

#include <cstdlib>

namespace vask {

namespace {

enum : uint32 {
    // With this bit in its definition, a monster changes targets by direction only when the
    // newcomer lies closer to its facing; set_monster_target makes that test.
    _definition_prefers_target_in_front = 0x200,
};

constexpr int16 creature_class = 5;
// One unit short of four cells of 512 units.
constexpr int32 near_target_distance = 2047;

// The three records a search needs for one monster. view_of fills all of them or none, so testing
// m alone is enough before using body or definition.
struct monster_view {
    monster_data *m = nullptr;
    object_data *body = nullptr;
    monster_definition *definition = nullptr;
};

monster_view view_of(int16 index)
{
    monster_view v;
    v.m = get_monster_data(index);
    v.body = v.m ? get_object_data(v.m->body) : nullptr;
    v.definition = v.m ? get_monster_definition(v.m->definition) : nullptr;
    // A monster lacking its body or its definition gives an empty view, the same as a missing
    // monster.
    if (!v.body || !v.definition)
        v = {};
    return v;
}

// The flag, the index and the record must all agree, so a caller that gets true may read m->target
// as the index of an existing monster.
bool has_monster_target(const monster_data *m)
{
    return (m->flags & _monster_has_target) && m->target != NONE && get_monster_data(m->target);
}

int32 map_cells_wide() { return get_simulation_world_hooks().map_width(); }
int32 map_cells_high() { return get_simulation_world_hooks().map_height(); }

// The upper limit is applied first and zero last, so a map smaller than the window yields corner 0
// instead of a negative one. With n = 21 on a map 64 cells wide, corner 60 becomes 43.
int32 clamp_corner(int32 corner, int32 n, int32 size) { return max_of(int32(0), min_of(corner, size - n)); }

// Height is left out: nearness here is measured on the ground plane. The coordinates are widened
// before the subtraction, which could overflow in 32 bits.
int64 distance_squared(const world_point3d &a, const world_point3d &b)
{
    const int64 dx = int64(a.x) - b.x, dy = int64(a.y) - b.y;
    return dx * dx + dy * dy;
}

int32 distance2d(const world_point3d &a, const world_point3d &b)
{
    // The root of a very long vector can exceed an int32, so it is capped instead of wrapping to a
    // negative distance.
    return int32(min_of(integer_square_root64(uint64(distance_squared(a, b))), uint64(INT32_MAX)));
}

// The direction of a vector of any length: shortened (keeping its direction to within
// the table's steps) until it fits the angle routine.
angle direction_of(int64 x, int64 y)
{
    // Both components are halved together so that their ratio survives: (400000, -100000) becomes
    // (200000, -50000), then (100000, -25000), which fits.
    while (x > 131071 || x < -131071 || y > 131071 || y < -131071) {
        x /= 2;
        y /= 2;
    }
    return direction_angle2d(int32(x), int32(y));
}

angle direction_between(const world_point3d &from, const world_point3d &to)
{
    return direction_of(int64(to.x) - from.x, int64(to.y) - from.y);
}

bool is_creature(const monster_data *m)
{
    const monster_definition *definition = get_monster_definition(m->definition);
    return definition && definition->monster_class == creature_class;
}

bool targets(const monster_data *t, int16 monster) { return (t->flags & _monster_has_target) && t->target == monster; }

// The cell corner of an N x N window around a centre cell leaning toward an angle (a
// centred window uses (32768, 32768)), kept inside the map.
void window_corner(int32 cx, int32 cy, int32 n, bool lean, angle a, int32 *x0, int32 *y0)
{
    // fx and fy are the share of the window lying before the centre cell on each axis, in
    // 65536ths; 32768 puts half of it on either side.
    int32 fx = 32768, fy = 32768;
    if (lean) {
        // A turn is 65536 units, and adding 8192 centres each quarter on an axis. s then runs from
        // 16384 to 49150 across the quarter, so the window slides smoothly along its side and
        // meets the next case without a jump. For angle 0 and n = 12, fx is 16384 and fy 32768:
        // the corner is (cx - 3, cy - 6), leaving eight columns ahead of the centre cell and three
        // behind.
        const int32 q = ((int32(a) + 8192) >> 14) & 3;
        const int32 s = (((int32(a) + 8192) * 2) & 0x7FFE) + 16384;
        switch (q) {
        case 0: fx = 16384, fy = 65536 - s; break;
        case 1: fx = s, fy = 16384; break;
        case 2: fx = 49152, fy = s; break;
        default: fx = 65536 - s, fy = 49152; break;
        }
    }
    *x0 = clamp_corner(cx - n * fx / 65536, n, map_cells_wide());
    *y0 = clamp_corner(cy - n * fy / 65536, n, map_cells_high());
}

// The bodies of a window's cells in the order of the cells (row by row) and of each
// cell's list; a cell that holds no monster body is passed over without walking its
// list (a battle's lists hold projectiles and effects as well).
template <typename visit>
void for_each_body_in_cells(int32 x0, int32 y0, int32 columns, int32 rows, visit v)
{
    for (int32 y = y0; y < y0 + rows; ++y)
        for (int32 x = x0; x < x0 + columns; ++x) {
            if (!cell_holds_monster_body(x, y))
                continue;
            for (int16 o = get_cell_first_object(x, y); o != NONE;) {
                object_data *body = get_object_data(o);
                // A missing object ends the walk of this cell, since its link to the next one
                // cannot be read; the other cells are still visited.
                if (!body)
                    break;
                // The link is read before the visitor runs, so the walk does not depend on what
                // the visitor does to the body.
                const int16 next = body->next_in_cell;
                if (body->kind == _object_is_monster_body && !(body->flags & _object_hidden))
                    if (const monster_data *owner = get_monster_data(body->owner))
                        v(o, body, owner);
                o = next;
            }
        }
}

} // namespace

// Scores the candidates in a window of cells and returns the best one's index, or NONE; nothing is
// changed, and taking the target is left to set_monster_target. A body that is not a friend's
// offers its owner, while a friend's body offers the target that friend is pursuing.
int16 find_monster_target(int16 index, int16 mode)
{
    const monster_view me = view_of(index);
    if (!me.m || (me.m->order_flags & _order_confused))
        return NONE;
    monster_data *m = me.m;
    const int16 current = has_monster_target(m) ? m->target : int16(NONE);
    const monster_view current_view = view_of(current);
    // A class-1 monster whose last attempt found no attack weighs candidates as if it
    // had no target (unless the target was given by an order).
    int16 scored_current = current;
    if (me.definition->monster_class == 1 && !(m->flags & _monster_engaged) &&
        (m->order_flags & _order_action_flag_20))
        scored_current = NONE;

    int32 n;
    bool lean = true;
    const object_data *centre = me.body;
    int16 excluded = NONE;
    switch (mode) {
    case _search_around_target:
        if (!current_view.m)
            return NONE;
        // Here the window and the distances are centred on the current target, so the search
        // favours monsters standing near it, and the target itself is excluded.
        n = 12;
        lean = false;
        centre = current_view.body;
        excluded = current;
        break;
    case _search_comrades_targets: n = 4; break;
    default:
        // With a target the window is a fixed 21 cells wide; without one it follows the hold range
        // in cells of 512 units, so a range of 5120 gives 11 cells.
        n = current != NONE ? 21 : (me.definition->hold_range >> 9) + 1;
        if (mode == _search_for_another)
            excluded = current;
        break;
    }
    // Panic replaces the window chosen above with a centred one round the monster itself, but an
    // exclusion set by the mode stays in force.
    if (m->order_flags & _order_panicked) {
        n = 20;
        lean = false;
        centre = me.body;
    }
    const angle a = current_view.body ? direction_between(me.body->position, current_view.body->position)
                                      : me.body->facing;
    int32 x0, y0;
    window_corner(centre->position.x >> 9, centre->position.y >> 9, n, lean, a, &x0, &y0);
    const world_point3d centre_point = centre->position;
    // What the candidates are weighed by, looked up once: the definition a candidate
    // scores for sharing, and whether this monster can be anyone's friend at all (a
    // creature or a panicked monster is no one's).
    const monster_data *scored = scored_current != NONE ? get_monster_data(scored_current) : nullptr;
    const monster_definition *scored_definition = scored ? get_monster_definition(scored->definition) : nullptr;
    const int32 scored_kind = scored_definition ? int32(scored->definition) : int32(NONE);
    const uint32 submerged = me.body->flags & _object_submerged;
    // When this is false no body counts as a friend's, so _search_comrades_targets then finds
    // nothing.
    const bool befriends = me.definition->monster_class != creature_class && !(m->order_flags & _order_panicked);
    // Squared once, so that candidates can be compared without taking a root for each.
    const int64 retaliation = int64(me.definition->retaliation_range) * me.definition->retaliation_range;

    int16 best = NONE;
    int32 best_score = 0;
    int64 best_distance = 0;
    for_each_body_in_cells(x0, y0, n, n, [&](int16, const object_data *body, const monster_data *other) {
        if ((body->flags & _object_submerged) != submerged)
            return;
        const int16 c = body->owner;
        // The definition is looked up last: most of the bodies round a unit in a melee
        // are enemies, which the team alone tells apart.
        const bool friends = befriends && !(other->order_flags & _order_panicked) &&
                             teams_are_allied(m->team, other->team) && !is_creature(other);
        int16 candidate = NONE;
        const monster_data *t = nullptr;
        if (!friends) {
            if (mode == _search_comrades_targets)
                return;
            candidate = c;
            t = other;
        } else if (has_monster_target(other) && !(other->flags & (_monster_engaged | _monster_hold_on_target)) &&
                   other->unit == m->unit) {
            candidate = other->target;
            t = get_monster_data(candidate);
        }
        // A comrade's target can be this very monster, and a monster that befriends no one meets
        // its own body here as a stranger; neither may become the choice.
        if (candidate == NONE || candidate == excluded || candidate == index)
            return;
        const object_data *t_body = get_object_data(t->body);
        if (!t_body || !get_monster_definition(t->definition))
            return;
        const int64 d2 = distance_squared(t_body->position, centre_point);
        int32 score = 0;
        if (scored_definition && int32(t->definition) == scored_kind)
            ++score;
        if (d2 < retaliation)
            ++score;
        // Being hunted by the candidate counts on its own only when no current target is weighed.
        // Otherwise it merely strengthens a candidate that already scored: with a current target,
        // a distant hunter of another definition stays at 0, and without one it gets 1.
        if (targets(t, index) && (score > 0 || scored_current == NONE))
            ++score;
        if (t->order_flags & _order_invisible_only)
            return;
        // The score outranks distance, and distance settles equal scores. On a full tie the first
        // one met stays, so the order of cells and lists is part of the result; a candidate
        // offered twice changes nothing.
        if (best == NONE || score > best_score || (score == best_score && d2 < best_distance)) {
            best = candidate;
            best_score = score;
            best_distance = d2;
        }
    });
    return best;
}

// Decides whether the candidate may replace the present target and, if so, resets the pursuit
// state for it. The result tells whether the candidate is the target on return, so it is also true
// when a refused candidate was the target already.
bool set_monster_target(int16 index, int16 candidate, uint16 mode)
{
    const monster_view me = view_of(index);
    const monster_view t = view_of(candidate);
    if (!me.m || !t.m)
        return false;
    monster_data *m = me.m;
    bool accept = false;
    bool refused = (m->order_flags & _order_confused) || monsters_are_friends(index, candidate) ||
                   ((m->flags & _monster_order_in_progress) && !(mode & _target_overrides_script));
    const bool had_target = has_monster_target(m);
    // Read now because the switch below clears the flag, and the decision to alert comrades still
    // needs the old value.
    const bool had_failed_attempt = m->order_flags & _order_action_flag_20;
    const int16 monster_class = me.definition->monster_class;
    if (!refused && !had_target) {
        accept = true;
    } else if (!refused) {
        const monster_view c = view_of(m->target);
        const bool same_definition = c.m->definition == t.m->definition;
        // After a failed attempt the usual loyalty to the target is dropped: class 1 may take any
        // candidate while not engaged, the other classes only one of the same definition in a
        // change by direction.
        if ((monster_class == 1 && had_failed_attempt && !(m->flags & _monster_engaged)) ||
            (monster_class != 1 && had_failed_attempt && (mode & _target_by_direction) && same_definition)) {
            // In the ordinary case the target is kept while retaliating, and also while engaged
            // unless the candidate shares its definition or the mode overrides. Beyond that, a
            // newcomer is considered only if it hunts this monster and the present target does
            // not.
            accept = true;
        } else if ((m->flags & _monster_retaliating) ||
                   ((m->flags & _monster_engaged) && !(mode & _target_overrides_script) && !same_definition) ||
                   !(targets(t.m, index) && !targets(c.m, index))) {
            accept = false;
        } else if (mode & _target_by_direction) {
            if (!(me.definition->flags & _definition_prefers_target_in_front)) {
                accept = true;
            } else {
                const int32 to_current =
                    angular_distance(me.body->facing, direction_between(me.body->position, c.body->position));
                const int32 to_candidate =
                    angular_distance(me.body->facing, direction_between(me.body->position, t.body->position));
                // The margin keeps two equally placed targets from alternating: with the current
                // one 500 units off the facing, a candidate at 499 is refused and one at 498
                // accepted.
                accept = to_current > to_candidate + 1;
            }
        } else {
            // A newcomer must be nearer by more than 2048 units, or four cells: against a target
            // at 6000, 3951 is accepted and 3952 is not. The sum is made in 64 bits because
            // distance2d can return INT32_MAX.
            accept = int64(distance2d(me.body->position, t.body->position)) + 2048 <
                     distance2d(me.body->position, c.body->position);
        }
    }
    if (!accept)
        return had_target && m->target == candidate;
    // Choosing the same target again must not run the reset below, which would throw away the
    // progress of the pursuit.
    if (had_target && m->target == candidate)
        return true;

    // Whether to stay away from the target instead of closing in. Classes 0 and 3 do so against
    // class 2, class 1 does not, and class 2 starts that way and afterwards carries its present
    // setting over to the new target. get_target_range_status acts on the resulting flag.
    bool keep_distance;
    switch (monster_class) {
    case 0:
    case 3: keep_distance = t.definition->monster_class == 2; break;
    case 1: keep_distance = false; break;
    case 2: keep_distance = had_target ? (m->flags & _monster_hold_on_target) != 0 : true; break;
    default: keep_distance = true; break;
    }
    me.body->flags &= ~uint32(_object_bumping);
    // These flags describe the pursuit of the old target, so they are dropped before the new
    // pursuit is marked and a replan asked for.
    m->flags &= ~uint32(_monster_no_arrival_test | _monster_target_near | _monster_attack_flag_10000 |
                        _monster_target_out_of_reach | _monster_stop_order | _monster_special_order |
                        _monster_special_under_way | _monster_retaliating);
    m->flags |= _monster_pursuing | _monster_has_target | _monster_replan | _monster_order_cleared;
    if (keep_distance)
        m->flags |= _monster_hold_on_target;
    else
        m->flags &= ~uint32(_monster_hold_on_target);
    m->order_flags &= uint16(~(_order_action_flag_20 | _order_action_flag_8000));
    m->target = candidate;
    // Comrades are called on a first target or after a failed attempt, not on every change, and
    // not by a monster that keeps its distance.
    if ((mode & _target_alerts_comrades) && !keep_distance && (!had_target || had_failed_attempt))
        alert_comrades(index, candidate);
    return true;
}

// Offers the target to monsters of the same team and class nearby; allied teams are not called.
// The area is a square of cells with no distance test, so monsters in its corners can hear the
// alarm from beyond the radius.
void alert_comrades(int16 index, int16 target)
{
    const monster_view me = view_of(index);
    if (!me.m)
        return;
    const int32 radius = me.definition->alarm_radius;
    // The square's side is twice the radius in cells, made odd to include the middle cell: a
    // radius of 2560 gives 10 | 1 = 11 cells.
    const int32 n = (radius >> 8) | 1;
    const int32 x0 = clamp_corner((me.body->position.x - radius) >> 9, n, map_cells_wide());
    const int32 y0 = clamp_corner((me.body->position.y - radius) >> 9, n, map_cells_high());
    const int16 monster_class = me.definition->monster_class;
    const uint8 team = me.m->team;
    for_each_body_in_cells(x0, y0, n, n, [&](int16, const object_data *body, const monster_data *) {
        const int16 other = body->owner;
        const monster_view o = view_of(other);
        if (!o.m || other == index || (o.m->flags & _monster_stop_order) || o.m->team != team ||
            o.definition->monster_class != monster_class || monster_class == creature_class)
            return;
        // Mode 0 leaves out the alert bit, so the alarm does not spread from comrade to comrade.
        // Each one still applies its own rules for refusing or keeping a target.
        set_monster_target(other, target, 0);
    });
}

// Gives the point to aim at and returns false, leaving *point alone, when there is neither a
// location nor a body. A fixed location is returned as it is; height mode and lead apply to
// monsters only.
bool get_monster_target_point(int16 index, world_point3d *point, int16 height_mode, int16 lead)
{
    const monster_data *m = get_monster_data(index);
    if (!m)
        return false;
    if (m->flags & _monster_target_is_location) {
        *point = {m->target_location.x, m->target_location.y, m->target_location_z};
        return true;
    }
    const monster_data *t = get_monster_data(m->target);
    const object_data *body = t ? get_object_data(t->body) : nullptr;
    if (!body)
        return false;
    *point = body->position;
    if (height_mode == 0)
        point->z -= body->bottom;
    else if (height_mode == 1)
        point->z += (3 * (int32(body->top) - body->bottom)) / 4;
    // lead is a number of ticks, and the target is assumed to hold its present velocity for that
    // long.
    if (lead > 0) {
        point->x += int32(body->velocity[0]) * lead;
        point->y += int32(body->velocity[1]) * lead;
        point->z += int32(body->velocity[2]) * lead;
    }
    return true;
}

// Compares the distance to the target with the range of the chosen attack: negative means too
// close by that amount, positive too far by that amount. Zero asks for no move and is also the
// answer when there is no aim point or no attack. The call updates flags and may set the goal, so
// it is more than a query.
int32 get_target_range_status(int16 index)
{
    const monster_view me = view_of(index);
    if (!me.m)
        return 0;
    monster_data *m = me.m;
    world_point3d aim;
    if (!get_monster_target_point(index, &aim, 0, m->action_timer))
        return 0;
    const int32 d = distance2d(me.body->position, aim);
    if (d <= near_target_distance)
        m->flags |= _monster_target_near;
    else
        m->flags &= ~uint32(_monster_target_near);
    if (m->flags & _monster_hold_on_target) {
        // The distance to keep comes from the target's definition, not from the monster's own.
        // Without a monster as target the answer is to back off.
        const monster_view t = has_monster_target(m) ? view_of(m->target) : monster_view{};
        if (t.m && d >= t.definition->keep_away_distance) {
            m->flags &= ~uint32(_monster_target_out_of_reach);
            return 0;
        }
        return range_status_back_off;
    }
    const int16 attack = choose_monster_attack(index, 0);
    const monster_attack *a = get_monster_attack(index, attack);
    if (!a)
        return 0;
    // The limits are copied so that the adjustment for height works on this call's values and not
    // on the attack record.
    int32 minimum = a->minimum_range, maximum = a->maximum_range;
    attack_range_for_height(index, a, &aim, d, &minimum, &maximum);
    if (d < minimum)
        return d - minimum;
    // No advance is asked for if the movement during the action timer would carry the monster
    // inside the minimum. With limits 1000 and 3000, distance 3200 and speed 100, a timer of 10
    // returns 200, while a timer of 25 would end at 700 and so falls through.
    if (d >= maximum && int64(d) - int64(m->speed) * m->action_timer >= minimum)
        return d - maximum;
    // In range, its own position becomes the goal, so there is nowhere left to walk.
    m->goal = {me.body->position.x, me.body->position.y};
    return 0;
}

// Finds where the pursuer, at its own speed, can meet the target if both run straight. It solves
// |d + v * t| = s * t for the time t and moves the target's position on by that time.
bool predict_interception_point(int16 pursuer, int16 target, world_point2d *point)
{
    const monster_view p = view_of(pursuer);
    const monster_view t = view_of(target);
    if (!p.m || !t.m)
        return false;
    const int64 dx_full = int64(t.body->position.x) - p.body->position.x;
    const int64 dy_full = int64(t.body->position.y) - p.body->position.y;
    int64 vx = t.body->velocity[0], vy = t.body->velocity[1];
    // The target's velocity is considered only within 15 cells on both axes; farther off it is
    // treated as standing still.
    bool moving = std::llabs(dx_full) <= 7680 && std::llabs(dy_full) <= 7680;
    if (moving) {
        // The target runs on only over open ground: no model near it, and hardly any
        // terrain its kind cannot enter.
        const int32 cx = t.body->position.x >> 9, cy = t.body->position.y >> 9;
        int32 closed = 0;
        simulation_world_hooks &w = get_simulation_world_hooks();
        for (int32 y = cy - 2; y <= cy + 2 && moving; ++y)
            for (int32 x = cx - 2; x <= cx + 2 && moving; ++x) {
                if (w.cell_model(x, y) != NONE) {
                    moving = false;
                    break;
                }
                const uint16 cell = w.cell_flags(x, y);
                // The low byte of the cell flags names two terrain kinds, four bits each, and
                // either one being impassable closes the cell: 0x25 tests bits 2 and 5. Up to
                // three closed cells of the 25 are tolerated.
                const uint16 first = uint16(1u << ((cell >> 4) & 0xF)), second = uint16(1u << (cell & 0xF));
                if (t.m->impassable_terrain & (first | second))
                    ++closed;
            }
        moving = moving && closed < 4;
    }
    if (!moving)
        vx = vy = 0;
    if (std::llabs(dx_full) > 10239 || std::llabs(dy_full) > 10239)
        return false;
    // Offsets are divided by 8 while speeds stay per tick, so the roots come out in steps of eight
    // ticks. For a standing target 4096 units away and speed 64, dx is 512 and the root is 8, or
    // 64 ticks.
    const int64 dx = dx_full / 8, dy = dy_full / 8, s = p.m->speed;
    const int64 a = vx * vx + vy * vy - s * s, b = 2 * (vx * dx + vy * dy), c = dx * dx + dy * dy;
    const int64 discriminant = b * b - 4 * a * c;
    // When both speeds are equal, a is zero and the division below is impossible; a negative
    // discriminant means the paths do not meet. Either way there is no point to give.
    if (a == 0 || discriminant < 0)
        return false;
    const int64 root = int64(integer_square_root64(uint64(discriminant)));
    const int64 r1 = (-b - root) / (2 * a), r2 = (-b + root) / (2 * a);
    // The earliest root that is not negative wins, and a meeting less than one step of eight ticks
    // away is reported as none.
    int64 chosen = -1;
    if (r1 >= 0)
        chosen = r1;
    if (r2 >= 0 && (chosen < 0 || r2 < chosen))
        chosen = r2;
    if (chosen < 1)
        return false;
    // Looking ahead stops at 300 ticks, and the point is then held inside the map.
    const int64 ticks = min_of(chosen * 8, int64(300));
    const int64 width = int64(map_cells_wide()) * 512 - 1, height = int64(map_cells_high()) * 512 - 1;
    point->x = int32(pin(int64(t.body->position.x) + vx * ticks, int64(0), max_of(width, int64(0))));
    point->y = int32(pin(int64(t.body->position.y) + vy * ticks, int64(0), max_of(height, int64(0))));
    return true;
}

// Adds up pushes away from the threat and from the solid bodies around, then places a point eight
// cells off in the resulting direction. Pushes have a fixed strength whatever the distance, so a
// body at the window's edge counts as much as one close by.
bool find_retreat_point(int16 index, const world_point2d *threat, world_point2d *point, angle *facing)
{
    const monster_view me = view_of(index);
    if (!me.m)
        return false;
    const world_point3d here = me.body->position;
    int64 push_x = 0, push_y = 0;
    angle away = 0;
    if (threat) {
        const int64 dx = int64(here.x) - threat->x, dy = int64(here.y) - threat->y;
        const int64 length = int64(integer_square_root64(uint64(dx * dx + dy * dy)));
        if (length > 0) {
            // Scaled to a length of about 1024, the same weight as one body that is not a
            // friend's.
            push_x = dx * 1024 / length;
            push_y = dy * 1024 / length;
        }
        away = direction_of(dx, dy);
    }
    // Whether a body's monster is a friend (as monsters_are_friends has it), with this
    // monster's own part of the answer taken once.
    const bool befriends = !is_creature(me.m) && !(me.m->order_flags & _order_panicked);
    const auto is_friend = [&](const monster_data *other) {
        return befriends && !is_creature(other) && !(other->order_flags & _order_panicked) &&
               teams_are_allied(me.m->team, other->team);
    };
    const int32 n = 21;
    const int32 x0 = clamp_corner((here.x >> 9) - n / 2, n, map_cells_wide());
    const int32 y0 = clamp_corner((here.y >> 9) - n / 2, n, map_cells_high());
    for_each_body_in_cells(x0, y0, n, n, [&](int16 o, const object_data *body, const monster_data *other) {
        if (o == me.m->body || !(body->flags & _object_solid))
            return;
        const int64 dx = int64(here.x) - body->position.x, dy = int64(here.y) - body->position.y;
        const int64 length = int64(integer_square_root64(uint64(dx * dx + dy * dy)));
        // A body on the very same spot gives no direction, and its zero length must not reach the
        // division.
        if (length == 0)
            return;
        // Friends push a quarter as hard: four of them on one side balance one stranger on the
        // other.
        const int64 weight = is_friend(other) ? 256 : 1024;
        push_x += dx * weight / length;
        push_y += dy * weight / length;
    });
    // When the pushes cancel out or there are none, a fixed direction keeps the result defined and
    // equal on every machine.
    angle direction = push_x == 0 && push_y == 0 ? direction_of(1, 0) : direction_of(push_x, push_y);
    // The crowd may bend the retreat by at most about a sixth of a turn (65536 / 6) from straight
    // away from the threat, so it cannot drive the monster back toward it. A bend of 16384 is cut
    // to 10922.
    if (threat) {
        const int32 off = signed_angle_difference(away, direction);
        if (off > 10922)
            direction = angle(away + 10922);
        else if (off < -10922)
            direction = angle(away - 10922);
    }
    world_point2d p = {here.x, here.y};
    offset_world_point2d(&p, 4096, direction);
    // The limit is the near edge of the last cell, and max_of keeps it from going below zero on an
    // empty map.
    const int32 x_high = max_of((map_cells_wide() - 1) * 512, 0), y_high = max_of((map_cells_high() - 1) * 512, 0);
    point->x = pin(p.x, int32(0), x_high);
    point->y = pin(p.y, int32(0), y_high);
    *facing = direction;
    return true;
}

} // namespace vask
