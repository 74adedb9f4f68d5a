// Leaders ('lead'): one unit guides a group toward a target (a route of waypoints, a
// monster or an object), walking ahead of the nearest member at a desired distance,
// waiting and beckoning when the group falls behind or crowds it, and running back
// behind the group, calling for help, when an enemy comes near its way. The action
// keeps six integers in hidden parameters and nothing else. Called through the
// procedure table.
#include "map_actions/action_procs.h"
#include "map_actions/map_actions.h"
#include "map_actions/unit_behaviours.h"
#include "shell/world_clock.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"

namespace vask {

namespace {

// Each run gathers the script's parameters and the current positions into a fresh leader_run, and
// lead then decides on one movement or reaction. A status other than _leading ends the action,
// after any reaction tied to it. What must survive between runs goes through leader_memory: mode,
// timers, remaining calls and beckons, and the waypoint index. Targets are located anew on every
// run, so a moving monster or a carried object is followed without extra state.
constexpr int16 maximum_led_units = 400;
constexpr int16 maximum_route_points = 15;
constexpr int16 maximum_listed_reactions = 5;

// Only _leading keeps the action alive. Bad parameters and a dead group end it without a reaction,
// while the other endings each activate their own list.
enum leader_status : int16 {
    _leading = -1,
    _leader_parameter_error = 0,
    _led_group_dead = 1,
    _leader_dead = 2,
    _leader_target_gone = 3,
    _leader_arrived = 4,
};

enum leader_mode : int32 {
    _leader_waiting = 0,
    _leader_leading = 1,
};

// The initial values serve as defaults for optional parameters. In the delay pairs the first
// number is fixed and the second bounds a random addition; -1 for calls or beckons means no limit.
// The extra slot in points lets an overlong route be noticed.
struct leader_run {
    int16 action;
    int16 status = _leading;
    int16 group[maximum_led_units];
    int16 group_count = 0;
    int16 leader = NONE;
    int32 minimum, desired, maximum;
    int32 arrival_radius = 1024, danger_radius = 3072, flee_distance = 1024;
    int32 call_delay[2] = {120, 0}, beckon_delay[2] = {120, 0};
    int32 calls = -1, beckons = -1;
    world_point2d centre = {0, 0};
    world_point2d nearest_member = {0, 0};
    world_point2d points[maximum_route_points + 1];
    int16 point_count = 0;
};

// The hidden integers, read at the start and written at the end of a run that reaches the logic.
struct leader_memory {
    int32 mode, next_call, calls_left, next_beckon, beckons_left, waypoint;
};


// The optional pair of a parameter of exactly two elements.
void read_pair(int16 action, const char (&name)[5], int32 *pair)
{
    // Unless there are exactly two elements, the caller's default pair stays untouched rather than
    // half replaced.
    map_action_parameter_ref ref;
    if (find_action_parameter(&ref, action, 0, four_cc(name), _parameter_integer) && ref.count == 2) {
        read_action_parameter_long(action, four_cc(name), _parameter_integer, &pair[0], 0);
        read_action_parameter_long(action, four_cc(name), _parameter_integer, &pair[1], 1);
    }
}

void activate_reactions(int16 action, const char (&name)[5])
{
    int16 identifiers[maximum_listed_reactions];
    const int16 n =
        read_action_parameter_list(action, four_cc(name), _parameter_action_identifier, identifiers, maximum_listed_reactions);
    apply_to_action_list(activate_map_action, identifiers, n);
}

int32 next_time(const int32 *delay)
{
    // With delays of 120 and 60 and a draw of 32768, the addition is 60 * 32768 / 65536 = 30, so
    // the next time is 150 ticks of game time ahead. The product is widened to 64 bits before the
    // shift.
    const int32 extra = delay[1] > 0 ? int32((int64(delay[1]) * game_random()) >> 16) : 0;
    return wrap_add(wrap_add(get_game_data()->game_time, delay[0]), extra);
}

// The point at `distance` from `from` toward `to` (`to` itself when the two coincide).
world_point2d toward(const world_point2d &from, const world_point2d &to, int32 distance)
{
    // The distance may overshoot or be negative. From (0, 0) toward (300, 400) the length is 500,
    // so 1000 gives (600, 800) and -1000 gives (-600, -800), directly away, which is how the
    // leader flees. Squares and products are 64-bit because they outgrow 32 bits at ordinary map
    // distances.
    const int64 dx = int64(to.x) - from.x, dy = int64(to.y) - from.y;
    const int64 length = int64(integer_square_root64(uint64(dx * dx + dy * dy)));
    if (length == 0)
        return to;
    return {int32(from.x + dx * distance / length), int32(from.y + dy * distance / length)};
}

// The target object's point: its own while it lies about, its carrier's once picked
// up (the end when a friend of the leader carries it).
void read_object_target(leader_run &run)
{
    int16 identifier;
    if (!read_action_parameter_short(run.action, four_cc("obje"), _parameter_object_identifier, &identifier)) {
        run.status = _leader_parameter_error;
        return;
    }
    const data_array *objects = get_object_array();
    int16 object = NONE;
    for (int16 i = 0; i < objects->high_water && object == NONE; ++i)
        if (const object_data *o = get_object_data(i); o && o->identifier == uint16(identifier))
            object = i;
    const object_data *o = get_object_data(object);
    // A visible object is its own target. A hidden one is taken to be carried, and the monsters
    // are searched for its carrier.
    if (o && !(o->flags & _object_hidden)) {
        run.points[run.point_count++] = {o->position.x, o->position.y};
        return;
    }
    const data_array *monsters = get_monster_array();
    for (int16 i = 0; o && i < monsters->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        if (!m || (m->flags & _monster_out_of_play) || m->carried_object != object)
            continue;
        // The carrier's position is recorded whatever its team, but if it shares the leader's team
        // the status already ends the run as an arrival, before lead is called.
        run.points[run.point_count++] = unit_position(i);
        if (m->team == get_monster_data(run.leader)->team)
            run.status = _leader_arrived;
        return;
    }
    // Reached when no object has the identifier, or when it is hidden and no unit in play carries
    // it.
    run.status = _leader_target_gone;
}

// The checks run in a set order: an empty group ends the action first, then missing or unordered
// distances, then a dead leader. Later steps rely on this, since the centre divides by the group
// count and the distances need a living leader.
void read_parameters(leader_run &run)
{
    const int16 action = run.action;
    static int16 identifiers[maximum_led_units];
    const int16 listed =
        read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier, identifiers, maximum_led_units);
    run.group_count = monster_identifiers_to_indices(identifiers, run.group, listed);
    if (run.group_count == 0) {
        run.status = _led_group_dead;
        return;
    }
    int16 leader_identifier;
    int32 kind;
    if (!read_action_parameter_short(action, four_cc("lead"), _parameter_monster_identifier, &leader_identifier) ||
        !read_action_parameter_long(action, four_cc("mira"), _parameter_world_distance, &run.minimum) ||
        !read_action_parameter_long(action, four_cc("dera"), _parameter_world_distance, &run.desired) ||
        !read_action_parameter_long(action, four_cc("mara"), _parameter_world_distance, &run.maximum) ||
        !read_action_parameter_long(action, four_cc("type"), _parameter_integer, &kind) ||
        !(run.minimum <= run.desired && run.desired <= run.maximum)) {
        run.status = _leader_parameter_error;
        return;
    }
    if (monster_identifiers_to_indices(&leader_identifier, &run.leader, 1) != 1) {
        run.status = _leader_dead;
        return;
    }
    const world_point2d l = unit_position(run.leader);
    int64 sx = 0, sy = 0;
    int32 nearest = 0;
    // One pass yields both the group's centre, used for fleeing, and the member nearest the
    // leader, used for pacing.
    for (int16 i = 0; i < run.group_count; ++i) {
        const world_point2d p = unit_position(run.group[i]);
        sx += p.x / run.group_count;
        sy += p.y / run.group_count;
        const int32 d = world_distance2d(&p, &l);
        if (i == 0 || d < nearest) {
            nearest = d;
            run.nearest_member = p;
        }
    }
    run.centre = {int32(sx), int32(sy)};
    // These reads are optional, and the values set up in leader_run stand where a parameter is
    // absent.
    read_action_parameter_long(action, four_cc("rata"), _parameter_world_distance, &run.arrival_radius);
    read_action_parameter_long(action, four_cc("mrbf"), _parameter_world_distance, &run.danger_radius);
    read_action_parameter_long(action, four_cc("flra"), _parameter_world_distance, &run.flee_distance);
    read_pair(action, "deby", run.call_delay);
    read_pair(action, "debe", run.beckon_delay);
    read_action_parameter_long(action, four_cc("yect"), _parameter_integer, &run.calls);
    read_action_parameter_long(action, four_cc("bect"), _parameter_integer, &run.beckons);
    switch (kind) {
    case 0:
        // Up to 16 points are requested though only 15 are allowed, so a count of 16 reveals a
        // route that is too long and is rejected instead of silently cut.
        run.point_count = read_action_parameter_list(action, four_cc("wayp"), _parameter_world_point2d, run.points,
                                                     maximum_route_points + 1);
        if (run.point_count == 0 || run.point_count > maximum_route_points)
            run.status = _leader_parameter_error;
        break;
    case 1: {
        int16 target_identifier, target;
        if (!read_action_parameter_short(action, four_cc("mons"), _parameter_monster_identifier, &target_identifier))
            run.status = _leader_parameter_error;
        else if (monster_identifiers_to_indices(&target_identifier, &target, 1) != 1)
            run.status = _leader_target_gone;
        else
            run.points[run.point_count++] = unit_position(target);
        break;
    }
    case 2: read_object_target(run); break;
    // A kind with no target is an error in the script, not an arrival.
    default: run.status = _leader_parameter_error; break;
    }
}

// The nearest unit in play of another team to the point, NONE when there is none;
// units of no team are nobody's enemy.
int16 nearest_enemy(uint8 team, const world_point2d &d)
{
    const data_array *monsters = get_monster_array();
    int16 nearest = NONE;
    int32 best = 0;
    for (int16 i = 0; i < monsters->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        // Alliances are not consulted here: any other team counts as an enemy.
        if (!m || (m->flags & _monster_out_of_play) || m->team == uint8(NONE) || m->team == team)
            continue;
        const world_point2d p = unit_position(i);
        const int32 distance = world_distance2d(&p, &d);
        if (nearest == NONE || distance < best) {
            nearest = i;
            best = distance;
        }
    }
    return nearest;
}

void lead(leader_run &run, leader_memory &memory)
{
    // Past the last point (a leader that arrived and was started again) it has arrived.
    if (memory.waypoint >= run.point_count) {
        run.status = _leader_arrived;
        return;
    }
    const world_point2d l = unit_position(run.leader);
    const world_point2d p = run.points[memory.waypoint];
    // Reaching a waypoint only advances the index; the order toward the next one comes with the
    // next run. The last waypoint ends the action at once.
    if (world_distance2d(&l, &p) < run.arrival_radius) {
        if (++memory.waypoint >= run.point_count)
            run.status = _leader_arrived;
        return;
    }
    const map_action *self = get_map_action(run.action);
    // Once the action is marked as succeeded the leader waits; otherwise it resumes the remembered
    // mode. The gap test below can still override either.
    int32 mode = self && (self->flags & _map_action_succeeded) ? int32(_leader_waiting) : memory.mode;
    const int32 gap = world_distance2d(&run.nearest_member, &l);
    // A gap that is too small or too large puts the leader back in motion. The route then skips
    // ahead to the remaining waypoint nearest the group, but never back to an earlier one.
    if (gap < run.minimum || gap > run.maximum) {
        mode = _leader_leading;
        int32 best = 0;
        for (int32 k = memory.waypoint; k < run.point_count; ++k) {
            const int32 d = world_distance2d(&run.points[k], &run.nearest_member);
            // The equality holds only on the first pass, where it seeds best. Afterwards
            // memory.waypoint is always some earlier k, even though the loop changes it.
            if (k == memory.waypoint || d < best) {
                best = d;
                memory.waypoint = k;
            }
        }
    }
    const bool changed = mode != memory.mode;
    memory.mode = mode;
    // The spot is measured from the nearest member, not from the leader, so the same formula also
    // brings back a leader who ran too far. With the member at (0, 0), the waypoint at (10000, 0)
    // and 3000 desired, a leader at 6000 returns to (3000, 0).
    const world_point2d destination = mode == _leader_waiting ? l : toward(run.nearest_member, p, run.desired);
    const int16 issuer = get_map_action_identifier(run.action);
    const int16 enemy = nearest_enemy(get_monster_data(run.leader)->team, destination);
    const world_point2d e = unit_position(enemy);
    const int32 game_time = get_game_data()->game_time;
    // Danger is judged around the destination, not around the leader's present position, so an
    // enemy waiting on the way ahead turns him back before he gets there.
    if (enemy == NONE || world_distance2d(&e, &destination) >= run.danger_radius) {
        // A change of mode refills both allowances, so the limits apply to one stretch of waiting
        // or leading, not to the whole action.
        if (changed) {
            memory.calls_left = run.calls;
            memory.beckons_left = run.beckons;
        }
        if (mode == _leader_waiting) {
            // A beckon needs its time to have passed and some allowance left. An allowance of -1
            // is never counted down and so never runs out.
            if (memory.next_beckon < game_time && (memory.beckons_left == -1 || memory.beckons_left > 0)) {
                activate_reactions(run.action, "beck");
                memory.next_beckon = next_time(run.beckon_delay);
                if (memory.beckons_left > 0)
                    --memory.beckons_left;
            }
        } else {
            order_movement(issuer, &run.leader, 1, destination, 0, 0);
        }
        return;
    }
    // Danger: the leader runs back beyond the group, away from the enemy, and calls.
    order_movement(issuer, &run.leader, 1, toward(run.centre, e, -run.flee_distance), 0, 0);
    // Calls have their own timer and allowance, so the leader keeps running on every run of danger
    // but calls only at intervals.
    if (memory.next_call < game_time && (memory.calls_left == -1 || memory.calls_left > 0)) {
        activate_reactions(run.action, "flee");
        memory.next_call = next_time(run.call_delay);
        if (memory.calls_left > 0)
            --memory.calls_left;
    }
}

} // namespace

int16 leader_action_proc(int16 action)
{
    static leader_run run;
    // The static record still holds the previous call's data, possibly another action's, so it is
    // reset before anything is read.
    run = leader_run{};
    run.action = action;
    read_parameters(run);
    if (run.status == _leading) {
        leader_memory memory;
        // Only waiting and leading have a destination: any other mode (of the low 16 bits) leads.
        memory.mode = int16(hidden_integer(action, "#stt", _leader_leading)) == _leader_waiting ? _leader_waiting
                                                                                              : _leader_leading;
        memory.next_call = hidden_integer(action, "#tye", 0);
        // On the first run the hidden allowance is absent and starts at the script's own limit,
        // which is why the parameters must be read beforehand.
        memory.calls_left = hidden_integer(action, "#yel", run.calls);
        memory.next_beckon = hidden_integer(action, "#tbe", 0);
        memory.beckons_left = hidden_integer(action, "#bec", run.beckons);
        // The index is clamped at zero because it addresses the points directly; lead checks the
        // upper end itself.
        memory.waypoint = max_of<int32>(hidden_integer(action, "#way", 0), 0);
        lead(run, memory);
        // The memory is written back even when lead ended in arrival. The waypoint past the end is
        // kept, so starting the action again reports arrival at once.
        set_hidden_integer(action, "#stt", memory.mode);
        set_hidden_integer(action, "#tye", memory.next_call);
        set_hidden_integer(action, "#yel", memory.calls_left);
        set_hidden_integer(action, "#tbe", memory.next_beckon);
        set_hidden_integer(action, "#bec", memory.beckons_left);
        set_hidden_integer(action, "#way", memory.waypoint);
    }
    switch (run.status) {
    case _leading: return 0;
    case _leader_dead: activate_reactions(action, "died"); break;
    case _leader_target_gone: activate_reactions(action, "gone"); break;
    case _leader_arrived: activate_reactions(action, "succ"); break;
    default: break;
    }
    return _action_finished;
}

} // namespace vask
