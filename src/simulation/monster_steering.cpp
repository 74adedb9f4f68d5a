// Local steering: one shared table of the obstacles ahead of the monster being steered,
// rebuilt for each; the goal pulled back from standing obstacles and led round blocking
// ones by tangent points. Main thread only; nothing here draws a random number.
#include "simulation/monster_steering.h"

#include "simulation/monster_definitions.h"
#include "simulation/monster_movement.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/path.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"

#include <cstdlib>

namespace vask {

namespace {

constexpr int16 steering_window = 16;
constexpr int16 creature_class = 5;
constexpr int32 farthest_goal = 8192;
constexpr int32 maximum_traces = 20;

enum : uint16 {
    _obstacle_close_friend = 0x1,
    _obstacle_moving = 0x2,
};

struct steering_obstacle {
    uint16 flags;
    world_point2d position;
    int16 radius;
    int16 object;
};

struct steering_state {
    steering_obstacle obstacles[maximum_steering_obstacles];
    int16 count;
    world_point2d origin;
    int16 own_radius;
    int16 own_spacing;
    int16 monster;
    world_point2d candidates[2];
    int32 calls;
    int32 widest;   // the widest clearance of the table when the steer began
    // Each obstacle's clearance, and the box round it that far out, made when the steer
    // begins (and again for an obstacle whose size is dropped): the search for the
    // obstacle that blocks a line first passes over those whose box the line's box
    // misses.
    int32 clearances[maximum_steering_obstacles];
    int64 box_low_x[maximum_steering_obstacles], box_high_x[maximum_steering_obstacles];
    int64 box_low_y[maximum_steering_obstacles], box_high_y[maximum_steering_obstacles];
};

steering_state state;

int32 distance(const world_point2d &a, const world_point2d &b) { return world_distance2d(&a, &b); }

angle direction_to(const world_point2d &from, const world_point2d &to)
{
    return direction_angle2d(pin(to.x - from.x, -131071, 131071), pin(to.y - from.y, -131071, 131071));
}

int32 clearance(const steering_obstacle &o)
{
    return ((o.flags & _obstacle_close_friend) ? state.own_spacing : state.own_radius) + int32(o.radius);
}

void make_obstacle_box(int16 i)
{
    const steering_obstacle &o = state.obstacles[i];
    const int32 big_r = clearance(o);
    const int64 reach = int64(big_r) + 85;
    state.clearances[i] = big_r;
    state.box_low_x[i] = o.position.x - reach;
    state.box_high_x[i] = o.position.x + reach;
    state.box_low_y[i] = o.position.y - reach;
    state.box_high_y[i] = o.position.y + reach;
}

bool ignored_monster(const monster_data *m, const monster_data *other, const object_data *own_body,
                     const object_data *their_body, bool friend_)
{
    if (other->action == _action_moving && friend_) {
        if (their_body->flags & _object_bumping)
            return true;
        if (angular_distance(their_body->facing, own_body->facing) < 16384) {
            const world_point2d a = {own_body->position.x, own_body->position.y};
            const world_point2d b = {their_body->position.x, their_body->position.y};
            return !(other->speed < m->speed && distance(a, b) < 1025);
        }
        return false;
    }
    if ((their_body->flags & _object_bumping) || (other->order_flags & 0x10) ||
        (other->action == _action_idle && (other->flags & _monster_replan)))
        return true;
    const monster_data *target = (m->flags & _monster_has_target) ? get_monster_data(m->target) : nullptr;
    return friend_ && target && target->definition == other->definition;
}

// Finds the obstacle that blocks the line from the body to the point, with its tangents.
int16 find_blocking_obstacle(const world_point2d &point, world_point2d *left, world_point2d *right)
{
    const world_point2d &body = state.origin;
    int16 best = NONE;
    int32 best_angle = -1, best_distance = 0;
    const int32 d = distance(body, point);
    // Each obstacle's line runs from the body toward the point, longer by the
    // obstacle's clearance; its nearest point to the obstacle lies within the box of the
    // longest such line, so an obstacle its clearance away from that box is passed
    // over without the arithmetic of the line. The widest clearance is taken once a
    // steer: a clearance that shrinks after it only leaves the box larger than it need be.
    world_point2d farthest = body;
    if (d > 0) {
        const int64 longest = int64(d) + state.widest + 85;
        farthest = {body.x + int32(int64(point.x - body.x) * longest / d),
                    body.y + int32(int64(point.y - body.y) * longest / d)};
    }
    const int64 low_x = min_of(body.x, farthest.x), high_x = max_of(body.x, farthest.x);
    const int64 low_y = min_of(body.y, farthest.y), high_y = max_of(body.y, farthest.y);
    int16 near[maximum_steering_obstacles];
    int16 near_count = 0;
    for (int16 i = 0; i < state.count; ++i) {
        near[near_count] = i;
        near_count = int16(near_count + !(state.box_high_x[i] <= low_x || state.box_low_x[i] >= high_x ||
                                          state.box_high_y[i] <= low_y || state.box_low_y[i] >= high_y));
    }
    bool end_made = false;
    int32 end_clearance = 0;
    world_point2d end = body;
    for (int16 k = 0; k < near_count; ++k) {
        const int16 i = near[k];
        const steering_obstacle &o = state.obstacles[i];
        const int32 big_r = state.clearances[i];
        // Most obstacles share a few clearances: the line's end is made once for each run.
        if (!end_made || big_r != end_clearance) {
            end_made = true;
            end_clearance = big_r;
            const int32 length = d + big_r + 85;
            if (d > 0)
                end = {body.x + int32(int64(point.x - body.x) * length / d),
                       body.y + int32(int64(point.y - body.y) * length / d)};
            else
                end = body;
        }
        world_point2d nearest;
        closest_point_on_segment2d(&o.position, &body, &end, &nearest);
        if (distance(nearest, o.position) >= big_r + 85)
            continue;
        const int32 dd = distance(body, o.position);
        int32 a;
        bool inside = false;
        if (dd < big_r + 95)
            a = 16384, inside = true;
        else if (dd < big_r + 255)
            a = arcsine(int32(int64(big_r + 95) * 16384 / dd));
        else
            a = arcsine(int32(int64(big_r + 255) * 16384 / dd));
        if (a > best_angle)
            best = i, best_angle = a, best_distance = dd;
        if (inside)
            break;
    }
    if (best == NONE)
        return NONE;
    steering_obstacle &o = state.obstacles[best];
    const int32 r = (o.flags & _obstacle_close_friend) ? state.own_spacing : state.own_radius;
    const int32 big_r = int32(o.radius) + r;
    int32 l = r;
    if (best_distance > big_r + 85) {
        const int32 t = best_distance < big_r + 255 ? big_r + 85 : big_r + 255;
        l = integer_square_root(uint32(int64(best_distance) * best_distance - int64(t) * t));
    }
    l += 256;
    const angle toward = direction_to(body, o.position);
    const angle la = angle(toward + best_angle), ra = angle(toward - best_angle);
    *left = {body.x + ((l * angle_cosine(la)) >> 14), body.y + ((l * angle_sine(la)) >> 14)};
    *right = {body.x + ((l * angle_cosine(ra)) >> 14), body.y + ((l * angle_sine(ra)) >> 14)};
    // The body is inside its clearance: its size is ignored from now on.
    if (best_angle == 16384) {
        o.radius = 0;
        make_obstacle_box(best);
    }
    return best;
}

bool trace_around_obstacles(world_point2d *point, int16 side)
{
    if (state.calls++ > maximum_traces)
        return false;
    world_point2d left, right;
    if (find_blocking_obstacle(*point, &left, &right) == NONE) {
        state.candidates[side] = *point;
        return false;
    }
    const int64 c = int64(left.x - state.origin.x) * (point->y - state.origin.y) -
                    int64(left.y - state.origin.y) * (point->x - state.origin.x);
    *point = (side == 0) == (c <= 0) ? left : right;
    return true;
}

bool candidate_usable(const world_point2d &p, uint16 impassable)
{
    const int32 x = p.x >> 9, y = p.y >> 9;
    return !((impassable >> cell_first_terrain(x, y)) & 1) && !((impassable >> cell_second_terrain(x, y)) & 1);
}

} // namespace

int16 steering_obstacle_count() { return state.count; }

int16 steering_obstacle_object(int16 n) { return n >= 0 && n < state.count ? state.obstacles[n].object : int16(NONE); }

void gather_steering_obstacles(int16 index)
{
    state.count = 0;
    state.monster = index;
    const monster_data *m = get_monster_data(index);
    const object_data *body = m ? get_object_data(m->body) : nullptr;
    const monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
    if (!body || !d)
        return;
    const bool befriends = d->monster_class != creature_class && !(m->order_flags & _order_panicked);
    state.origin = {body->position.x, body->position.y};
    state.own_radius = body->radius;
    state.own_spacing = d->friendly_spacing;
    const uint32 a = uint16(body->facing + 8192);
    const int32 q = (a >> 14) & 3, v = int32((a * 2) & 32766) + 16384;
    static const int32 fixed[4] = {16384, 0, 49152, 0};
    int32 ox = 0, oy = 0;
    switch (q) {
    case 0: ox = fixed[0], oy = 65536 - v; break;
    case 1: ox = v, oy = 16384; break;
    case 2: ox = fixed[2], oy = v; break;
    default: ox = 65536 - v, oy = 49152; break;
    }
    const int32 width = get_simulation_world_hooks().map_width(), height = get_simulation_world_hooks().map_height();
    const int32 x0 = pin((body->position.x >> 9) - ox / 4096, int32(0), max_of(width - steering_window, int32(0)));
    const int32 y0 = pin((body->position.y >> 9) - oy / 4096, int32(0), max_of(height - steering_window, int32(0)));
    // Only solid objects are kept, so a cell's list is walked only as far as its last
    // solid object (the cell counts them) and a cell of none is passed over: a melee's
    // bodies, dropped missiles and walking units (not solid) are never read. The walk
    // ends at the last obstacle the table holds.
    for (int32 y = y0; y < y0 + steering_window; ++y)
        for (int32 x = x0; x < x0 + steering_window; ++x) {
            int16 o = get_cell_first_object(x, y);
            if (o == NONE)
                continue;
            int32 solid_left = cell_solid_object_count(x, y);
            for (int32 guard = 0; o != NONE && solid_left > 0 && guard < maximum_objects; ++guard) {
                const object_data *other = get_object_data(o);
                if (!other)
                    break;
                const int16 next = other->next_in_cell;
                if (other->flags & _object_solid)
                    --solid_left;
                // A bumping unit is never an obstacle (ignored_monster says so of friend and
                // foe alike): it is passed over without reading its monster.
                if ((other->flags & (_object_solid | _object_hidden)) != _object_solid || o == m->body ||
                    (other->kind == _object_is_monster_body && (other->flags & _object_bumping))) {
                    o = next;
                    continue;
                }
                steering_obstacle entry = {0, {other->position.x, other->position.y}, other->radius, o};
                bool keep = true;
                if (other->kind == _object_is_monster_body) {
                    const monster_data *them = get_monster_data(other->owner);
                    const monster_definition *td = them ? get_monster_definition(them->definition) : nullptr;
                    // Friends as monsters_are_friends has them, from what is at hand.
                    const bool friends = befriends && td && td->monster_class != creature_class &&
                                         !(them->order_flags & _order_panicked) && teams_are_allied(m->team, them->team);
                    if (!them || !td || ((d->layer > 0) != (td->layer > 0))) {
                        keep = false;
                    } else if (ignored_monster(m, them, body, other, friends)) {
                        keep = false;
                    } else {
                        if (friends && friends_use_friendly_spacing(m, them, other->owner)) {
                            entry.radius = td->friendly_spacing;
                            entry.flags |= _obstacle_close_friend;
                        }
                        if (them->action == _action_moving || them->action == _action_turning ||
                            (them->flags & _monster_replan) || (other->flags & _object_bumping))
                            entry.flags |= _obstacle_moving;
                    }
                } else if ((m->flags & _monster_walking_to_pick_up) && o == m->pick_up_object &&
                           other->identifier == uint16(m->pick_up_identifier)) {
                    keep = false;
                }
                if (keep) {
                    state.obstacles[state.count++] = entry;
                    if (state.count == maximum_steering_obstacles)
                        return;
                }
                o = next;
            }
        }
}

void pull_goal_back_from_obstacles(const world_point2d *body, world_point2d *goal)
{
    const monster_data *m = get_monster_data(state.monster);
    if (!m || (m->flags & _monster_has_target))
        return;
    const world_point2d offset = {goal->x - body->x, goal->y - body->y};
    for (int32 i = 0; i < 10; ++i) {
        bool near = false;
        for (int16 k = 0; k < state.count && !near; ++k) {
            const steering_obstacle &o = state.obstacles[k];
            near = !(o.flags & _obstacle_moving) && distance(*goal, o.position) < clearance(o) + 95;
        }
        if (!near)
            break;
        *goal = {body->x + offset.x * (9 - i) / 10, body->y + offset.y * (9 - i) / 10};
    }
}

int32 steer_around_obstacles(const world_point2d *body, world_point2d *goal)
{
    monster_data *m = get_monster_data(state.monster);
    const monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
    const int32 far = distance(*body, *goal);
    if (far > farthest_goal) {
        *goal = {body->x + int32(int64(goal->x - body->x) * farthest_goal / far),
                 body->y + int32(int64(goal->y - body->y) * farthest_goal / far)};
    }
    state.origin = *body;
    state.candidates[0] = state.candidates[1] = {-1, -1};
    if (state.count == 0)
        return 0;
    world_point2d point = *goal;
    state.calls = 0;
    state.widest = 0;
    for (int16 i = 0; i < state.count; ++i) {
        make_obstacle_box(i);
        state.widest = max_of(state.widest, state.clearances[i]);
    }
    // Each side follows tangent after tangent until its line is clear (or the calls run out).
    bool blocked = false;
    while (trace_around_obstacles(&point, 0))
        blocked = true;
    int32 result = 0;
    if (blocked) {
        state.calls = 0;
        point = *goal;
        while (trace_around_obstacles(&point, 1))
            result = 1;
    }
    const world_point2d unset = {-1, -1};
    auto is_unset = [&](const world_point2d &p) { return p.x == unset.x && p.y == unset.y; };
    if (is_unset(state.candidates[0]) || is_unset(state.candidates[1]))
        return 1;
    const int32 limit_x = int32(get_simulation_world_hooks().map_width()) * 512 - 1;
    const int32 limit_y = int32(get_simulation_world_hooks().map_height()) * 512 - 1;
    bool usable[2];
    const uint16 impassable = m ? m->impassable_terrain : uint16(d ? d->impassable_terrain : 0);
    for (int k = 0; k < 2; ++k) {
        world_point2d &c = state.candidates[k];
        c = {pin(c.x, int32(0), max_of(limit_x, int32(0))), pin(c.y, int32(0), max_of(limit_y, int32(0)))};
        usable[k] = candidate_usable(c, impassable);
    }
    int k = 0;
    if (!usable[0] && !usable[1]) {
        if (m)
            m->flags |= _monster_no_arrival_test;
        return 1;
    } else if (usable[0] && usable[1]) {
        const angle g = direction_to(*body, *goal);
        k = angular_distance(direction_to(*body, state.candidates[0]), g) <
                    angular_distance(direction_to(*body, state.candidates[1]), g)
                ? 0
                : 1;
    } else {
        k = usable[0] ? 0 : 1;
    }
    *goal = state.candidates[k];
    if (m) {
        if (result == 0) {
            m->flags &= ~uint32(_monster_no_arrival_test);
            m->path_value = NONE;
        } else {
            m->flags |= _monster_no_arrival_test;
        }
    }
    return result;
}

void steer_monster(int16 index)
{
    monster_data *m = get_monster_data(index);
    const object_data *body = m ? get_object_data(m->body) : nullptr;
    if (!body)
        return;
    const world_point2d here = {body->position.x, body->position.y};
    const path_data *path = get_path_data(m->path);
    if (!path) {
        m->goal = here;
        return;
    }
    world_point2d goal = path->waypoint;
    gather_steering_obstacles(index);
    pull_goal_back_from_obstacles(&here, &goal);
    const int32 near = (m->flags & _monster_has_target) ? 511 : 127;
    if (std::abs(goal.x - here.x) <= near && std::abs(goal.y - here.y) <= near) {
        m->flags &= ~uint32(_monster_no_arrival_test);
        m->goal = goal;
        return;
    }
    steer_around_obstacles(&here, &goal);
    m->goal = goal;
}

} // namespace vask
