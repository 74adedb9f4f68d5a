// Squads and platoons: the registration of squads with their platoon, the choice
// and change of the platoon's state, and the placement of a platoon's squads in
// formation. Called through the procedure table and by the platoon states.
#include "map_actions/platoons.h"

#include "map_actions/map_actions.h"
#include "map_actions/unit_behaviours.h"
#include "simulation/monster_identifiers.h"

#include <cstring>

namespace vask {

namespace {

// Keeps squads, platoons and their states tied together through action parameters. A platoon run
// draws a state from "stat", records it in "#cst" and triggers whichever state is current.
// Changing the state empties "#squ" and triggers the squads of "init", which find the platoon
// through "#owp" and append themselves, so the list must exist and the owner be set before they
// run. Placement reads "#squ" and turns each squad's offset from the platoon's centre into a
// movement order.
constexpr uint32 platoon_code = four_cc("plat");
constexpr uint32 squad_code = four_cc("squa");
constexpr int16 maximum_platoon_squads = maximum_search_actions;

// The parameter must belong to the action itself, and an empty one counts as found, so callers can
// tell an emptied list, to which squads may be added, from one that does not exist.
bool own_parameter(map_action_parameter_ref *ref, int16 action, uint32 name)
{
    return find_action_parameter(ref, action, _search_own_only | _search_include_empty, name,
                                 _parameter_action_identifier);
}

// The action the first element of the parameter names, or NONE.
int16 first_named_action(int16 action, uint32 name)
{
    int16 identifier;
    if (!read_action_parameter_short(action, name, _parameter_action_identifier, &identifier))
        return NONE;
    return find_map_action(identifier);
}

// units needs room for maximum_applied_identifiers entries. The result is the count that the
// conversion to indices gives back, not the count listed; callers take 0 for a squad without
// units.
int16 squad_units(int16 squad, int16 *units)
{
    int16 identifiers[maximum_applied_identifiers];
    const int16 n = read_action_parameter_list(squad, four_cc("subj"), _parameter_monster_identifier, identifiers,
                                               maximum_applied_identifiers);
    return monster_identifiers_to_indices(identifiers, units, n);
}

// The offset (x, y) turned counter-clockwise by theta (table values, 16384 = 1).
world_point2d rotated(int64 x, int64 y, angle theta)
{
    // The table values are scaled by 16384, so the products are summed in 64 bits and shifted back
    // by 14. For a quarter turn, c = 0 and s = 16384, and (1000, 0) becomes (0, 1000).
    const int64 c = angle_cosine(theta), s = angle_sine(theta);
    return {int32((x * c - y * s) >> 14), int32((x * s + y * c) >> 14)};
}

} // namespace

int16 read_platoon_squads(int16 platoon, int16 *identifiers, int16 maximum)
{
    map_action_parameter_ref ref;
    if (!own_parameter(&ref, platoon, four_cc("#squ")))
        return NONE;
    const int16 n = min_of(ref.count, maximum);
    if (n > 0)
        std::memcpy(identifiers, action_parameter_data(&ref), size_t(n) * sizeof(int16));
    return n;
}

int16 squad_action_proc(int16 action)
{
    const int16 owner = first_named_action(action, four_cc("#owp"));
    map_action_parameter_ref ref;
    if (owner == NONE || !own_parameter(&ref, owner, four_cc("#squ")))
        return 0;
    const int16 identifier = get_map_action_identifier(action);
    // The identifier is appended without a search for an earlier entry. A rebuild starts clean
    // because initialize_platoon_squads empties "#squ" before it triggers the squads.
    grow_action_parameter(&ref, 1, &identifier);
    return 0;
}

int16 platoon_action_proc(int16 action)
{
    map_action_parameter_ref stat;
    if (find_action_parameter(&stat, action, 0, four_cc("stat"), _parameter_action_identifier) && stat.count > 0) {
        const int16 k = int16(game_random() % uint16(stat.count));
        const int16 identifier = static_cast<const int16 *>(action_parameter_data(&stat))[k];
        // The identifier is copied out before its list is deleted. The deletion keeps later runs
        // from drawing from this list again, so the state in "#cst" stays.
        delete_action_parameter(&stat);
        set_platoon_state(action, find_map_action(identifier));
    }
    const int16 state = first_named_action(action, four_cc("#cst"));
    // Also reached when the drawn identifier names no action, since set_platoon_state then empties
    // "#cst".
    if (state == NONE)
        return _action_finished;
    const int16 identifier = get_map_action_identifier(action);
    set_action_parameter(state, four_cc("#own"), _parameter_action_identifier, 1, &identifier);
    trigger_map_action(state);
    return 0;
}

void set_platoon_state(int16 platoon, int16 state)
{
    if (!get_map_action(platoon) || get_map_action_type(platoon) != platoon_code)
        return;
    if (state == NONE || !get_map_action(state)) {
        set_action_parameter(platoon, four_cc("#cst"), _parameter_action_identifier, 0, nullptr);
        return;
    }
    const int32 fresh = NONE;
    // Overwritten at each change, so that a state made current again does not go on from the sub
    // state it had reached.
    set_action_parameter(state, four_cc("#sub"), _parameter_integer, 1, &fresh);
    const int16 identifier = get_map_action_identifier(state);
    set_action_parameter(platoon, four_cc("#cst"), _parameter_action_identifier, 1, &identifier);
    initialize_platoon_squads(platoon);
}

void initialize_platoon_squads(int16 platoon)
{
    if (!get_map_action(platoon) || get_map_action_type(platoon) != platoon_code)
        return;
    // The list is emptied, not removed: squad_action_proc appends only to a "#squ" that exists.
    set_action_parameter(platoon, four_cc("#squ"), _parameter_action_identifier, 0, nullptr);
    int16 squads[maximum_platoon_squads];
    const int16 n =
        read_action_parameter_list(platoon, four_cc("init"), _parameter_action_identifier, squads, maximum_platoon_squads);
    const int16 identifier = get_map_action_identifier(platoon);
    for (int16 i = 0; i < n; ++i) {
        const int16 squad = find_map_action(squads[i]);
        if (squad == NONE)
            continue;
        set_action_parameter(squad, four_cc("#owp"), _parameter_action_identifier, 1, &identifier);
        trigger_map_action(squad);
    }
}

void place_platoon(int16 platoon, const world_point2d &target, angle facing)
{
    if (!get_map_action(platoon) || get_map_action_type(platoon) != platoon_code)
        return;
    world_point2d centre;
    int16 reference_facing;
    if (!read_action_parameter_point2d(platoon, four_cc("cent"), &centre) ||
        !read_action_parameter_short(platoon, four_cc("faci"), _parameter_angle, &reference_facing))
        return;
    int16 squads[maximum_platoon_squads];
    const int16 n = read_platoon_squads(platoon, squads, maximum_platoon_squads);
    for (int16 i = 0; i < n; ++i) {
        const int16 squad = find_map_action(squads[i]);
        if (squad != NONE)
            place_squad(squad, centre, target, angle(reference_facing), facing);
    }
}

void place_squad(int16 squad, const world_point2d &reference, const world_point2d &target, angle reference_facing,
                 angle facing)
{
    int16 units[maximum_applied_identifiers];
    const int16 n = get_map_action_type(squad) == squad_code ? squad_units(squad, units) : int16(0);
    // Stays 0 when the squad has no "faci", so the squad then faces the way the platoon does.
    int16 offset_facing = 0;
    read_action_parameter_short(squad, four_cc("faci"), _parameter_angle, &offset_facing);
    world_point2d centre;
    int32 formation;
    // An action of another type counts as having no units. That, a missing centre or a missing
    // formation reports the squad as succeeded instead of giving an order.
    if (n == 0 || !read_action_parameter_point2d(squad, four_cc("cent"), &centre) ||
        !read_action_parameter_long(squad, four_cc("form"), _parameter_integer, &formation)) {
        map_action_succeeded(squad);
        return;
    }
    // The squad's offset from reference is turned by the change of facing, then added to target.
    // With reference (0, 0), a centre of (1000, 0), a quarter turn and target (5000, 5000), the
    // squad goes to (5000, 6000).
    const world_point2d r = rotated(int64(centre.x) - reference.x, int64(centre.y) - reference.y,
                                    angle(facing - reference_facing));
    const world_point2d destination = {int32(int64(target.x) + r.x), int32(int64(target.y) + r.y)};
    // The squad's own facing is added to the platoon's facing, not to the turn.
    order_movement(get_map_action_identifier(squad), units, n, destination,
                   _movement_formation_placement | _movement_final_facing, uint16(offset_facing + facing),
                   int16(formation));
}

void report_empty_squad(int16 squad)
{
    int16 units[maximum_applied_identifiers];
    if (squad_units(squad, units) == 0)
        map_action_succeeded(squad);
}

} // namespace vask
