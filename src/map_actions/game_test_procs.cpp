// The game-state tests ('ngty', 'plan', 'plyc'), the team goal ('goal') and the
// threshold set-up of groups ('spup'). Called through the procedure table.
#include "map_actions/action_procs.h"
#include "map_actions/control_procs.h"
#include "map_actions/game_test_procs.h"
#include "map_actions/map_actions.h"
#include "map_actions/simulation_seams.h"
#include "shell/world_clock.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"

#include <cstring>

namespace vask {

// Answers script questions about the running game and builds sub-groups from templates. The tests
// read conditions from the action's parameters and flags, where an absent one leaves the result
// alone, and return _action_success or 0; the goal and threshold procedures act and return 0 in
// either case. The threshold path turns a group's identifiers into unit indices, picks a set-up by
// their number and calls make_group_from_template for each template it finds. Units are drawn from
// one shared array in which taken entries become NONE, so the order of the templates decides who
// gets which units.
int16 game_type_test_action_proc(int16 action)
{
    const game_data_record &g = *get_game_data();
    bool result = true;
    int32 kinds[10];
    const int16 n = read_action_parameter_list(action, four_cc("type"), _parameter_integer, kinds, 10);
    // A list of kinds turns the default pass into a fail until one entry equals the game's scoring
    // kind; without a list the kind is not tested.
    if (n > 0) {
        result = false;
        for (int16 i = 0; i < n; ++i)
            result = result || kinds[i] == int32(g.scoring_kind);
    }
    int32 least = 0, team;
    read_action_parameter_long(action, four_cc("scor"), _parameter_integer, &least);
    if (read_action_parameter_long(action, four_cc("team"), _parameter_integer, &team)) {
        result = true;
        const bool ties = action_has_flag(action, four_cc("ties"));
        team_ranking rankings[16];
        const int16 count = get_team_rankings(rankings);
        // Only entries at place 0 matter. Without the 'ties' flag another team at place 0 fails
        // the test, so a shared lead is not enough: with teams 1 and 2 both at place 0, asking for
        // team 1 fails whichever entry comes first.
        for (int16 i = 0; i < count; ++i) {
            if (rankings[i].place != 0)
                continue;
            if (rankings[i].team == team) {
                result = rankings[i].score >= least;
            } else if (!ties) {
                result = false;
                break;
            }
        }
    }
    int32 least_difficulty;
    // Checked last, so a level below the parameter fails the action whatever the earlier tests
    // found; an equal level passes.
    if (read_action_parameter_long(action, four_cc("patc"), _parameter_integer, &least_difficulty) &&
        get_difficulty_level() < least_difficulty)
        result = false;
    return result ? _action_success : 0;
}

int16 game_phase_test_action_proc(int16 action)
{
    const game_data_record &g = *get_game_data();
    bool result = true;
    if (action_has_flag(action, four_cc("plan")) && g.phase == _phase_pregame)
        result = false;
    if (action_has_flag(action, four_cc("deth")) && g.phase != _phase_overtime)
        result = false;
    if (action_has_flag(action, four_cc("over")) && g.phase != _phase_postgame)
        result = false;
    int32 seconds;
    // Passes once the countdown has fallen to the given seconds times 30: for 10 seconds, 300
    // passes and 301 fails. The 64-bit product keeps a large script value from overflowing.
    if (read_action_parameter_long(action, four_cc("time"), _parameter_integer, &seconds) &&
        int64(g.phase_countdown) > int64(seconds) * 30)
        result = false;
    return result ? _action_success : 0;
}

namespace {

// One comparison of 'plyc': true while it holds (or is absent).
bool compare_count(int16 action, uint32 name, int32 value, int sense)
{
    int32 x;
    if (!read_action_parameter_long(action, name, _parameter_integer, &x))
        return true;
    // The game's value stands on the left and the script's on the right, both bounds strict:
    // 'pc_<' with 4 holds for 3 players but not for 4.
    return sense == 0 ? value == x : sense < 0 ? value < x : value > x;
}

} // namespace

int16 player_count_test_action_proc(int16 action)
{
    // For teams the array's high_water is the number compared, unlike players, who are counted one
    // by one below.
    const int32 teams = get_team_array()->high_water;
    if (!compare_count(action, four_cc("tc_="), teams, 0) || !compare_count(action, four_cc("tc_<"), teams, -1) ||
        !compare_count(action, four_cc("tc_>"), teams, 1))
        return 0;
    int32 dummy;
    // The values read here are thrown away; the reads only find out whether a player comparison
    // exists, so that the array is not walked for nothing. compare_count reads them again.
    if (read_action_parameter_long(action, four_cc("pc_="), _parameter_integer, &dummy) ||
        read_action_parameter_long(action, four_cc("pc_<"), _parameter_integer, &dummy) ||
        read_action_parameter_long(action, four_cc("pc_>"), _parameter_integer, &dummy)) {
        int32 players = 0;
        const data_array *array = get_player_array();
        for (int16 i = 0; i < array->high_water; ++i)
            players += player_counted(i) ? 1 : 0;
        if (!compare_count(action, four_cc("pc_="), players, 0) || !compare_count(action, four_cc("pc_<"), players, -1) ||
            !compare_count(action, four_cc("pc_>"), players, 1))
            return 0;
    }
    return _action_success;
}

int16 team_goal_action_proc(int16 action)
{
    int32 team;
    map_action_parameter_ref poly;
    // Both parameters are needed; with either one absent the goal is left as it was. The polygon
    // is handed over as a point count and the parameter's own data.
    if (read_action_parameter_long(action, four_cc("team"), _parameter_integer, &team) &&
        find_action_parameter(&poly, action, 0, four_cc("poly"), _parameter_world_point2d))
        set_flag_goal(int16(team), poly.count, action_parameter_data(&poly));
    return 0;
}

void compute_unit_distances(int32 *distances, const world_point2d *centre, const int16 *units, int16 n)
{
    for (int16 i = 0; i < n; ++i) {
        const monster_data *m = units[i] == NONE ? nullptr : get_monster_data(units[i]);
        const object_data *body = m ? get_object_data(m->body) : nullptr;
        if (!body) {
            distances[i] = 0x7FFFFFFF;
        } else if (!centre) {
            // Equal distances make take_nearest_unit fall back to list order, so without a centre
            // units are drawn from the front of the list.
            distances[i] = 0;
        } else {
            const world_point2d p = {body->position.x, body->position.y};
            // The cap at 32767 keeps a present unit below the 0x7FFFFFFF of a missing one, however
            // far away it stands.
            distances[i] = min_of<int32>(world_distance2d(centre, &p), 32767);
        }
    }
}

// Scans for the smallest distance among entries that are not NONE. The strict comparison gives
// ties to the lower index: distances 50, 20, 20 are taken in the order 1, 2, 0. The distances stay
// untouched, since the NONE written into units is what marks an entry as taken.
int16 take_nearest_unit(const int32 *distances, int16 *units, int16 n)
{
    int16 best = NONE;
    for (int16 i = 0; i < n; ++i)
        if (units[i] != NONE && (best == NONE || distances[i] < distances[best]))
            best = i;
    if (best == NONE)
        return NONE;
    const int16 unit = units[best];
    units[best] = NONE;
    return unit;
}

// Creates the group first and fills it afterwards, so a valid action comes back even when no units
// are left or the subject parameter cannot be added. The caller's units array is changed: drawn
// entries become NONE and are not available to the next template.
int16 make_group_from_template(int16 template_action, int16 *units, int16 n)
{
    const int16 group = copy_map_action(NONE);
    if (group == NONE)
        return NONE;
    world_point2d centre;
    const bool has_centre = read_action_parameter_point2d(template_action, four_cc("deci"), &centre);
    int32 distances[maximum_applied_identifiers];
    // The distances array has this many entries, so units past the limit are not considered.
    n = min_of<int16>(n, maximum_applied_identifiers);
    compute_unit_distances(distances, has_centre ? &centre : nullptr, units, n);
    for (int16 i = 0; i < n; ++i)
        if (units[i] == NONE)
            distances[i] = 0x7FFFFFFF;
    set_map_action_type(group, four_cc("grou"));
    map_action_parameter_ref subjects;
    if (!add_action_parameter(&subjects, group, four_cc("subj"), _parameter_monster_identifier))
        return group;
    int16 available = 0;
    for (int16 i = 0; i < n; ++i)
        available = int16(available + (units[i] != NONE));
    // An integer 'coun' is a number of units, a fixed one a share of those still available,
    // rounded down: 7 available and 0x8000 (one half) give 3. With neither, the default is all of
    // them. The pin then stops a script from asking for more than there are.
    int32 wanted = available, fraction;
    if (!read_action_parameter_long(template_action, four_cc("coun"), _parameter_integer, &wanted) &&
        read_action_parameter_long(template_action, four_cc("coun"), _parameter_fixed, &fraction))
        wanted = int32((int64(available) * fraction) >> 16);
    wanted = pin<int32>(wanted, 0, available);
    for (int32 i = 0; i < wanted; ++i) {
        const int16 unit = take_nearest_unit(distances, units, n);
        if (unit == NONE)
            break;
        // Groups store identifiers while the drawing works with array indices, so each unit is
        // translated back here.
        int16 identifier = int16(get_monster_data(unit)->identifier);
        grow_action_parameter(&subjects, 1, &identifier);
    }
    int16 states[maximum_search_actions];
    const int16 state_count =
        read_action_parameter_list(template_action, four_cc("init"), _parameter_action_identifier, states, 16);
    if (state_count > 0)
        set_group_state_actions(group, states, state_count);
    return group;
}

int16 threshold_setup_action_proc(int16 action)
{
    int16 owner_identifier;
    if (!read_action_parameter_short(action, four_cc("owgr"), _parameter_action_identifier, &owner_identifier))
        return 0;
    const int16 owner = find_map_action(owner_identifier);
    map_action_parameter_ref thresholds_ref, setups_ref;
    // The thresholds divide the unit counts into ranges, one more than there are thresholds, so
    // the set-up list must be exactly one longer; any other length ends the procedure before
    // anything is changed.
    if (owner == NONE ||
        !find_action_parameter(&thresholds_ref, action, _search_include_empty, four_cc("thre"), _parameter_integer) ||
        !find_action_parameter(&setups_ref, action, _search_include_empty, four_cc("setu"), _parameter_field_name) ||
        setups_ref.count != thresholds_ref.count + 1)
        return 0;
    int16 identifiers[maximum_applied_identifiers], units[maximum_applied_identifiers];
    const int16 listed = read_action_parameter_list(owner, four_cc("subj"), _parameter_monster_identifier, identifiers,
                                                    maximum_applied_identifiers);
    if (listed == 0)
        return 0;
    const int16 m = monster_identifiers_to_indices(identifiers, units, listed);
    int16 i = 0;
    int32 threshold;
    // Stops at the first threshold that is not below the unit count. With thresholds 3 and 6, 3
    // units select set-up 0, 5 units set-up 1 and 7 units set-up 2.
    while (i < thresholds_ref.count &&
           read_action_parameter_long(action, four_cc("thre"), _parameter_integer, &threshold, i) && m > threshold)
        ++i;
    int32 setup_name;
    if (!read_action_parameter_long(action, four_cc("setu"), _parameter_field_name, &setup_name, i))
        return 0;
    int16 templates[maximum_applied_identifiers];
    map_action_parameter_ref chosen;
    // The set-up value is itself the name of another parameter on this action, which lists the
    // templates. It is looked up before the old children are deleted, so a missing one leaves them
    // in place, while an empty one passes and clears them.
    if (!find_action_parameter(&chosen, action, _search_include_empty, uint32(setup_name), _parameter_action_identifier))
        return 0;
    const int16 template_count = read_action_parameter_list(action, uint32(setup_name), _parameter_action_identifier,
                                                            templates, maximum_applied_identifiers);

    int16 children[maximum_applied_identifiers];
    const int16 old = read_action_parameter_list(action, four_cc("chil"), _parameter_action_identifier, children,
                                                 maximum_applied_identifiers);
    // The old sub-groups go before their identifiers do; once the 'chil' parameters are deleted,
    // the list of what to delete would be gone.
    apply_to_action_list(delete_map_action, children, old);
    map_action_parameter_ref ref;
    while (find_action_parameter(&ref, action, _search_own_only | _search_include_empty, four_cc("chil"),
                                 _parameter_action_identifier))
        delete_action_parameter(&ref);
    if (!add_action_parameter(&ref, action, four_cc("chil"), _parameter_action_identifier))
        return 0;
    // The children array is reused for the new identifiers. It cannot overflow, as at most one is
    // stored per template and both arrays have the same size.
    int16 made = 0;
    for (int16 t = 0; t < template_count; ++t) {
        const int16 template_action = find_map_action(templates[t]);
        if (template_action == NONE)
            continue;
        const int16 group = make_group_from_template(template_action, units, m);
        if (group == NONE)
            continue;
        const int16 identifier = get_map_action_identifier(group);
        // Making the group created an action and added parameters, so the reference taken earlier
        // is renewed before the list is grown through it.
        refresh_action_parameter_ref(&ref, ref.action, ref.parameter);
        grow_action_parameter(&ref, 1, &identifier);
        children[made++] = identifier;
    }
    // The owner receives the new sub-groups as its state actions, in template order, also when
    // none were made. Units that no template took belong to none of the new groups.
    set_group_state_actions(owner, children, made);
    return 0;
}

} // namespace vask
