// Meander ('mean') keeps a group roaming between waypoints for as long as any of it
// lives, each unit on its own timer, fleeing from enemies that come near when asked,
// and starts casualty actions as units die. Wander ('wand') sends each unit once to a
// random point within a radius of a centre. Called through the procedure table.
#include "map_actions/meander_wander_procs.h"

#include "map_actions/action_procs.h"
#include "map_actions/map_actions.h"
#include "map_actions/unit_behaviours.h"
#include "map_actions/unit_order_procs.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "world/mesh.h"

#include <cstring>

namespace vask {

const byte_swap_code meander_record_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_2byte, _bs_2byte,
    _bs_begin_group, maximum_meander_units, _bs_2byte, _bs_2byte, _bs_2byte, _bs_end_group,
    _bs_2byte, 2,
    _bs_begin_group, maximum_meander_waypoints, _bs_4byte, _bs_4byte, _bs_end_group,
    _bs_4byte, _bs_4byte,
    _bs_end_group, 0};

namespace {

constexpr int32 waypoint_offset_radius = 2560;
constexpr int32 default_search_half_width = 3;
constexpr int16 first_send_spread = 12;
constexpr int32 flight_distance = 4096;
constexpr int16 maximum_wanderers = 30;

bool valid_meander(const meander_record &r)
{
    if (r.unit_count < 0 || r.unit_count > maximum_meander_units || r.waypoint_count < 0 ||
        r.waypoint_count > maximum_meander_waypoints)
        return false;
    for (int16 i = 0; i < r.unit_count; ++i)
        if (r.units[i].monster < 0 || r.units[i].monster >= maximum_monsters)
            return false;
    return true;
}

bool initialize_meander(int16 action, meander_record *r)
{
    std::memset(r, 0, sizeof *r);
    r->action = action;
    // The units not dead, also those out of play, which meander once they come in.
    int16 identifiers[maximum_meander_units], units[maximum_meander_units];
    const int16 listed = read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier,
                                                    identifiers, maximum_meander_units);
    const int16 count = monster_identifiers_to_indices(identifiers, units, listed);
    for (int16 i = 0; i < count; ++i)
        r->units[r->unit_count++] = {units[i], int16(get_monster_data(units[i])->identifier),
                                     int16(game_random() % first_send_spread)};
    map_action_parameter_ref ref;
    if (find_action_parameter(&ref, action, 0, four_cc("wayp"), _parameter_world_point2d)) {
        if (ref.count > maximum_meander_waypoints)
            return false;
        for (int16 k = 0; k < ref.count; ++k)
            read_action_parameter_point2d(action, four_cc("wayp"), &r->waypoints[k], k);
        r->waypoint_count = ref.count;
        r->offset_radius = waypoint_offset_radius;
    }
    r->search_half_width = default_search_half_width;
    read_action_parameter_long(action, four_cc("tscw"), _parameter_integer, &r->search_half_width);
    return true;
}

void cull_meander_casualties(int16 action, meander_record *r)
{
    for (int16 i = 0; i < r->unit_count;) {
        if (living_unit(r->units[i].monster, r->units[i].identifier)) {
            ++i;
            continue;
        }
        std::memmove(&r->units[i], &r->units[i + 1], size_t(r->unit_count - i - 1) * sizeof(meander_unit));
        --r->unit_count;
        activate_listed_actions(action, four_cc("casu"));
    }
}

// The nearest visible unit body of another team in the square of cells round the
// unit, or NONE. A negative half-width makes the square empty.
int16 nearest_enemy_near_unit(const meander_record &r, int16 monster)
{
    const object_data *self = unit_body(monster);
    if (!self || r.search_half_width < 0)
        return NONE;
    const world_point2d p = {self->position.x, self->position.y};
    const int16 team = unit_team(monster);
    const int64 w = pin<int64>(r.search_half_width, 0, 65535);
    const int64 cx = p.x >> cell_shift, cy = p.y >> cell_shift;
    int16 nearest = NONE;
    int32 best = 0;
    visit_unit_bodies(cx - w, cy - w, cx + w, cy + w, [&](const object_data *body) {
        const monster_data *owner = get_monster_data(body->owner);
        if (!owner || owner->team == team || (owner->order_flags & _order_invisible))
            return false;
        const world_point2d q = {body->position.x, body->position.y};
        const int32 d = world_distance2d(&p, &q);
        if (nearest == NONE || d < best) {
            nearest = body->owner;
            best = d;
        }
        return false;
    });
    return nearest;
}

// The runs a unit needs to walk to a point, at least one (a unit that cannot move
// counts as moving at the slowest speed).
int16 travel_runs(int16 monster, const world_point2d &to)
{
    const world_point2d p = unit_position(monster);
    const int32 speed = max_of<int32>(get_monster_data(monster)->speed, 1);
    const int16 h = int16(int16(int64(world_distance2d(&to, &p)) / (int64(speed) * 32) + 2) >> 1);
    return max_of<int16>(h, 1);
}

void send_meander_unit(int16 issuer, meander_record *r, meander_unit &u)
{
    // Without waypoints the unit has nowhere to go: it is not sent and waits a run.
    if (r->waypoint_count <= 0) {
        u.countdown = 0;
        return;
    }
    const world_point2d &w = r->waypoints[game_random() % r->waypoint_count];
    const int64 span = max_of<int64>(2 * int64(r->offset_radius), 1);
    const int32 dx = int32(int64(game_random()) % span - r->offset_radius);
    const int32 dy = int32(int64(game_random()) % span - r->offset_radius);
    const world_point2d destination = {wrap_add(w.x, dx), wrap_add(w.y, dy)};
    order_movement(issuer, &u.monster, 1, destination, 0, 0);
    const int16 h = travel_runs(u.monster, destination);
    u.countdown = int16(h + game_random() % h);
}

void step_meander_units(int16 action, meander_record *r)
{
    const bool threatened = action_has_flag(action, four_cc("thre"));
    const int16 issuer = get_map_action_identifier(action);
    for (int16 i = 0; i < r->unit_count; ++i) {
        meander_unit &u = r->units[i];
        // A unit out of play waits, its countdown kept, until it comes in.
        const monster_data *m = get_monster_data(u.monster);
        if (!m || (m->flags & _monster_out_of_play))
            continue;
        const int16 enemy = threatened ? nearest_enemy_near_unit(*r, u.monster) : int16(NONE);
        if (enemy != NONE) {
            const world_point2d p = unit_position(u.monster);
            const world_point2d away = point_on_circle(p, flight_distance, direction_between(unit_position(enemy), p));
            order_movement(unreported_order_issuer, &u.monster, 1, away, 0, 0);
            u.countdown = 0;
        } else if (--u.countdown < 0) {
            send_meander_unit(issuer, r, u);
        }
    }
}

} // namespace

int16 meander_action_proc(int16 action)
{
    meander_record r;
    if ((!read_state_record(action, four_cc("#glo"), &r, int16(sizeof r), meander_record_byte_swap) ||
         !valid_meander(r)) &&
        !initialize_meander(action, &r))
        return 0;
    cull_meander_casualties(action, &r);
    if (r.unit_count == 0)
        return _action_finished;
    step_meander_units(action, &r);
    store_state_record(action, four_cc("#glo"), &r, int16(sizeof r), meander_record_byte_swap);
    return 0;
}

int16 wander_action_proc(int16 action)
{
    int16 units[maximum_wanderers];
    const int16 count = read_live_subjects(action, four_cc("subj"), units, maximum_wanderers);
    world_point2d centre;
    int32 radius;
    if (count == 0 || !read_action_parameter_point2d(action, four_cc("cent"), &centre) ||
        !read_action_parameter_long(action, four_cc("radi"), _parameter_world_distance, &radius))
        return 0;
    const int16 issuer = get_map_action_identifier(action);
    for (int16 i = 0; i < count; ++i) {
        const angle a = game_random();
        // Both draws are made even where a radius below 1 leaves no room to wander.
        const int32 drawn = game_random();
        const int32 r = radius >= 1 ? drawn % radius : 0;
        order_movement(issuer, &units[i], 1, point_on_circle(centre, r, a), 0, 0);
    }
    return _action_success;
}

} // namespace vask
