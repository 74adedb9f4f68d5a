// The script's general test of a set of units ('tuni'): counts, strength ratio,
// average vitality and power, equipment, orders, difficulty and nearness of
// enemies. Called through the procedure table.
#include "map_actions/action_procs.h"
#include "map_actions/map_actions.h"
#include "map_actions/simulation_seams.h"
#include "map_actions/test_units_proc.h"
#include "map_actions/unit_behaviours.h"
#include "tag_files/definitions.h"
#include "shell/world_clock.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/projectiles.h"

#include <cstdlib>

namespace vask {

namespace {

// Gathers units by team or from a list, narrows them by polygon, radius and being in play, then
// checks them against the conditions the action's parameters give. One result starts true and
// failed conditions turn it false, so an action without conditions succeeds. The order of the
// steps matters: the player-order and nearness tests start the result anew and drop what earlier
// steps found. The largest count and a vitality baseline are carried from run to run in the
// action's '#glo' record.
constexpr int16 maximum_tested_units = 400;
constexpr int32 largest_int32 = 0x7FFFFFFF;
constexpr uint32 object_selected = 0x10000;
constexpr uint32 object_hidden_or_gone = 0x200;

struct test_units_state {
    // The highest number of units gathered in any run so far, before filtering. The averages
    // divide by it, so units lost or filtered out pull them down.
    int16 largest_count;
    int16 reserved;
    // The average vitality, in 16.16 fixed point, at the first run after activation; 'devi'
    // measures from it.
    int32 vitality_baseline;
};
static_assert(sizeof(test_units_state) == 8);
const byte_swap_code test_units_state_byte_swap[] = {_bs_begin_group, 1, _bs_2byte, 2, _bs_4byte, _bs_end_group, 0};

// Null when either the unit or its body is missing, so callers need one check.
const object_data *body_of(int16 unit)
{
    const monster_data *m = get_monster_data(unit);
    return m ? get_object_data(m->body) : nullptr;
}

// A unit without a body counts as standing at 0, 0.
world_point2d position_of(int16 unit)
{
    const object_data *body = body_of(unit);
    return body ? world_point2d{body->position.x, body->position.y} : world_point2d{0, 0};
}

// Sums are formed in 64 bits and the result held to the i32 range, so no machine wraps differently.
int32 saturate(int64 value) { return int32(pin<int64>(value, -largest_int32 - 1, largest_int32)); }

} // namespace

// The limit is exclusive, so a radius of 0 holds no unit.
bool unit_within_radius(int16 unit, const world_point2d *point, int32 radius)
{
    const world_point2d p = position_of(unit);
    return world_distance2d(&p, point) < radius;
}

// Certain up to near, impossible from far on, and a chance that falls evenly in between. With near
// 1000, far 2000 and a distance of 1500, the draw's upper bits must be below 500 * 256 / 1000 =
// 128.
bool objects_close(int16 a, int16 b, int32 near, int32 far)
{
    const object_data *oa = get_object_data(a), *ob = get_object_data(b);
    if (!oa || !ob)
        return false;
    const world_point2d pa = {oa->position.x, oa->position.y}, pb = {ob->position.x, ob->position.y};
    const int32 d = world_distance2d(&pa, &pb);
    if (d >= far)
        return false;
    if (d <= near)
        return true;
    // Drawn only for distances between the limits, so the clear cases leave the random sequence
    // alone.
    const int32 r = int32(game_random() >> 8);
    const int16 span = int16(far - near);
    return span != 0 && r < ((far - d) * 256) / span;
}

int16 test_units_action_proc(int16 action)
{
    const map_action *self = get_map_action(action);
    if (!self)
        return 0;
    const bool first_run = self->flags & _map_action_activated_since_execution;
    bool result = true;
    test_units_state state = {};
    // Without a stored record the zeros stand: no largest count and no baseline yet.
    read_state_record(action, four_cc("#glo"), &state, int16(sizeof state), test_units_state_byte_swap);

    // 1. The units.
    static int16 units[maximum_tested_units];
    int16 n = 0;
    int32 team;
    // A 'team' parameter takes precedence, and 'subj' is then not read.
    if (read_action_parameter_long(action, four_cc("team"), _parameter_integer, &team)) {
        const data_array *monsters = get_monster_array();
        for (int16 i = 0; i < monsters->high_water && n < maximum_tested_units; ++i) {
            const monster_data *m = get_monster_data(i);
            if (m && m->team == team)
                units[n++] = i;
        }
    } else {
        // Static like the other large arrays here, so calls share it and must not overlap. Entries
        // are read only up to the count filled in the same call.
        static int16 identifiers[maximum_tested_units];
        const int16 listed = read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier,
                                                        identifiers, maximum_tested_units);
        n = monster_identifiers_to_indices(identifiers, units, listed);
    }
    // Must come before the filters, or units that leave the area would not lower the averages.
    state.largest_count = max_of(state.largest_count, n);
    // Reverses both the polygon and the radius test, keeping the units outside.
    const bool reverse = action_has_flag(action, four_cc("repo"));
    // Acts on the tested units only in the polygon and radius steps; without those parameters
    // invisible units stay in. It also passes over invisible enemies in the nearness step.
    const bool ignore_invisible = action_has_flag(action, four_cc("igin"));

    // 2. The polygon.
    static world_point2d polygon[256];
    const int16 corners = read_action_parameter_list(action, four_cc("poly"), _parameter_world_point2d, polygon, 256);
    if (corners > 0) {
        const bool closed = action_has_flag(action, four_cc("clpo"));
        int16 kept = 0;
        for (int16 i = 0; i < n; ++i) {
            const world_point2d p = position_of(units[i]);
            const bool inside = point_in_convex_polygon2d(&p, polygon, corners, closed);
            // The array is compacted in place, which works because kept never runs ahead of i.
            // Invisible units are dropped under 'igin' whether or not the test is reversed.
            if (inside != reverse && !(ignore_invisible && monster_is_invisible(units[i])))
                units[kept++] = units[i];
        }
        n = kept;
    }
    // 3. The radius.
    world_point2d circle[2];
    const int16 points = read_action_parameter_list(action, four_cc("radi"), _parameter_world_point2d, circle, 2);
    if (points > 0) {
        int32 radius = 0;
        // One point is a centre whose radius comes from 'crad', and a missing 'crad' leaves 0.
        // With two points the second lies on the rim, so their distance is the radius.
        if (points == 1)
            read_action_parameter_long(action, four_cc("crad"), _parameter_world_distance, &radius);
        else
            radius = world_distance2d(&circle[0], &circle[1]);
        int16 kept = 0;
        for (int16 i = 0; i < n; ++i) {
            const object_data *body = body_of(units[i]);
            // These units are dropped before the distance test, so 'repo' does not bring them back
            // as units outside.
            if (!body || (body->flags & object_hidden_or_gone) || (ignore_invisible && monster_is_invisible(units[i])))
                continue;
            if (unit_within_radius(units[i], &circle[0], radius) != reverse)
                units[kept++] = units[i];
        }
        n = kept;
    }
    // 4. Out of play.
    n = remove_removed_monsters(units, n);

    // 5. Final waypoints.
    world_point2d destination;
    if (read_action_parameter_point2d(action, four_cc("fwan"), &destination)) {
        // Every unit must have a path ending near the destination. The first failure stops the
        // loop, and an empty set passes.
        for (int16 i = 0; i < n && result; ++i) {
            const monster_data *m = get_monster_data(units[i]);
            if (m->path_point_count <= 0) {
                result = false;
            } else {
                // The index is held to 3: a path of 2 points is judged by index 1, a path of 6 by
                // index 3.
                const int16 last = min_of<int16>(int16(m->path_point_count - 1), 3);
                result = world_distance2d(&m->path_points[last], &destination) <= 1536;
            }
        }
    }
    // 6. Strength ratio.
    int64 power_sums[2] = {0, 0};
    int64 power_total = 0;
    for (int16 i = 0; i < n; ++i) {
        const monster_data *m = get_monster_data(units[i]);
        const int16 power = monster_power(units[i]);
        power_total += power;
        // Only teams 0 and 1 enter the ratio, while units of any team add to the total used for
        // the average.
        if (m->team == 0 || m->team == 1)
            power_sums[m->team] += power;
    }
    // Team 0's strength over team 1's in 16.16 fixed point: 300 against 200 gives 300 * 65536 /
    // 200 = 98304, or 1.5. With no strength on team 1 the ratio is the largest value, even if team
    // 0 has none either.
    const int32 ratio = power_sums[1] == 0 ? largest_int32 : saturate(power_sums[0] * 65536 / power_sums[1]);
    int32 value;
    // Both ratio limits are inclusive: a ratio equal to the value passes.
    if (read_action_parameter_long(action, four_cc("por<"), _parameter_fixed, &value) && ratio > value)
        result = false;
    if (read_action_parameter_long(action, four_cc("por>"), _parameter_fixed, &value) && ratio < value)
        result = false;
    // 7. Counts.
    if (read_action_parameter_long(action, four_cc("___>"), _parameter_integer, &value) && !(n > value))
        result = false;
    // Strict, as '___>' is: 5 units against a value of 5 fail both. The count is what the filters
    // left.
    if (read_action_parameter_long(action, four_cc("___<"), _parameter_integer, &value) && !(n < value))
        result = false;
    if (read_action_parameter_long(action, four_cc("___="), _parameter_integer, &value) && n != value)
        result = false;
    // 8. Averages over the largest count; a body of no vitality counts as 0.
    int64 vitality_sum = 0;
    for (int16 i = 0; i < n; ++i) {
        const object_data *body = body_of(units[i]);
        // The check also keeps a maximum of 0 out of the division.
        if (body && body->maximum_vitality > 0)
            vitality_sum += int64(body->vitality) * 65536 / body->maximum_vitality;
    }
    // With a largest count of 10 and 5 units left at full vitality, the average is 5 * 65536 / 10
    // = 32768, or one half.
    const int32 vitality = state.largest_count > 0 ? saturate(vitality_sum / state.largest_count) : 0;
    // Also 16.16: a total of 50 over a largest count of 10 gives 327680, or 5.0.
    const int32 power = state.largest_count > 0 ? saturate(power_total * 65536 / state.largest_count) : 0;
    // 9. Equipment and state.
    int32 ammunition = -1, mana_fraction = -1;
    // A parameter that is not given leaves its limit at -1, which a count or fraction of 0 or more
    // passes, so the shared loop below needs no separate case for it.
    const bool has_ammo = read_action_parameter_long(action, four_cc("ammo"), _parameter_integer, &ammunition);
    const bool has_mana = read_action_parameter_long(action, four_cc("mana"), _parameter_fixed, &mana_fraction);
    const bool selected = action_has_flag(action, four_cc("sele"));
    const bool taunt = action_has_flag(action, four_cc("taun"));
    if (has_ammo || has_mana || selected || taunt) {
        // One taunting unit is enough, whereas ammunition, mana and selection must hold for every
        // unit. With no units left, 'taun' fails and the other three pass.
        bool taunting = false;
        for (int16 i = 0; i < n; ++i) {
            const monster_data *m = get_monster_data(units[i]);
            int32 mana, maximum;
            monster_mana(units[i], &mana, &maximum);
            if (!(m->ammunition > ammunition))
                result = false;
            // Units without mana are exempt. A unit with 30 of 40 has 49152, or 0.75, and must
            // exceed the given fraction.
            if (maximum > 0 && !(saturate(int64(mana) * 65536 / maximum) > mana_fraction))
                result = false;
            const object_data *body = body_of(units[i]);
            if (selected && !(body && (body->flags & object_selected)))
                result = false;
            taunting = taunting || m->action == _action_taunting;
        }
        if (taunt && !taunting)
            result = false;
    }
    // 10 and 11. Vitality and its change since activation.
    if (read_action_parameter_long(action, four_cc(">vit"), _parameter_fixed, &value) && !(vitality > value))
        result = false;
    if (read_action_parameter_long(action, four_cc("<vit"), _parameter_fixed, &value) && !(vitality < value))
        result = false;
    if (read_action_parameter_long(action, four_cc("devi"), _parameter_fixed, &value)) {
        // The first run only records the baseline and fails, as there is no change to measure yet.
        // Later runs need a change in either direction larger than the value: from 65536 to 45875
        // is 19661, which passes a value of 16384.
        if (first_run) {
            state.vitality_baseline = vitality;
            result = false;
        } else if (!(std::llabs(int64(vitality) - state.vitality_baseline) > value)) {
            result = false;
        }
    }
    // 12. Power.
    if (read_action_parameter_long(action, four_cc(">pow"), _parameter_fixed, &value) && !(power > value))
        result = false;
    if (read_action_parameter_long(action, four_cc("<pow"), _parameter_fixed, &value) && !(power < value))
        result = false;
    // 13. Carried objects.
    int32 held_tag;
    if (read_action_parameter_long(action, four_cc("hold"), _parameter_field_name, &held_tag)) {
        const int16 projectile = get_definition(get_projectile_definitions(), uint32(held_tag));
        int16 carrying = 0;
        for (int16 i = 0; i < n; ++i) {
            // A unit that carries nothing must yield null here and is then not counted.
            const object_data *carried = get_object_data(get_monster_data(units[i])->carried_object);
            if (carried && carried->kind == 4 && projectile != NONE && carried->definition == projectile)
                ++carrying;
        }
        // One carrier is enough unless '_all' is set, when every unit must carry the object. An
        // empty set fails both ways.
        if (carrying == 0 || (action_has_flag(action, four_cc("_all")) && carrying != n))
            result = false;
    }
    // 14. Orders from a player replace the result so far.
    if (action_has_flag(action, four_cc("user"))) {
        // One unit with the flag is enough. Failures from the steps above are forgotten, but the
        // difficulty tests below can still turn the result false.
        result = false;
        for (int16 i = 0; i < n; ++i)
            result = result || (get_monster_data(units[i])->flags & _monster_player_order);
    }
    // 15. Difficulty.
    const int32 difficulty = get_difficulty_level();
    // '>dif' and 'diff' apply the same inclusive lower limit, and '<dif' is an inclusive upper
    // one: at difficulty 2, a value of 2 passes all three.
    if (read_action_parameter_long(action, four_cc(">dif"), _parameter_integer, &value) && difficulty < value)
        result = false;
    if (read_action_parameter_long(action, four_cc("diff"), _parameter_integer, &value) && difficulty < value)
        result = false;
    if (read_action_parameter_long(action, four_cc("<dif"), _parameter_integer, &value) && difficulty > value)
        result = false;
    if (read_action_parameter_long(action, four_cc("=dif"), _parameter_integer, &value) && difficulty != value)
        result = false;
    // 16. Nearness of enemies replaces the result so far.
    int32 band[2];
    const int16 band_values =
        read_action_parameter_list(action, four_cc("clos"), _parameter_world_distance, band, 2);
    if (band_values > 0) {
        // With a single value, far lies just one past near, so no distance falls between them and
        // the test is a sharp limit without a random draw.
        const int32 near = band[0], far = band_values > 1 ? band[1] : band[0] + 1;
        // From here one close pair decides alone, whatever the counts, averages or difficulty
        // gave.
        result = false;
        static int16 enemy_identifiers[maximum_tested_units], enemies[maximum_tested_units];
        const int16 listed = read_action_parameter_list(action, four_cc("enem"), _parameter_monster_identifier,
                                                        enemy_identifiers, maximum_tested_units);
        const int16 enemy_count = monster_identifiers_to_indices(enemy_identifiers, enemies, listed);
        const data_array *monsters = get_monster_array();
        // Stops at the first close pair, which also ends the random draws.
        for (int16 i = 0; i < n && !result; ++i) {
            const monster_data *unit = get_monster_data(units[i]);
            // Asks whether a list was given, not whether its units were found: a list that yields
            // no units leaves the result false instead of falling back to the other teams.
            if (listed > 0) {
                for (int16 e = 0; e < enemy_count && !result; ++e) {
                    if (ignore_invisible && monster_is_invisible(enemies[e]))
                        continue;
                    result = objects_close(unit->body, get_monster_data(enemies[e])->body, near, far);
                }
            } else {
                for (int16 e = 0; e < monsters->high_water && !result; ++e) {
                    const monster_data *other = get_monster_data(e);
                    // Without a list, any unit in play on a different team counts as an enemy.
                    if (!other || (other->flags & _monster_out_of_play) || other->team == unit->team ||
                        (ignore_invisible && monster_is_invisible(e)))
                        continue;
                    const monster_definition *d = get_monster_definition(unit->definition);
                    if (d && d->monster_class == 5)
                        continue;
                    result = objects_close(unit->body, other->body, near, far);
                }
            }
        }
    }
    // 17.
    store_state_record(action, four_cc("#glo"), &state, int16(sizeof state), test_units_state_byte_swap);
    // The record has been stored whatever the result, because later runs need the largest count
    // and the baseline.
    return result ? _action_success : 0;
}

} // namespace vask
