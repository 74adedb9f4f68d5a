// The geometry filter ('geom'): the script's question of who stands in an area. It
// takes units, unit markers, objects of a kind or listed objects, tests them against
// a polygon, a circle, the whole map, the berserk units, a team or a count, and
// writes the identifiers or positions of those inside and outside into parameters
// of another action. It keeps no state. Called through the procedure table.
#include "map_actions/action_procs.h"
#include "map_actions/map_actions.h"
#include "map_actions/unit_behaviours.h"
#include "shell/world_clock.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "tag_files/definitions.h"

namespace vask {

namespace {

// Collects candidates from at most one source, marks each as inside or outside, and writes the
// chosen halves into parameters of a receiving action. The procedure at the end fills one
// candidate_list through an add function, passes it to run_tests, which sets the marks or refills
// the list with units, and then calls write_result for each of four possible results. List order
// carries through to the output, so it decides which entries survive a limit. The large buffers
// are static and shared between calls, so a call must not start while another is still running.
constexpr int16 maximum_candidates = 400;
// Also the most corners read from a script's polygon, as it sizes the buffer in run_tests.
constexpr int16 maximum_filter_polygon_points = 256;

// The position is copied when the candidate is collected, so the tests and the results use the
// same point. A nonzero inside means the entry passed the last test that ran.
struct candidate {
    int16 identifier;
    world_point3d position;
    int32 inside;
};

struct candidate_list {
    candidate entries[maximum_candidates];
    int16 count = 0;

    void add(int16 identifier, const world_point3d &position)
    {
        // An identifier already present is skipped, so a unit or object listed twice is counted
        // and reported once. When the list is full, further candidates are dropped without a sign
        // to the caller.
        for (int16 i = 0; i < count; ++i)
            if (entries[i].identifier == identifier)
                return;
        if (count < maximum_candidates)
            entries[count++] = {identifier, position, 0};
    }
};

world_point3d body_position(int16 monster)
{
    // A unit without a body is placed at the origin rather than left out, so an area covering the
    // origin can contain it.
    const object_data *body = unit_body(monster);
    return body ? body->position : world_point3d{0, 0, 0};
}

tag projectile_tag_of(int16 definition)
{
    return definition == NONE ? tag(NONE) : get_definition_subgroup(get_projectile_definitions(), definition);
}

// A unit's health fraction in 16.16; a body without vitality counts as 0.
fixed health_fraction(int16 monster)
{
    const object_data *body = unit_body(monster);
    if (!body || body->maximum_vitality <= 0)
        return 0;
    // Widened to 64 bits because the vitality is multiplied by fixed_one before the division: 30
    // of 40 gives 49152, which is 0.75.
    return fixed((int64(body->vitality) * fixed_one) / body->maximum_vitality);
}

void add_unit_markers(int16 action, const int16 *identifiers, int16 n, candidate_list &list)
{
    // With 'uncr' only markers that have no instance yet and whose minimum difficulty the current
    // level reaches are kept. Without it any marker found will do. The position is the marker's
    // own, not that of a unit made from it.
    const bool uncreated = action_has_flag(action, four_cc("uncr"));
    for (int16 i = 0; i < n; ++i) {
        const marker_data *marker = find_unit_marker_by_identifier(identifiers[i]);
        if (!marker ||
            (uncreated && (marker->instance != NONE || marker->minimum_difficulty > get_difficulty_level())))
            continue;
        list.add(identifiers[i], marker->position);
    }
}

void add_units(int16 action, const int16 *identifiers, int16 n, candidate_list &list)
{
    static int16 units[maximum_candidates];
    // The buffer is filled in place: identifiers become indices, then removed monsters are taken
    // out and the count shrinks. The caller must pass no more than maximum_candidates identifiers.
    int16 count = monster_identifiers_to_indices(identifiers, units, n);
    count = remove_removed_monsters(units, count);
    int32 held = 0, below = 0, above = 0;
    const bool holding = read_action_parameter_long(action, four_cc("hold"), _parameter_field_name, &held);
    const bool not_holding = find_action_parameter(nullptr, action, _search_include_empty, four_cc("noho"),
                                                   _parameter_field_name);
    // Both conditions share one variable for the wanted tag, and 'hold' has the first claim on it.
    if (!holding)
        read_action_parameter_long(action, four_cc("noho"), _parameter_field_name, &held);
    const bool has_below = read_action_parameter_long(action, four_cc("hef<"), _parameter_fixed, &below);
    const bool has_above = read_action_parameter_long(action, four_cc("hef>"), _parameter_fixed, &above);
    for (int16 i = 0; i < count; ++i) {
        const monster_data *m = get_monster_data(units[i]);
        if (holding || not_holding) {
            const object_data *carried = get_object_data(m->carried_object);
            // Only a resting projectile counts as something held. A unit carrying nothing, or
            // another kind of object, has holds false, so it fails 'hold' and passes 'noho'.
            const bool holds = carried && carried->kind == _object_is_resting_projectile &&
                               projectile_tag_of(object_projectile_definition(carried)) == tag(held);
            if (holds == not_holding)
                continue;
        }
        // Both bounds are strict, so a unit at exactly one half passes neither 'hef<' nor 'hef>'
        // with one half. Given together they must both hold.
        if ((has_below && !(health_fraction(units[i]) < below)) || (has_above && !(health_fraction(units[i]) > above)))
            continue;
        list.add(int16(m->identifier), body_position(units[i]));
    }
}

void add_objects_of_kind(tag kind, candidate_list &list)
{
    const data_array *objects = get_object_array();
    for (int16 i = 0; i < objects->high_water; ++i) {
        const object_data *o = get_object_data(i);
        // Unused slots give null and are passed over, as are hidden objects. Projectiles count
        // both in flight and at rest.
        if (o && !(o->flags & _object_hidden) &&
            (o->kind == _object_is_projectile || o->kind == _object_is_resting_projectile) &&
            projectile_tag_of(object_projectile_definition(o)) == kind)
            list.add(int16(o->identifier), o->position);
    }
}

void add_listed_objects(const int16 *identifiers, int16 n, candidate_list &list)
{
    // The list is the outer loop, so candidates keep the script's order instead of the object
    // array's. Identifiers are compared as unsigned: a stored -2 matches object 65534.
    const data_array *objects = get_object_array();
    for (int16 k = 0; k < n; ++k)
        for (int16 i = 0; i < objects->high_water; ++i)
            if (const object_data *o = get_object_data(i);
                o && !(o->flags & _object_hidden) && o->identifier == uint16(identifiers[k]))
                list.add(int16(o->identifier), o->position);
}

// Every unit in use that passes the test, each inside, in index order.
template <typename test>
void replace_by_units(candidate_list &list, test keep)
{
    // Whatever was collected before is discarded. Entries are written directly, without the
    // duplicate check of add, and the loop stops when the list is full.
    list.count = 0;
    const data_array *monsters = get_monster_array();
    for (int16 i = 0; i < monsters->high_water && list.count < maximum_candidates; ++i)
        if (const monster_data *m = get_monster_data(i); m && keep(m))
            list.entries[list.count++] = {int16(m->identifier), body_position(i), 1};
}

// Runs the tests in their order, each overriding the marks of the ones before; false when none ran.
bool run_tests(int16 action, candidate_list &list)
{
    // Tests overwrite marks and do not combine them: a polygon followed by a circle leaves only
    // the circle's answer. Moving a block therefore changes the result of actions that carry
    // several tests.
    bool tested = false;
    static world_point2d polygon[maximum_filter_polygon_points];
    const int16 corners =
        read_action_parameter_list(action, four_cc("poly"), _parameter_world_point2d, polygon, maximum_filter_polygon_points);
    if (corners > 0) {
        const bool closed = action_has_flag(action, four_cc("clpo"));
        for (int16 i = 0; i < list.count; ++i) {
            const world_point2d p = {list.entries[i].position.x, list.entries[i].position.y};
            list.entries[i].inside = point_in_convex_polygon2d(&p, polygon, corners, closed);
        }
        tested = true;
    }
    world_point2d centre;
    // A fixed point has priority over a unit as the centre. The unit is used only if its
    // identifier resolves to exactly one index, and without any centre the radius is ignored and
    // the circle does not count as a test.
    bool has_centre = read_action_parameter_point2d(action, four_cc("cent"), &centre);
    int16 centre_identifier, centre_unit;
    if (!has_centre &&
        read_action_parameter_short(action, four_cc("cemo"), _parameter_monster_identifier, &centre_identifier) &&
        monster_identifiers_to_indices(&centre_identifier, &centre_unit, 1) == 1) {
        centre = unit_position(centre_unit);
        has_centre = true;
    }
    int32 radius;
    if (has_centre && read_action_parameter_long(action, four_cc("radi"), _parameter_world_distance, &radius)) {
        for (int16 i = 0; i < list.count; ++i) {
            const world_point2d p = {list.entries[i].position.x, list.entries[i].position.y};
            list.entries[i].inside = inside_circle(p, centre, radius);
        }
        tested = true;
    }
    if (action_has_flag(action, four_cc("_map"))) {
        for (int16 i = 0; i < list.count; ++i)
            list.entries[i].inside = 1;
        tested = true;
    }
    if (action_has_flag(action, four_cc("bmon"))) {
        replace_by_units(list, [](const monster_data *m) { return (m->order_flags & _order_panicked) != 0; });
        tested = true;
    }
    int32 team;
    if (read_action_parameter_long(action, four_cc("team"), _parameter_integer, &team)) {
        // Units flagged as unscored are left out, and so are those whose marker starts them out of
        // play. A unit with no marker passes that last check.
        replace_by_units(list, [team](const monster_data *m) {
            const marker_data *marker = find_unit_marker_by_identifier(int16(m->identifier));
            return m->team == team && !(m->order_flags & _order_unscored) &&
                   (!marker || !(marker->flags & _unit_marker_starts_out_of_play));
        });
        tested = true;
    }
    int32 first;
    if (read_action_parameter_long(action, four_cc("coun"), _parameter_integer, &first)) {
        // Marks by place in the list alone: with 2 and five entries, 0 and 1 are inside and the
        // others outside. As the last test it also cuts down a list refilled with units by the
        // tests above.
        for (int16 i = 0; i < list.count; ++i)
            list.entries[i].inside = i < first;
        tested = true;
    }
    return tested;
}

// Writes one result: the identifiers (or positions) of the entries with the mark.
bool write_result(int16 action, int16 receiver, uint32 result_name, bool inside, bool positions, int16 element_type,
                  int32 limit, const candidate_list &list)
{
    int32 name;
    // The action's parameter holds the name under which the receiver gets the result. Without it
    // this result was not asked for, and nothing on the receiver is touched.
    if (!read_action_parameter_long(action, result_name, _parameter_field_name, &name))
        return false;
    static world_point2d points[maximum_candidates];
    static int16 identifiers[maximum_candidates];
    int16 n = 0;
    // The limit counts written entries, not examined ones, and applies to each result separately.
    // A limit of 0 or less writes an empty result.
    for (int16 i = 0; i < list.count && n < limit; ++i) {
        if ((list.entries[i].inside != 0) != inside)
            continue;
        points[n] = {list.entries[i].position.x, list.entries[i].position.y};
        identifiers[n] = list.entries[i].identifier;
        ++n;
    }
    // A result always replaces the old one, also with an empty one.
    if (positions)
        set_action_parameter(receiver, uint32(name), _parameter_world_point2d, n, points);
    else
        set_action_parameter(receiver, uint32(name), element_type, n, identifiers);
    // False also after an empty list was stored, so the caller learns whether something was found,
    // not whether the receiver changed.
    return n > 0;
}

} // namespace

int16 geometry_filter_action_proc(int16 action)
{
    map_action_parameter_ref subjects;
    // An empty subject list does not count as a source, so it does not clash with 'type' or
    // 'obje'.
    const bool from_units =
        find_action_parameter(&subjects, action, _search_include_empty, four_cc("subj"), _parameter_monster_identifier) &&
        subjects.count > 0;
    int32 kind;
    const bool from_kind = read_action_parameter_long(action, four_cc("type"), _parameter_field_name, &kind);
    const bool from_objects = find_action_parameter(nullptr, action, 0, four_cc("obje"), _parameter_object_identifier);
    // The sources exclude one another; with two or more nothing is tested and old results stay as
    // they were. With none, the action can still work if a test supplies the units.
    if (int(from_units) + int(from_kind) + int(from_objects) >= 2)
        return 0;

    static candidate_list list;
    // The list is static and still holds the last call's entries, so the count has to be reset
    // before anything is added.
    list.count = 0;
    static int16 identifiers[maximum_candidates];
    if (from_units) {
        const int16 n = read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier, identifiers,
                                                   maximum_candidates);
        if (action_has_flag(action, four_cc("mark")))
            add_unit_markers(action, identifiers, n, list);
        else
            add_units(action, identifiers, n, list);
    } else if (from_kind) {
        add_objects_of_kind(tag(kind), list);
    } else if (from_objects) {
        const int16 n = read_action_parameter_list(action, four_cc("obje"), _parameter_object_identifier, identifiers,
                                                   maximum_candidates);
        add_listed_objects(identifiers, n, list);
    }
    // These two tests build their own list, so an empty one is no reason to stop before them. For
    // the other tests an empty list ends the action here, and earlier results are not cleared.
    const bool replaced_by_units = action_has_flag(action, four_cc("bmon")) ||
                                   find_action_parameter(nullptr, action, 0, four_cc("team"), _parameter_integer);
    if (list.count == 0 && !replaced_by_units)
        return 0;
    if (!run_tests(action, list))
        return 0;

    // Identifiers of units when units were the source or filled the list.
    const int16 element_type =
        from_units || replaced_by_units ? _parameter_monster_identifier : _parameter_object_identifier;
    // Results go to this action itself unless 'resu' names another; if that one cannot be found,
    // nothing is written.
    int16 receiver = action;
    int16 receiver_identifier;
    if (read_action_parameter_short(action, four_cc("resu"), _parameter_action_identifier, &receiver_identifier)) {
        receiver = find_map_action(receiver_identifier);
        if (receiver == NONE)
            return 0;
    }
    // Taken after the tests, because they may have refilled the list. Without '_max' the limit
    // equals the list's length and so cuts nothing.
    int32 limit = list.count;
    if (read_action_parameter_long(action, four_cc("_max"), _parameter_integer, &limit))
        limit = int16(limit);
    bool written = false;
    // The call stands left of the || so that it runs in each of these lines. With written first,
    // one success would skip the remaining results and leave their old values on the receiver.
    written = write_result(action, receiver, four_cc("insi"), true, false, element_type, limit, list) || written;
    written = write_result(action, receiver, four_cc("outs"), false, false, element_type, limit, list) || written;
    written = write_result(action, receiver, four_cc("inlo"), true, true, element_type, limit, list) || written;
    written = write_result(action, receiver, four_cc("oulo"), false, true, element_type, limit, list) || written;
    return written ? _action_success : 0;
}

} // namespace vask
