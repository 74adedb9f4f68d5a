// Pursuit of an invisible unit ('invi'): pursuers patrol their waypoints while the
// quarry moves about unseen; one that notices the movement stops to sniff (or to
// watch the water), grows more alert, yells, attacks the quarry or bombards the
// ground where it was, and calms down again on patrol. The pursuit ends when the
// quarry is seen, dies, or no pursuer is left. Called through the procedure table.
#include "map_actions/pursue_proc.h"

#include "map_actions/action_procs.h"
#include "map_actions/map_actions.h"
#include "map_actions/unit_behaviours.h"
#include "simulation/general_orders.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"

#include <cstring>

namespace vask {

// Runs one pursuit per action, with its memory in a pursue_globals record kept in "#glo" between
// runs. Each run loads the record, or builds it from the parameters when it is missing or out of
// range, and compares the quarry's position with the last one. Pursuers that are gone are dropped,
// and walking ones that notice a movement stop and turn to it. After the checks that end the
// pursuit, step_pursuer counts down the timers and set_pursuer_state gives the order for a new
// state. The record is stored last, so changes to it must come before that.
const byte_swap_code pursue_globals_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_2byte, _bs_2byte, _bs_2byte, 2, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_2byte, _bs_2byte, _bs_2byte, 2, _bs_4byte, _bs_2byte,
    _bs_begin_group, maximum_pursuers, _bs_2byte, _bs_2byte, _bs_2byte, 2, _bs_2byte, _bs_end_group,
    _bs_2byte,
    _bs_begin_group, maximum_pursuit_waypoints, _bs_4byte, _bs_4byte, _bs_end_group,
    _bs_4byte,
    _bs_end_group, 0};

namespace {

constexpr int32 default_media_range = 4096;
constexpr int32 default_land_range = 2048;
constexpr int16 default_alertness_gain = 21;
constexpr int16 default_alertness_loss = 10;
constexpr int32 default_scatter = 1536;
constexpr int16 largest_alertness = 32767;
// The timer is a signed byte: a longer walk is cut to this many runs.
constexpr int32 longest_timer = 127;
constexpr int16 timer_without_waypoints = 2;
// Object flags of a body in a medium (water).
constexpr uint32 in_media_flags = 0xE0;

// A random remainder of n (none drawn when there is nothing to choose from).
int32 random_remainder(int32 n) { return n > 0 ? int32(game_random() % uint32(n)) : 0; }
int16 random_byte() { return int16(game_random() & 0xFF); }
int16 raised(int16 alertness, int16 gain) { return int16(min_of<int32>(int32(alertness) + gain, largest_alertness)); }

struct pursuit_run {
    int16 action;
    int16 issuer;
    pursue_globals *g;
};

// The counts bound loops and array moves, and the monster numbers serve as indices, so a stored
// record is used only when all of them are in range. Otherwise pursue_action_proc builds a new
// one.
bool valid_record(const pursue_globals &g)
{
    if (g.pursuer_count < 0 || g.pursuer_count > maximum_pursuers || g.waypoint_count < 0 ||
        g.waypoint_count > maximum_pursuit_waypoints || g.quarry_monster < 0 || g.quarry_monster >= maximum_monsters)
        return false;
    for (int16 i = 0; i < g.pursuer_count; ++i)
        if (g.pursuers[i].monster < 0 || g.pursuers[i].monster >= maximum_monsters)
            return false;
    return true;
}

// The record from the parameters; false (nothing built) without a living quarry or
// with more than 16 patrol points.
bool build_record(int16 action, pursue_globals *g)
{
    // Clearing also sets what is not assigned below: pursuers start with alertness 0, and
    // last_position is (0, 0), so a quarry standing elsewhere normally counts as moved on the
    // first run.
    std::memset(g, 0, sizeof *g);
    g->action = action;
    g->media_range = default_media_range;
    g->land_range = default_land_range;
    g->alertness_gain = default_alertness_gain;
    g->alertness_loss = default_alertness_loss;
    g->ground_scatter = default_scatter;
    int16 quarry_identifier, quarry;
    if (read_action_parameter_list(action, four_cc("invi"), _parameter_monster_identifier, &quarry_identifier, 1) != 1 ||
        monster_identifiers_to_indices(&quarry_identifier, &quarry, 1) != 1 || !get_monster_data(quarry))
        return false;
    g->quarry_monster = quarry;
    g->quarry_identifier = int16(get_monster_data(quarry)->identifier);
    int16 identifiers[maximum_pursuers], indices[maximum_pursuers];
    const int16 listed =
        read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier, identifiers, maximum_pursuers);
    const int16 n = monster_identifiers_to_indices(identifiers, indices, listed);
    // Random timers of 0 to 11 spread the first legs over several runs. No order is given here;
    // step_pursuer gives the first one when the timer falls below 0.
    for (int16 i = 0; i < n; ++i)
        g->pursuers[i] = {indices[i], int16(get_monster_data(indices[i])->identifier), _pursuer_moving,
                          int8(random_remainder(12)), 0, g->initial_alertness};
    g->pursuer_count = n;
    world_point2d points[maximum_pursuit_waypoints + 1];
    // One point more than the record holds is asked for, so that a list that is too long shows as
    // a count above the limit instead of being cut.
    const int16 count =
        read_action_parameter_list(action, four_cc("wayp"), _parameter_world_point2d, points, maximum_pursuit_waypoints + 1);
    if (count > maximum_pursuit_waypoints)
        return false;
    std::memcpy(g->waypoints, points, size_t(count) * sizeof(world_point2d));
    g->waypoint_count = count;
    if (find_action_parameter(nullptr, action, _search_include_empty, four_cc("wayp"), _parameter_world_point2d))
        g->waypoint_scatter = default_scatter;
    return true;
}

int8 travel_timer(const world_point2d &destination, int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    const world_point2d p = unit_position(monster);
    // A unit that does not move still counts as walking one unit a tick.
    const int32 speed = max_of<int32>(m ? m->speed : 1, 1);
    // A speed of 32 and a distance of 4096 give 4096 / 1024 + 2 = 6. At speed 1 the same walk
    // gives 130, which is cut to 127 to fit the int8.
    return int8(min_of<int32>(world_distance2d(&destination, &p) / (speed * 32) + 2, longest_timer));
}

// Enters the state, gives the matching order and, for most states, sets the timer. A null target
// means a random patrol point when walking, angle 0 when watching or sniffing, and the pursuer's
// own position when bombarding.
void set_pursuer_state(pursuit_run &run, pursuer &p, int16 state, const world_point2d *target)
{
    const pursue_globals &g = *run.g;
    const world_point2d at = unit_position(p.monster);
    p.state = state;
    switch (state) {
    case _pursuer_moving:
    case _pursuer_moving_uninterrupted:
        if (target) {
            order_movement(run.issuer, &p.monster, 1, *target, _movement_final_facing, direction_between(at, *target));
            p.timer = travel_timer(*target, p.monster);
        } else if (g.waypoint_count == 0) {
            // No patrol points: the leg draws nothing and the pursuer stays where it is.
            p.timer = timer_without_waypoints;
        } else {
            world_point2d destination = g.waypoints[random_remainder(g.waypoint_count)];
            // With a scatter of 1536 the draw is 0 to 3071, so the coordinate moves by -1536 to
            // 1535. With a scatter of 0 nothing is drawn and the point stays exact.
            destination.x = wrap_add(destination.x, random_remainder(2 * g.waypoint_scatter) - g.waypoint_scatter);
            destination.y = wrap_add(destination.y, random_remainder(2 * g.waypoint_scatter) - g.waypoint_scatter);
            order_movement(run.issuer, &p.monster, 1, destination, 0, 0);
            p.timer = travel_timer(destination, p.monster);
        }
        break;
    case _pursuer_watching_media:
    case _pursuer_sniffing:
        order_movement(run.issuer, &p.monster, 1, at, _movement_final_facing,
                       target ? direction_between(at, *target) : angle(0));
        // Gives 2 to 5. The first countdown comes in the same run, since pursue_action_proc steps
        // the pursuers after they have noticed the quarry.
        p.timer = int8(2 + (random_byte() & 3));
        break;
    case _pursuer_yelling:
    case _pursuer_yelling_at_ground:
        order_general(run.issuer, &p.monster, 1, _order_special_ability);
        p.timer = 1;
        break;
    // No timer is set, and step_pursuer has no case for this state: the pursuer stays in it until
    // it is gone or the pursuit ends.
    case _pursuer_attacking: order_attack(run.issuer, p.monster, g.quarry_monster); break;
    case _pursuer_attacking_ground: {
        world_point2d point = target ? *target : at;
        point.x = wrap_add(point.x, random_remainder(g.ground_scatter) - g.ground_scatter / 2);
        point.y = wrap_add(point.y, random_remainder(g.ground_scatter) - g.ground_scatter / 2);
        order_attack_location(run.issuer, &p.monster, 1, point, attack_point_height(point));
        p.timer = 4;
        // A count of 0 is drawn anew as 0 to 5, also when step_pursuer has just counted it down to
        // 0; a higher count is kept.
        if (p.repeats == 0)
            p.repeats = int8(random_remainder(6));
        break;
    }
    default: break;
    }
}

void step_pursuer(pursuit_run &run, pursuer &p)
{
    const pursue_globals &g = *run.g;
    const world_point2d quarry = unit_position(g.quarry_monster);
    p.timer = int8(uint8(p.timer) - 1);
    // Expiry means below 0, so a timer of 1 becomes 0 on the first step and expires on the second.
    const bool expired = p.timer < 0;
    switch (p.state) {
    case _pursuer_moving:
    case _pursuer_moving_uninterrupted:
        if (expired) {
            set_pursuer_state(run, p, _pursuer_moving, nullptr);
            p.alertness = int16(max_of<int32>(int32(p.alertness) - g.alertness_loss, 0));
        }
        break;
    case _pursuer_watching_media:
        // Movement late in the watch is answered with a yell at once, without a draw. A watch of 2
        // falls to 1 in the run that started it, in which the quarry has moved, so the pursuer
        // yells in that same run.
        if (p.timer <= 1 && g.moved) {
            set_pursuer_state(run, p, _pursuer_yelling, nullptr);
        } else if (expired) {
            p.alertness = raised(p.alertness, g.alertness_gain);
            // Alertness is raised before the draw, so a pursuer at 0 with a gain of 21 yells on 21
            // of the 256 possible values.
            set_pursuer_state(run, p, random_byte() < p.alertness ? _pursuer_yelling : _pursuer_moving_uninterrupted,
                              nullptr);
        }
        break;
    case _pursuer_yelling:
        if (expired)
            set_pursuer_state(run, p, _pursuer_attacking, nullptr);
        break;
    case _pursuer_yelling_at_ground:
        if (expired)
            set_pursuer_state(run, p, _pursuer_attacking_ground, &quarry);
        break;
    case _pursuer_sniffing:
        if (expired) {
            p.alertness = raised(p.alertness, g.alertness_gain);
            // One draw chooses among three outcomes. At alertness 21, 0 to 9 yells and then
            // bombards the ground, 10 to 20 walks to where the quarry is now, and 21 to 255 goes
            // back to the patrol points.
            const int16 r = random_byte();
            if (r >= p.alertness)
                set_pursuer_state(run, p, _pursuer_moving_uninterrupted, nullptr);
            else if (r < p.alertness / 2)
                set_pursuer_state(run, p, _pursuer_yelling_at_ground, nullptr);
            else
                set_pursuer_state(run, p, _pursuer_moving_uninterrupted, &quarry);
        }
        break;
    case _pursuer_attacking_ground:
        if (g.moved)
            p.repeats = int8(min_of<int32>(p.repeats + 1, 127));
        if (expired) {
            p.repeats = int8(p.repeats - 1);
            if (p.repeats >= 0) {
                set_pursuer_state(run, p, _pursuer_attacking_ground, &quarry);
            } else {
                set_pursuer_state(run, p, _pursuer_moving, nullptr);
                // Set back from -1 to 0, because set_pursuer_state draws a count for the next
                // bombardment only when it finds 0.
                p.repeats = 0;
            }
        }
        break;
    default: break;
    }
}

} // namespace

int16 pursue_action_proc(int16 action)
{
    pursue_globals g;
    if ((!read_state_record(action, four_cc("#glo"), &g, int16(sizeof g), pursue_globals_byte_swap) ||
         !valid_record(g)) &&
        !build_record(action, &g))
        return 0;
    pursuit_run run = {action, get_map_action_identifier(action), &g};
    const monster_data *quarry = living_unit(g.quarry_monster, g.quarry_identifier);
    const object_data *body = quarry ? get_object_data(quarry->body) : nullptr;
    const world_point2d quarry_position = unit_position(g.quarry_monster);
    const bool in_media = body && (body->flags & in_media_flags);
    if (body)
        g.moved = (int16(quarry_position.x) != int16(g.last_position.x) ||
                   int16(quarry_position.y) != int16(g.last_position.y))
                      ? 1
                      : 0;
    for (int16 i = 0; i < g.pursuer_count;) {
        pursuer &p = g.pursuers[i];
        if (!living_unit(p.monster, p.identifier)) {
            // The later pursuers close the gap and i stays, so the one now at i is looked at next.
            // With 3 pursuers and i = 1, one entry is moved.
            std::memmove(&g.pursuers[i], &g.pursuers[i + 1], size_t(g.pursuer_count - i - 1) * sizeof(pursuer));
            --g.pursuer_count;
            activate_listed_actions(action, four_cc("casu"));
            continue;
        }
        const object_data *own = unit_body(p.monster);
        // Both walking states can be interrupted here. A quarry that moved within range is noticed
        // if it is ahead, where the dot product with the facing is positive; otherwise a random
        // byte must be below the alertness, which cannot happen at alertness 0.
        if (body && own && g.moved && (p.state == _pursuer_moving || p.state == _pursuer_moving_uninterrupted)) {
            const world_point2d at = {own->position.x, own->position.y};
            if (world_distance2d(&quarry_position, &at) < (in_media ? g.media_range : g.land_range) &&
                (dot_product(angle_cosine(own->facing), angle_sine(own->facing), int64(quarry_position.x) - at.x,
                             int64(quarry_position.y) - at.y) > 0 ||
                 random_byte() < p.alertness))
                set_pursuer_state(run, p, in_media ? _pursuer_watching_media : _pursuer_sniffing, &quarry_position);
        }
        ++i;
    }
    if (body)
        g.last_position = quarry_position;
    // Tested after the loop, so the losses found in this run have already set off "casu".
    if (g.pursuer_count == 0 || !body)
        return _action_finished;
    if (!(quarry->order_flags & _order_invisible)) {
        activate_listed_actions(action, four_cc("visi"));
        return _action_finished;
    }
    for (int16 i = 0; i < g.pursuer_count; ++i)
        step_pursuer(run, g.pursuers[i]);
    store_state_record(action, four_cc("#glo"), &g, int16(sizeof g), pursue_globals_byte_swap);
    return 0;
}

} // namespace vask
