// One-shot unit orders and changes a script gives: 'move' (a path with movement
// options), 'rout' (each unit to its nearest destination), 'pick' (pick objects
// up), 'sham' (a healer treats the most wounded ally, or a fallback runs) and
// 'moma' (units or their markers moved, or units taking over others' places).
// Called through the procedure table.
#include "map_actions/unit_order_procs.h"

#include "cseries/world_math.h"
#include "map_actions/action_procs.h"
#include "map_actions/map_action_hooks.h"
#include "map_actions/map_actions.h"
#include "map_actions/unit_behaviours.h"
#include "simulation/commands.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monster_movement.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/simulation_hooks.h"
#include "simulation/spatial_groups.h"
#include "world/markers.h"
#include "world/mesh.h"

#include <cstring>
#include <initializer_list>

namespace vask {

namespace {

constexpr int16 maximum_listed_units = 400;
// 'move' sends its units in a single command, not in batches as order_movement does, so its list
// is held to one batch.
constexpr int16 maximum_moved_units = 30;
constexpr int16 maximum_picked_objects = 20;
constexpr int16 placement_rings = 20;
constexpr uint32 visible_obstacle = 0x400;
// The attack payload of a healer's restoring special attack.
constexpr uint16 healing_attack = 0x2;

// These share the payload's flag word with the two movement flags in unit_behaviours.h, so no bit
// may be used twice.
enum : uint16 {
    _movement_cycle = 0x01,
    _movement_back_and_forth = 0x02,
    _movement_reserved_teams = 0x04,
};

// The orders whose completion tells the action carry its identifier.
int16 reporting_issuer(int16 action) { return get_map_action_identifier(action); }

// The points of a list parameter, at most maximum; count the list's full length.
int16 read_points(int16 action, uint32 name, world_point2d *points, int16 maximum, int16 *count)
{
    map_action_parameter_ref ref;
    *count = 0;
    // Searching with empty lists included means a parameter without points is still found. count
    // gets the stated length even when fewer points are read, which lets the caller refuse a path
    // that is too long.
    if (!find_action_parameter(&ref, action, _search_include_empty, name, _parameter_world_point2d))
        return 0;
    *count = ref.count;
    int16 n = 0;
    // Stops at the first point that cannot be read, so the points returned are an unbroken run
    // from the start of the list.
    while (n < ref.count && n < maximum && read_action_parameter_point2d(action, name, &points[n], n))
        ++n;
    return n;
}

// A body taken off its cell's list, set down at a point on the ground, and put back.
void move_body(int16 body, const world_point2d &to)
{
    object_data *object = get_object_data(body);
    if (!object)
        return;
    // The body leaves the cell list before its position changes and is linked again after, so the
    // lists never hold it under a position other than its own.
    unlink_object_from_cell(body);
    // Off the map a body would be linked to a cell that does not exist; from version 5
    // on no unit is set down in the world's margin either, where the ground ends.
    world_point2d p = clamped_to_map(to);
    if (units_keep_to_the_field())
        keep_inside_the_field(&p);
    object->position.x = p.x;
    object->position.y = p.y;
    // Without a mesh there is no ground to measure, and the body keeps its old height.
    if (mesh_cells)
        object->position.z = get_mesh_height_at_point(&p, _height_ground);
    link_object_to_cell(body);
}

// The first free cell in the rings round a cell, or none.
bool free_cell_near(int32 cx, int32 cy, int32 *x, int32 *y)
{
    // Ring 0 is the cell itself and the last ring lies 19 cells out. For each ring the left and
    // right columns are tried first, then the top and bottom rows. Near the map's edge the ring is
    // pressed against the border, so some cells are tested again, which does no harm. The fixed
    // order makes the same map give the same cell.
    for (int32 k = 0; k < placement_rings; ++k) {
        const int32 x0 = max_of<int32>(cx - k, 0), x1 = min_of<int32>(cx + k, map_cells_wide() - 1);
        const int32 y0 = max_of<int32>(cy - k, 0), y1 = min_of<int32>(cy + k, map_cells_high() - 1);
        for (int32 j = y0; j <= y1; ++j)
            for (int32 i : {x0, x1})
                if (cell_is_free_for_placement(i, j)) {
                    *x = i, *y = j;
                    return true;
                }
        for (int32 i = x0; i <= x1; ++i)
            for (int32 j : {y0, y1})
                if (cell_is_free_for_placement(i, j)) {
                    *x = i, *y = j;
                    return true;
                }
    }
    return false;
}

void place_markers_near_team(int16 action, int16 team)
{
    const spatial_supergroup *largest = nullptr;
    for (int32 o = first_spatial_supergroup(); o != NONE;) {
        const spatial_supergroup *s = spatial_supergroup_at(o);
        o = s->next;
        // The strict comparison keeps the first of several equally large groups in list order.
        if (s->team == team && (!largest || s->member_count > largest->member_count))
            largest = s;
    }
    if (!largest)
        return;
    const world_point2d c = largest->centre;
    // Stays at the group's centre if none of the rings has a free cell.
    world_point2d p = c;
    int32 x, y;
    // The cell index is turned into the middle of the cell: column 3 gives 3 * 512 + 256 = 1792.
    if (free_cell_near(c.x >> cell_shift, c.y >> cell_shift, &x, &y))
        p = {x * 512 + 256, y * 512 + 256};
    // Beside a group by the field's edge, the units come inside the margin (version 5 on).
    if (units_keep_to_the_field())
        keep_inside_the_field(&p);
    // One height serves all the markers, because they are all set on the same point.
    const int32 z = mesh_cells ? get_mesh_height_at_point(&p, _height_ground) : 0;
    int16 identifiers[maximum_listed_units];
    const int16 n =
        read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier, identifiers, maximum_listed_units);
    for (int16 i = 0; i < n; ++i)
        if (marker_data *marker = find_unit_marker_by_scan(identifiers[i])) {
            marker->position = {p.x, p.y, z};
            // Points from the new place towards the group's centre.
            marker->values[0] = int16(direction_between(p, c));
        }
}

void move_units_to(int16 action, const world_point2d &destination)
{
    int16 units[maximum_listed_units];
    const int16 n = read_live_subjects(action, four_cc("subj"), units, maximum_listed_units);
    if (n == 0)
        return;
    world_point2d g;
    // The centre is taken once, before the first unit moves; taken inside the loop it would drift
    // with each move.
    get_monster_group_center(n, units, &g);
    for (int16 i = 0; i < n; ++i) {
        get_map_action_hooks().remove_monster_from_selection(units[i]);
        const world_point2d p = unit_position(units[i]);
        // Each unit is shifted by the distance from the group's centre to the destination, so the
        // group keeps its shape. With centre (1000, 1000) and destination (3000, 1000), a unit at
        // (1100, 950) lands at (3100, 950). move_body holds each point to the map separately, so
        // at an edge the shape can be squeezed.
        move_body(get_monster_data(units[i])->body,
                  {wrap_add(p.x, wrap_sub(destination.x, g.x)), wrap_add(p.y, wrap_sub(destination.y, g.y))});
    }
}

void take_over_places(int16 action)
{
    int16 subjects[maximum_listed_units], targets[maximum_listed_units];
    const int16 s = read_live_subjects(action, four_cc("subj"), subjects, maximum_listed_units);
    const int16 t = read_live_subjects(action, four_cc("targ"), targets, maximum_listed_units);
    // Pairs are taken by position, and surplus units on the longer list stay untouched. They are
    // handled one after another on current values, so subjects A, B with targets B, A do not swap:
    // when B's turn comes, A already stands in B's place.
    for (int16 k = 0; k < min_of(s, t); ++k) {
        monster_data *m = get_monster_data(subjects[k]), *other = get_monster_data(targets[k]);
        object_data *body = get_object_data(m->body);
        const object_data *place = get_object_data(other->body);
        // A unit paired with itself must be skipped, or the resets at the end would wipe its own
        // experience and battles.
        if (!body || !place || m == other)
            continue;
        get_map_action_hooks().remove_monster_from_selection(subjects[k]);
        // Unlinked under the old position and linked again once the new one is in place, as in
        // move_body.
        unlink_object_from_cell(m->body);
        body->position = place->position;
        std::memcpy(body->velocity, place->velocity, sizeof body->velocity);
        body->height_above_ground = place->height_above_ground;
        body->facing = place->facing;
        body->vitality = place->vitality;
        body->maximum_vitality = place->maximum_vitality;
        link_object_to_cell(m->body);
        m->battles_survived = other->battles_survived;
        m->name_index = other->name_index;
        // The ground state of the place it now stands on.
        m->blocked_directions = other->blocked_directions;
        m->ammunition = other->ammunition;
        m->experience = other->experience;
        std::memcpy(m->name, other->name, sizeof m->name);
        // Experience and battles are moved, not copied, so they count for one unit only. The other
        // values remain with the target as well.
        other->experience = 0;
        other->battles_survived = 0;
    }
}

} // namespace

int16 read_live_subjects(int16 action, uint32 name, int16 *out, int16 maximum)
{
    // The request is capped at this buffer's size whatever maximum the caller gives. out must hold
    // maximum entries; it first takes the resolved indices and is then compacted in place, so the
    // result counts live units at its front.
    int16 identifiers[maximum_listed_units];
    const int16 n = read_action_parameter_list(action, name, _parameter_monster_identifier, identifiers,
                                               min_of(maximum, maximum_listed_units));
    return remove_removed_monsters(out, monster_identifiers_to_indices(identifiers, out, n));
}

bool cell_is_free_for_placement(int32 cell_x, int32 cell_y)
{
    if (cell_x < 0 || cell_y < 0 || cell_x >= map_cells_wide() || cell_y >= map_cells_high())
        return false;
    // The placed models stand on the mesh's cells (none in a world without a mesh).
    if (mesh_cells) {
        const mesh_cell *cell = get_mesh_cell(cell_x, cell_y);
        if (!cell || cell->model != NONE)
            return false;
    }
    // One visible obstacle anywhere in the cell's list is enough to refuse it. Objects that lack
    // the obstacle flag, and hidden ones, do not block.
    for (int16 o = get_cell_first_object(cell_x, cell_y); o != NONE;) {
        const object_data *object = get_object_data(o);
        if (!object)
            break;
        if ((object->flags & visible_obstacle) && !(object->flags & _object_hidden))
            return false;
        o = object->next_in_cell;
    }
    return true;
}

int16 move_action_proc(int16 action)
{
    int16 identifiers[maximum_moved_units], units[maximum_moved_units];
    const int16 listed =
        read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier, identifiers, maximum_moved_units);
    if (listed == 0)
        return 0;
    // Both filters compact the array in place. The count can reach 0 although units were listed;
    // the options are still read then, but no order is sent.
    int16 count = remove_removed_monsters(units, monster_identifiers_to_indices(identifiers, units, listed));
    count = remove_player_ordered_monsters(units, count);
    world_point2d path[maximum_path_points];
    int16 stated;
    const int16 points = read_points(action, four_cc("wayp"), path, maximum_path_points, &stated);
    // A path with too many points is refused as a whole; cutting it would send the units to a
    // place the script did not name as the end.
    if (stated > maximum_path_points)
        return 0;
    uint16 flags = 0, facing = 0;
    int16 formation = 0;
    // "cycl" wins if both flags are present. Going back and forth is a form of cycling in the
    // payload, so "back" sets both bits.
    if (action_has_flag(action, four_cc("cycl")))
        flags |= _movement_cycle;
    else if (action_has_flag(action, four_cc("back")))
        flags |= _movement_cycle | _movement_back_and_forth;
    if (action_has_flag(action, four_cc("prta")))
        flags |= _movement_reserved_teams;
    int32 value;
    if (read_action_parameter_long(action, four_cc("form"), _parameter_integer, &value)) {
        flags |= _movement_formation_placement;
        formation = int16(value);
    }
    int16 turn;
    if (read_action_parameter_short(action, four_cc("fifa"), _parameter_angle, &turn)) {
        flags |= _movement_final_facing;
        facing = uint16(turn);
    }
    int16 faced[maximum_moved_units];
    const int16 faced_count = read_live_subjects(action, four_cc("obfa"), faced, maximum_moved_units);
    // This runs after "fifa" and overwrites its angle, so objects to face take precedence. It
    // needs units on both sides, as each centre is taken over a group.
    if (faced_count > 0 && count > 0) {
        world_point2d from, to;
        get_monster_group_center(count, units, &from);
        get_monster_group_center(faced_count, faced, &to);
        flags |= _movement_final_facing;
        facing = direction_between(from, to);
    }
    if (count > 0 && points > 0) {
        uint8 data[8] = {};
        write_big_endian<uint16>(data, flags);
        write_big_endian<int16>(data + 2, formation);
        write_big_endian<uint16>(data + 4, facing);
        // The whole path travels in one command for the group, which is why order_movement, with
        // its single destination, is not used.
        send_movement_command(reporting_issuer(action), data, count, units, points, path);
    }
    // Success comes from the units' arrival.
    return 0;
}

int16 route_action_proc(int16 action)
{
    int16 units[maximum_listed_units];
    int16 count = read_live_subjects(action, four_cc("subj"), units, maximum_listed_units);
    count = remove_player_ordered_monsters(units, count);
    if (count == 0)
        return _action_success | _action_finished;
    map_action_parameter_ref ref;
    if (!find_action_parameter(&ref, action, 0, four_cc("dest"), _parameter_world_point2d))
        return 0;
    for (int16 i = 0; i < count; ++i) {
        const world_point2d p = unit_position(units[i]);
        world_point2d best = {0, 0}, d;
        int32 nearest = 0;
        bool found = false;
        for (int16 k = 0; k < ref.count && read_action_parameter_point2d(action, four_cc("dest"), &d, k); ++k) {
            const int32 distance = world_distance2d(&p, &d);
            // The found flag accepts the first point at any distance, so no artificial maximum is
            // needed. The strict comparison favours the earlier point: distances 700, 300 and 300
            // choose the second.
            if (!found || distance < nearest) {
                best = d;
                nearest = distance;
                found = true;
            }
        }
        // The order carries the action's identifier, so an arrival reports to it.
        if (found)
            order_movement(reporting_issuer(action), &units[i], 1, best, 0, 0);
    }
    return 0;
}

int16 pick_up_action_proc(int16 action)
{
    int16 units[maximum_listed_units];
    const int16 count = read_live_subjects(action, four_cc("subj"), units, maximum_listed_units);
    if (count == 0)
        return 0;
    int16 identifiers[maximum_picked_objects], objects[maximum_picked_objects];
    const int16 listed = read_action_parameter_list(action, four_cc("obje"), _parameter_object_identifier, identifiers,
                                                    maximum_picked_objects);
    const int16 found = object_identifiers_to_indices(identifiers, objects, listed);
    int16 n = 0;
    for (int16 i = 0; i < found; ++i) {
        const object_data *object = get_object_data(objects[i]);
        // Filtering in place works because n never runs ahead of i, so no unread entry is
        // overwritten.
        if (object && !(object->flags & _object_hidden))
            objects[n++] = objects[i];
    }
    if (n == 0)
        return 0;
    for (int16 k = 0; k < count; ++k) {
        // Units share the objects in turn: with 5 units and 2 objects, units 0, 2 and 4 go for the
        // first and units 1 and 3 for the second. The check above keeps n from being 0 here.
        const int16 o = objects[k % n];
        uint8 data[8] = {};
        write_big_endian<int16>(data + 4, o);
        // The identifier travels beside the index so that the order names one particular object
        // and not just its slot. The lookup needs no null test, as the filter above kept only
        // existing objects.
        write_big_endian<int16>(data + 6, int16(get_object_data(o)->identifier));
        send_pick_up_command(reporting_issuer(action), data, 1, &units[k]);
    }
    return 0;
}

int16 healer_action_proc(int16 action)
{
    int16 healers[maximum_listed_units], allies[maximum_listed_units];
    const int16 healer_count = read_live_subjects(action, four_cc("subj"), healers, maximum_listed_units);
    const int16 ally_count = read_live_subjects(action, four_cc("ally"), allies, maximum_listed_units);
    int32 threshold;
    if (healer_count == 0 || ally_count == 0 ||
        !read_action_parameter_long(action, four_cc("<vit"), _parameter_fixed, &threshold))
        return 0;
    int16 chosen = NONE;
    // Capping the limit at a whole means an ally at full vitality is never chosen, even with a
    // higher threshold.
    int64 lowest = min_of<int64>(threshold, fixed_one);
    for (int16 i = 0; i < ally_count; ++i) {
        const object_data *body = unit_body(allies[i]);
        // An ally without a vitality to measure is never treated.
        if (!body || body->maximum_vitality < 1)
            continue;
        // Multiplied in 64 bits before dividing, which keeps the fraction's precision. With a
        // threshold of one half, 30 of 120 beats 50 of 120, while 60 of 120 is not below the
        // limit. Equal fractions go to the ally listed first.
        const int64 f = int64(body->vitality) * fixed_one / body->maximum_vitality;
        if (f < lowest) {
            lowest = f;
            chosen = allies[i];
        }
    }
    if (chosen != NONE) {
        // The order carries the action's identifier, so its completion reports to it.
        order_attack(reporting_issuer(action), healers[0], chosen, healing_attack);
        return _action_success;
    }
    int16 fallback;
    // Reached only when no ally is below the threshold. Without healers, allies or a threshold the
    // procedure has already returned, and the fallback is not triggered.
    if (read_action_parameter_short(action, four_cc("fall"), _parameter_action_identifier, &fallback))
        trigger_map_action(find_map_action(fallback));
    return 0;
}

int16 monster_manipulation_action_proc(int16 action)
{
    int32 team;
    world_point2d destination;
    // The parameters are tried in this order and the first one present decides: "team" places
    // markers, "dest" shifts live units, "targ" takes over places. An action naming several gets
    // just the first, and the result is success in each case, even if nothing moved.
    if (read_action_parameter_long(action, four_cc("team"), _parameter_integer, &team))
        place_markers_near_team(action, int16(team));
    else if (read_action_parameter_point2d(action, four_cc("dest"), &destination))
        move_units_to(action, destination);
    else if (find_action_parameter(nullptr, action, 0, four_cc("targ"), _parameter_monster_identifier))
        take_over_places(action);
    return _action_success;
}

} // namespace vask
