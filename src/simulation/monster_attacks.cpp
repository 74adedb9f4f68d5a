// Monster attacks: the choice of an attack, the decision to strike (aiming, the tests
// of the line of fire), and the release of the projectile at the swing's key frame.
// Aiming computes with IEEE doubles through + - * / and sqrt only (each correctly
// rounded on every machine), converts by truncation and takes angles from the world
// math tables, so that every machine aims alike. Every random draw is game_random, in
// the order the steps below make it.
#include "simulation/monster_attacks.h"

#include "shell/world_clock.h"
#include "simulation/monster_damage.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monster_movement.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "simulation/target_choice.h"
#include "simulation/unit_definitions.h"

#include <cmath>

namespace vask {

namespace {

// Bits tested against a monster definition's flags: the first lets lost vitality count toward the
// skill level, the second decides which targets the flagged-only and never-flagged attacks may be
// used on.
enum : uint32 {
    _definition_wounds_raise_skill = 0x20,
    _definition_flagged_target = 0x1000,
};

enum : uint32 {
    _projectile_homing = 0x2,
    _projectile_starts_at_target = 0x20000000,
};

// Read from a projectile's damage flags. An attack carrying it is passed over while the monster
// target is confused.
constexpr uint16 _damage_spares_confused = 0x8000;
constexpr uint16 _second_flag_beneficial = 0x1;
constexpr uint16 _request_has_target_point = 0x10;
constexpr uint32 single_player_rules_option = 0x80;
constexpr int16 _sound_friend_in_the_way = 9;
constexpr int16 _sound_blast_despite_friends = 11;
// Lengths are in world units, 512 to a map cell: a line of fire is searched for four cells, or for
// one and a half when the monster is pursuing a location.
constexpr int32 line_of_fire_length = 2048;
constexpr int32 location_line_of_fire_length = 768;
constexpr int16 maximum_skill_level = 5;

monster_definition *definition_of(const monster_data *m) { return get_monster_definition(m->definition); }

// NONE gives a null pointer, which the helpers below accept, so an attack without a projectile can
// go through them untested.
const projectile_definition *projectile_of(int16 projectile)
{
    return projectile == NONE ? nullptr : get_projectile_definition(projectile);
}

const object_definition *projectile_object(const projectile_definition *p)
{
    return p ? get_object_definition(p->object_definition) : nullptr;
}

// Answers false when there is no projectile or no object definition. A surface follower skips the
// ballistic solution, the terrain test and the height part of the object search, since it does not
// fly an arc.
bool follows_surface(const projectile_definition *p)
{
    const object_definition *o = projectile_object(p);
    return o && (o->flags & _object_definition_follows_surface);
}

bool instant(const projectile_definition *p) { return p && (p->flags & _projectile_instant); }

// The differences are widened before squaring: a gap of 46341 units already squares past the
// 32-bit range.
int64 horizontal_distance_squared(const world_point3d &a, const world_point3d &b)
{
    const int64 dx = int64(a.x) - b.x, dy = int64(a.y) - b.y;
    return dx * dx + dy * dy;
}

int32 horizontal_distance(const world_point3d &a, const world_point3d &b)
{
    return int32(min_of(integer_square_root64(uint64(horizontal_distance_squared(a, b))), uint64(INT32_MAX)));
}

// Both parts are halved until they fit the range accepted here, which keeps their ratio apart from
// truncation. For example (300000, 100) becomes (150000, 50), then (75000, 25).
angle vector_angle(int64 x, int64 y)
{
    while (x > 131071 || x < -131071 || y > 131071 || y < -131071) {
        x /= 2;
        y /= 2;
    }
    return direction_angle2d(int32(x), int32(y));
}

angle direction_between(const world_point3d &from, const world_point3d &to)
{
    return vector_angle(int64(to.x) - from.x, int64(to.y) - from.y);
}

// The tangent of an angle taken as signed, 16384 = 1.0; a quarter turn (no tangent)
// rises as steeply as the table allows.
int32 tangent_of(int32 signed_angle)
{
    const int32 t = tangent_table[trig_table_index(signed_angle)];
    // INT32_MIN is the table's mark for an angle without a tangent. It is replaced by the entry 64
    // angle units short of the quarter turn, with the sign of the angle, so that callers can
    // multiply by it.
    if (t == INT32_MIN)
        return signed_angle < 0 ? -tangent_table[trig_table_index(16384 - 64)] : tangent_table[trig_table_index(16384 - 64)];
    return t;
}

// A location target gives NONE and false. The index is written even when it no longer leads to a
// monster, so the return value, not the index, tells whether there is one.
bool monster_target_of(const monster_data *m, int16 *target)
{
    *target = (m->flags & _monster_has_target) && !(m->flags & _monster_target_is_location) ? m->target : int16(NONE);
    return *target != NONE && get_monster_data(*target) != nullptr;
}

// A unit brought back at its marker by the respawn takes the same slot, the same
// identifier and maybe its old body's slot: only the body's own identifier (a new
// object's salt) tells it from the unit that was there.
bool same_monster(int16 index, uint16 identifier, int16 body, uint16 body_identifier)
{
    const monster_data *m = get_monster_data(index);
    const object_data *o = m && m->body == body ? get_object_data(body) : nullptr;
    return m && m->identifier == identifier && o && o->identifier == body_identifier;
}

} // namespace

// The artifact index selects the attack of the artifact in hand, other indices the definition's
// own list, bounded by both its count and the array size. The pointer leads into a definition
// rather than the monster, so perform_monster_attack can go on reading it after clearing the
// monster's artifact.
const monster_attack *get_monster_attack(int16 index, int16 attack)
{
    const monster_data *m = get_monster_data(index);
    if (!m)
        return nullptr;
    if (attack == artifact_attack_index) {
        const artifact_definition *a = m->artifact == NONE ? nullptr : get_artifact_definition(m->artifact);
        return a ? &a->attack : nullptr;
    }
    const monster_definition *d = definition_of(m);
    return d && attack >= 0 && attack < d->attack_count && attack < maximum_monster_attacks ? &d->attacks[attack]
                                                                                            : nullptr;
}

// Experience, plus one level per 256 points of lost vitality for definitions with the wound flag,
// held within 0 to 5. With experience 1 and vitality 232 out of 1000, 768 >> 8 adds 3 and the
// level is 4. The level narrows the velocity spread and shortens the recovery.
int16 monster_skill_level(int16 index)
{
    const monster_data *m = get_monster_data(index);
    const monster_definition *d = m ? definition_of(m) : nullptr;
    if (!d)
        return 0;
    int32 skill = m->experience;
    const object_data *body = get_object_data(m->body);
    if ((d->flags & _definition_wounds_raise_skill) && body)
        skill += (int32(body->maximum_vitality) - body->vitality) >> 8;
    return int16(pin(skill, int32(0), int32(maximum_skill_level)));
}

// Looks through the definition's own attacks, not the artifact's, for one that is both a special
// ability and marked beneficial.
bool monster_has_marked_attack(int16 index)
{
    const monster_data *m = get_monster_data(index);
    const monster_definition *d = m ? definition_of(m) : nullptr;
    if (!d)
        return false;
    for (int16 i = 0; i < d->attack_count && i < maximum_monster_attacks; ++i)
        if ((d->attacks[i].flags & _attack_special_ability) && (d->attacks[i].marked & _second_flag_beneficial))
            return true;
    return false;
}

// Matches are packed at the front in the attack's order and the remaining slots are left
// untouched, so a caller must read no further than the returned count.
int16 get_attack_sequences(const monster_attack *attack, uint16 band, int16 sequences[4])
{
    int16 count = 0;
    for (const monster_attack_sequence &s : attack->sequences)
        if (s.band_mask & band)
            sequences[count++] = s.sequence;
    return count;
}

// Extends the range by about 204 * drop / speed, a shooter above its target having a positive
// drop. With speed 100 and drop 512, (133693 * 512) >> 16 adds 1044, so 2048 becomes 3092. A
// target above the shooter shortens the range, but not below the minimum.
int32 adjust_max_range_for_height(int32 drop, int32 speed, int32 minimum, int32 maximum)
{
    if (speed <= 0)
        return maximum;
    // In 64 bits: the factor times a drop of a few thousand units passes 32 bits.
    const int64 grown = int64(maximum) + ((int64(13369344 / speed) * drop) >> 16);
    return int32(pin(max_of(grown, int64(minimum)), int64(INT32_MIN), int64(INT32_MAX)));
}

// Changes the caller's range in place, and leaves it as it was for attacks whose reach does not
// depend on an arc: no projectile, instant, lightning or surface-following ones.
void attack_range_for_height(int16 index, const monster_attack *a, const world_point3d *aim, int32 distance,
                             int32 *minimum, int32 *maximum)
{
    const monster_data *m = get_monster_data(index);
    const object_data *body = m ? get_object_data(m->body) : nullptr;
    const projectile_definition *p = projectile_of(a->projectile);
    if (!body || !p || (p->flags & (_projectile_instant | _projectile_lightning)) || follows_surface(p))
        return;
    // The full variance is added, so the range is that of the fastest shot the attack can draw.
    const int32 speed = int32(a->speed) + a->speed_variance;
    if (speed <= 0)
        return;
    const int32 drop = body->position.z - aim->z;
    *maximum = adjust_max_range_for_height(drop, speed, *minimum, *maximum);
    if ((a->flags & _attack_close_steep_shots) && drop < -768 && distance < 2048)
        *minimum = 0;
}

// Goes through the candidates in order, the artifact first and then the definition's list, and
// takes the first that passes the filters of the mode. The special modes ignore range, the
// usable-now mode demands it, and the range mode falls back on an attack that is out of range, so
// that the monster has something to move into range for. Answers -1 when nothing fits.
int16 choose_monster_attack(int16 index, int16 mode)
{
    monster_data *m = get_monster_data(index);
    const monster_definition *d = m ? definition_of(m) : nullptr;
    const object_data *body = m ? get_object_data(m->body) : nullptr;
    if (!d || !body)
        return -1;
    world_point3d aim = body->position;
    // Without a target point the distance stays 0, so an attack with a positive minimum range then
    // counts as too near.
    int32 distance = 0;
    bool target_flagged = false, target_confused = false;
    int16 target = NONE;
    const bool has_target = monster_target_of(m, &target);
    if (mode == _choose_for_range || mode == _choose_usable_now) {
        if (get_monster_target_point(index, &aim, 0, 0))
            distance = horizontal_distance(body->position, aim);
        if (has_target) {
            const monster_data *t = get_monster_data(target);
            const monster_definition *td = definition_of(t);
            target_flagged = td && (td->flags & _definition_flagged_target);
            target_confused = t->order_flags & _order_confused;
        }
    }
    // One slot more than the definition's list can hold, for the artifact's attack.
    int16 candidates[maximum_monster_attacks + 1];
    int16 count = 0;
    if (m->artifact != NONE && m->carried_object != NONE) {
        const artifact_definition *artifact = get_artifact_definition(m->artifact);
        if (artifact && (artifact->flags & _artifact_has_attack) &&
            artifact_has_charges_left(artifact, get_object_data(m->carried_object)))
            candidates[count++] = artifact_attack_index;
    }
    for (int16 i = 0; i < d->attack_count && i < maximum_monster_attacks; ++i)
        candidates[count++] = i;

    int16 chosen = -1, chosen_range = 0;
    // In the two range-weighing modes an attack's special flag must equal this, so an ordinary
    // choice never yields a special ability and an ordered one yields nothing else.
    const bool special_requested = m->flags & _monster_special_order;
    const bool engaged_with_location =
        (m->flags & (_monster_pursuing | _monster_target_is_location)) == (_monster_pursuing | _monster_target_is_location);
    for (int16 c = 0; c < count; ++c) {
        const monster_attack *a = get_monster_attack(index, candidates[c]);
        if (!a)
            continue;
        const projectile_definition *p = projectile_of(a->projectile);
        // Every mode.
        if ((a->flags & _attack_throws_carried_object) && m->carried_object == NONE)
            continue;
        if ((a->flags & _attack_uses_ammunition) && m->ammunition <= 0)
            continue;
        if (a->energy_cost > 0 && m->energy < a->energy_cost)
            continue;
        // A location cannot serve an attack that takes no target, nor an instant projectile that
        // starts at its target.
        if (engaged_with_location && ((a->flags & _attack_needs_no_target) ||
                                      (p && (p->flags & _projectile_instant) && (p->flags & _projectile_starts_at_target))))
            continue;
        // Only the ammunition, energy, carried object and location filters above apply to a
        // special ability asked for this way. Range and class rules are not consulted.
        if (mode == _choose_special) {
            if (a->flags & _attack_special_ability)
                return candidates[c];
            continue;
        }
        if (mode == _choose_special_without_target) {
            if ((a->flags & (_attack_needs_no_target | _attack_special_ability)) ==
                (_attack_needs_no_target | _attack_special_ability))
                return candidates[c];
            continue;
        }
        int32 minimum = a->minimum_range, maximum = a->maximum_range;
        attack_range_for_height(index, a, &aim, distance, &minimum, &maximum);
        int32 d_used = distance;
        if (mode == _choose_usable_now && (m->flags & _monster_target_out_of_reach)) {
            // The distance is shortened by what the target, or the monster itself without one,
            // covers in the time of a half turn plus 45 ticks. With turning rate 1024 and speed 10
            // that is (32 + 45) * 10 = 770, so a distance of 2000 is judged as 1230. The rate is
            // raised to at least 1 to keep the division defined.
            const monster_data *t = has_target ? get_monster_data(target) : nullptr;
            const int32 turning = max_of(int32(d->turning_rate), int32(1));
            d_used -= (32768 / turning + 45) * int32(t ? t->speed : m->speed);
        }
        // 0 is in range, 1 too near, 2 too far. The fallback below treats the two failures
        // differently.
        const int16 range = d_used < minimum ? 1 : d_used > maximum ? 2 : 0;
        if (target_confused && p && (p->damage.flags & _damage_spares_confused))
            continue;
        if (bool(a->flags & _attack_special_ability) != special_requested)
            continue;
        // Class 0 loses these attacks only while choosing for range and with the flag set, so the
        // usable-now mode can still pick them. Class 1 loses them in both modes while the flag is
        // clear.
        if (!(a->flags & _attack_free_of_class_rules)) {
            if (d->monster_class == 0 && mode == _choose_for_range && (m->flags & _monster_attack_flag_200000))
                continue;
            if (d->monster_class == 1 && !(m->flags & _monster_attack_flag_200000))
                continue;
        }
        if (mode == _choose_usable_now && range != 0)
            continue;
        // Without a monster target target_flagged is false, so attacks reserved for flagged
        // targets drop out.
        if ((a->flags & _attack_only_against_flagged) && !target_flagged)
            continue;
        if ((a->flags & _attack_never_against_flagged) && target_flagged)
            continue;
        if (range == 0)
            return candidates[c];
        // A too-far attack replaces whatever is held, while a too-near one takes the place only if
        // it is empty or held by a too-far one. The ranges near, near, far, near therefore leave
        // the fourth candidate chosen.
        if (mode == _choose_for_range && range == 1 && chosen != -1 && chosen_range != 2)
            continue;
        chosen = candidates[c];
        chosen_range = range;
    }
    return mode == _choose_for_range ? chosen : int16(-1);
}

// Makes one attempt: chooses an attack usable now, puts it through the decision, then sets the
// wait before the next attempt and the flags that tell the rest of the simulation how it went.
// With flag 20000 set no attempt is made and the timer stays as it is, but the order flags are
// still updated.
bool try_monster_attack(int16 index)
{
    monster_data *m = get_monster_data(index);
    if (!m)
        return false;
    m->flags &= ~uint32(_monster_attack_flag_10000);
    bool started = false;
    if (!(m->flags & _monster_attack_flag_20000)) {
        const int16 a = choose_monster_attack(index, _choose_usable_now);
        if (a != -1)
            started = perform_monster_attack(index, a, _attack_decide);
        // Fetched again because the attack runs a good deal of other code. A monster no longer
        // found is left alone and the result returned as it stands.
        m = get_monster_data(index);
        if (!m)
            return started;
        // Assigned after the attack call, so it replaces the recovery that the decision has just
        // added to the timer.
        m->action_timer = 15;
        const game_data_record &g = *get_game_data();
        const player_data *owner = m->player == NONE ? nullptr : get_player_data(m->player);
        // Under this option a computer player's monsters wait 45 ticks at difficulty 0 and 30 at
        // difficulty 1, instead of 15.
        if ((g.options & single_player_rules_option) && owner && owner->computer) {
            if (g.difficulty == 0)
                m->action_timer = 45;
            else if (g.difficulty == 1)
                m->action_timer = 30;
        }
        if (started) {
            m->flags &= ~uint32(_monster_target_out_of_reach);
        } else {
            m->flags &= ~uint32(_monster_retaliating);
            // A monster that was standing ready and could not strike is made to plan again, so
            // that it does not go on waiting where it cannot attack.
            if (m->action == _action_standing_ready) {
                m->flags &= ~uint32(_monster_retaliating | _monster_no_arrival_test);
                m->flags |= _monster_replan;
            }
        }
    }
    // The two flags are kept opposite: one marks an attack that started, the other an attempt that
    // did not.
    if (started) {
        m->order_flags |= _order_action_flag_8000;
        m->order_flags &= uint16(~_order_action_flag_20);
    } else {
        m->order_flags |= _order_action_flag_20;
        m->order_flags &= uint16(~_order_action_flag_8000);
    }
    return started;
}

// Runs one attack in three modes. Deciding aims, tests the shot and enters the aiming action;
// releasing aims afresh and creates the projectile; an interrupted attack lets the projectile go
// wild. The decision leaves elevation, flight time and speed in the monster for the release.
// Answers whether the attack went ahead, which for a release stays true even if the shooter died
// of it.
bool perform_monster_attack(int16 index, int16 attack, int16 mode)
{
    monster_data *m = get_monster_data(index);
    const monster_definition *d = m ? definition_of(m) : nullptr;
    object_data *body = m ? get_object_data(m->body) : nullptr;
    const monster_attack *a = attack == -1 ? nullptr : get_monster_attack(index, attack);
    if (!a || !d || !body)
        return false;
    // The identity is noted before anything is fired, because after the projectile is made the
    // same slots may belong to another monster or body.
    const uint16 identifier = m->identifier;
    const int16 body_index = m->body;
    const uint16 body_identifier = body->identifier;
    int16 target = NONE;
    const bool has_monster_target = monster_target_of(m, &target);
    // An attack on oneself needs no aiming: it takes the straight-ahead branch and names the
    // monster itself as the projectile's target.
    const bool self_directed = (a->flags & _attack_needs_no_target) || (has_monster_target && target == index);
    int16 projectile = a->projectile;
    bool went_ahead = false;
    const bool has_target = m->flags & (_monster_has_target | _monster_target_is_location);

    // 1. Invisibility by its own ability ends with any attack.
    if (m->order_flags & _order_invisible)
        set_monster_invisibility(index, false);
    // 2.
    if (mode != _attack_interrupted || !(m->flags & _monster_attack_flag_2000)) {
        // 3. A thrown carried object flies as its own kind.
        const object_data *carried = get_object_data(m->carried_object);
        // For a resting projectile the owner field holds a projectile definition index, and that
        // definition replaces the attack's own in the aiming and in the release.
        if ((a->flags & _attack_throws_carried_object) && carried && carried->kind == _object_is_resting_projectile)
            projectile = carried->owner;
        const projectile_definition *p = projectile_of(projectile);
        const bool aimed = p && !self_directed;
        // 4.
        bool able = true;
        // An unaimed attack drops this flag, since step 10 would otherwise withhold the target
        // from the projectile.
        if (!aimed)
            m->flags &= ~uint32(_monster_order_cleared);
        else if (mode == _attack_decide && !has_target)
            return false;
        // 5.
        const int16 sequence = choose_attack_sequence(a, 0);
        // The speed is drawn once, at the decision, and kept for the release, so the projectile
        // leaves at the speed the shot was judged with. Speed 100 with variance 20 and a draw of
        // 32768 gives 100 + 10 = 110.
        if (mode == _attack_decide) {
            m->attack_state2 = a->speed;
            if (a->speed_variance > 0)
                m->attack_state2 = int16(a->speed + ((int32(a->speed_variance) * game_random()) >> 16));
        }
        int32 speed = m->attack_state2;
        int16 flight = 0;
        angle elevation = 0, direction = body->facing;
        world_point3d origin, aim;
        // At the decision the swing has not begun, so the muzzle is looked up in the sequence
        // chosen for the attack. Later the body's current sequence is the right one.
        const int16 key_sequence = mode == _attack_decide ? sequence : int16(body->sequence);
        if (aimed && mode != _attack_interrupted && has_target) {
            // 6. Aim.
            int16 lead = 0;
            // The lead is the flight time stored by the last decision, so a release leads by the
            // time computed when the swing was decided. A monster that did not move this tick gets
            // no lead.
            if (a->flags & _attack_leads_target) {
                const monster_data *t = has_monster_target ? get_monster_data(target) : nullptr;
                if (!has_monster_target || (t && (t->order_flags & _order_moved_this_tick)))
                    lead = m->attack_state0;
            }
            get_monster_target_point(index, &aim, (a->flags & _attack_aims_at_base) ? 0 : 1, lead);
            // The muzzle's place depends on the direction, so a first direction is taken from the
            // body's centre. At the release it is taken again from the muzzle, to make the
            // projectile pass through the aim point.
            direction = direction_between(body->position, aim);
            get_object_key_point(body_index, key_sequence, NONE, direction, &origin);
            if (mode == _attack_release)
                direction = direction_between(origin, aim);
            if (!instant(p)) {
                // A surface follower's flight time is plain distance over speed, 2000 at speed 100
                // giving 20 ticks, and its elevation stays 0. A speed of zero gives 0 rather than
                // a division by zero.
                if (follows_surface(p)) {
                    flight = a->speed > 0 ? int16(min_of(horizontal_distance(aim, body->position) / a->speed,
                                                         int32(32767)))
                                          : int16(0);
                } else {
                    const int32 h = horizontal_distance(body->position, aim);
                    const int32 dz = aim.z - body->position.z;
                    if ((a->flags & _attack_lob) &&
                        !((a->flags & _attack_close_steep_shots) && dz < -768 && h < 2048)) {
                        // Half way between the line to the target and straight up. On level ground
                        // the angle is a quarter turn, 16384, and its half is 8192.
                        elevation = angle(vector_angle(-int64(dz), h) / 2);
                        // The lob fixes the angle and solves for the speed, so speed may come back
                        // lower than the one drawn. It is stored below for the release.
                        able = aim_lob(projectile, &origin, &aim, &speed, &flight, elevation);
                    } else {
                        able = aim_projectile(projectile, &origin, &aim, speed, &flight, &elevation,
                                              a->flags & _attack_high_arc);
                    }
                }
            } else if (!(a->flags & _attack_needs_no_target)) {
                // An instant projectile has no arc to solve: only the horizontal distance counts,
                // and flight and elevation stay 0.
                able = horizontal_distance(body->position, aim) <= a->maximum_range;
                // A submerged shooter cannot reach a floating monster with an instant attack.
                if (able && (body->flags & _object_submerged) && has_monster_target) {
                    const object_data *tb = get_object_data(get_monster_data(target)->body);
                    able = !(tb && (tb->flags & _object_floats));
                }
            }
            // The flag records the failed aim even when the attack goes ahead in spite of it;
            // try_monster_attack clears it before the next attempt.
            if (!able) {
                m->flags |= _monster_attack_flag_10000;
                if ((a->flags & _attack_despite_failed_aim) && !(m->flags & _monster_attack_flag_200000))
                    able = true;
            }
            // With its order cleared since the decision, the monster finishes the swing along its
            // stored angle and present facing instead of following the target.
            if (mode == _attack_release && (m->flags & _monster_order_cleared))
                able = false;
        } else {
            // 7. Straight ahead, as far as the attack reaches.
            get_object_key_point(body_index, key_sequence, NONE, direction, &origin);
            // The end point starts at the muzzle's height and takes the ground's only if it falls
            // inside the map, where a cell is 512 units wide. Outside it the shot stays level.
            aim = origin;
            world_point2d ahead = {origin.x, origin.y};
            offset_world_point2d(&ahead, a->maximum_range, direction);
            aim.x = ahead.x;
            aim.y = ahead.y;
            const int32 ground = get_simulation_world_hooks().mesh_height_at_point(&ahead, 0);
            const int16 w = get_simulation_world_hooks().map_width(), hgt = get_simulation_world_hooks().map_height();
            if (ahead.x >= 0 && ahead.y >= 0 && ahead.x < int32(w) * 512 && ahead.y < int32(hgt) * 512)
                aim.z = ground;
        }
        // 8.
        if (!able) {
            // A failed aim ends a decision here, before any action is entered. A release is
            // already under way and goes off with the elevation stored at the decision.
            if (mode == _attack_decide)
                return false;
            elevation = m->aiming_angle;
            direction = body->facing;
        }
        if (mode == _attack_decide) {
            // 9. The decision.
            if (aimed && !instant(p)) {
                simulation_world_hooks &w = get_simulation_world_hooks();
                // A shot at a location whose order is kept is not stopped by models in its way.
                if (!(m->order_flags & _order_attack_location_kept) && w.line_hits_model(&origin, &aim, elevation))
                    return false;
                // Surface followers and lightning are not held back by the terrain between shooter
                // and target.
                if (!follows_surface(p) && !(p->flags & _projectile_lightning) &&
                    terrain_blocks_line_of_fire(&origin, &aim, elevation))
                    return false;
                // The line starts at the body's edge, pulled back toward the target.
                world_point3d from = origin;
                const int32 to_aim = horizontal_distance(origin, aim);
                // With the aim point right above or below the muzzle there is no direction to
                // shift along, and the division would be by zero. Otherwise a body of radius 128
                // moves the start 128 units toward the aim.
                if (to_aim > 0) {
                    from.x += int32(int64(aim.x - origin.x) * body->radius / to_aim);
                    from.y += int32(int64(aim.y - origin.y) * body->radius / to_aim);
                }
                const bool location = (m->flags & (_monster_pursuing | _monster_target_is_location)) ==
                                      (_monster_pursuing | _monster_target_is_location);
                const int16 blocker = find_object_in_line_of_fire(
                    body_index, &from, &aim, location ? location_line_of_fire_length : line_of_fire_length, elevation,
                    !follows_surface(p), a->flags & _attack_bodies_without_height_test, p->flags & _projectile_homing);
                if (const object_data *o = get_object_data(blocker)) {
                    // A friend on the move is waited for, while a standing friend or an object
                    // that is no monster makes the shooter step aside. A monster that is not a
                    // friend falls through both cases and does not stop the shot.
                    if (o->kind == _object_is_monster_body && monsters_are_friends(index, o->owner)) {
                        const monster_data *other = get_monster_data(o->owner);
                        if (other && other->action == _action_moving) {
                            play_monster_sound(index, _sound_friend_in_the_way);
                            return false;
                        }
                        sidestep_monster(index, blocker);
                        return false;
                    }
                    if (o->kind != _object_is_monster_body) {
                        sidestep_monster(index, blocker);
                        return false;
                    }
                }
                // Until the monster is engaged the line is searched again from the target's end,
                // which finds the obstacle nearest the target rather than nearest the shooter.
                // This search has no height test, and it gives up without a sidestep.
                if (has_monster_target && !(m->flags & _monster_engaged)) {
                    const monster_data *t = get_monster_data(target);
                    const int16 found = find_object_in_line_of_fire(t->body, &aim, &origin, line_of_fire_length,
                                                                    elevation, false, false, false);
                    if (const object_data *o = get_object_data(found)) {
                        if (o->kind != _object_is_monster_body || monsters_are_friends(index, o->owner)) {
                            m->flags &= ~uint32(_monster_engaged);
                            return false;
                        }
                    }
                }
                // The blast is judged at its largest radius. A monster not yet engaged gives up
                // when too many allies stand in it; an engaged one attacks all the same and only
                // plays the sound.
                if ((a->flags & _attack_area) &&
                    !area_worth_attacking(&aim, m->team, int32(p->damage.radius) + p->damage.radius_delta)) {
                    if (!(m->flags & _monster_engaged))
                        return false;
                    play_monster_sound(index, _sound_blast_despite_friends);
                }
            }
            m = get_monster_data(index);
            body = get_object_data(body_index);
            // The release of a failed aim uses the body's facing, so the monster is turned toward
            // the target now; an unaimed attack keeps the way it faces.
            if (aimed)
                m->facing = direction;
            else
                m->facing = body->facing;
            m->aiming_angle = elevation;
            // The flight time becomes the lead of the next aim, and the speed, perhaps lowered by
            // the lob, is what the release will use.
            m->attack_state0 = flight;
            m->attack_state2 = int16(pin(speed, int32(-32768), int32(32767)));
            // Clearing the release flag arms the swing for one projectile. It must be done before
            // the aiming action leads on to a release.
            m->flags &= ~uint32(_monster_order_cleared | _monster_attack_flag_2000);
            set_monster_action(index, _action_aiming, attack);
            went_ahead = true;
        } else if (!(m->flags & _monster_attack_flag_2000) && game_random() >= a->hold_back) {
            // 10. The release.
            m->order_flags &= uint16(~_order_action_flag_8000);
            // Set once the projectile is let go, so that a second release or a later interruption
            // of the same swing makes none. When the draw falls below hold_back the flag stays
            // clear and a further call can still release.
            m->flags |= _monster_attack_flag_2000;
            projectile_request request = {};
            request.definition = projectile;
            request.flags = _request_has_target_point;
            request.position = origin;
            request.height_above_ground = 0;
            request.damage_scale = 256;
            request.source_monster = index;
            request.source_projectile = NONE;
            // A thrown object is itself the source of the projectile; other attacks name the
            // shooter's body.
            request.source_object = (a->flags & _attack_throws_carried_object) ? m->carried_object : body_index;
            request.target_monster = NONE;
            // An interrupted attack, or one whose order was cleared, flies at its target point
            // without a target monster.
            if (mode != _attack_interrupted && !(m->flags & _monster_order_cleared))
                request.target_monster = self_directed ? index : aimed ? target : int16(NONE);
            request.target_point = aim;
            // The interrupted shot keeps between half and almost all of its speed, 50 to 99 out of
            // 100, and both angles swing by -4095 to +4096. The test for zero guards the
            // remainder. Ammunition goes off as its own projectile if the definition names one.
            if (mode == _attack_interrupted) {
                const int32 half = speed / 2;
                if (half != 0)
                    speed = half + int32(game_random()) % half;
                elevation = angle(elevation + 4096 - (game_random() & 8191));
                direction = angle(direction + 4096 - (game_random() & 8191));
                if ((a->flags & _attack_uses_ammunition) && d->ammunition_projectile != NONE)
                    request.definition = d->ammunition_projectile;
            }
            request.facing = direction;
            request.orientation = elevation;
            world_vector3d velocity;
            angles_to_vector3d(&velocity, speed, direction, elevation);
            // Skill narrows the spread. A spread of 10 gives (21 * draw) >> 16, from 0 to 20, less
            // 10, so a component shifts by -10 to +10. Three draws are made, in the order i, j, k,
            // and none at zero spread, so changing this shifts the random sequence for everything
            // after it.
            const int32 spread = int32(a->velocity_spread) - int32(a->spread_saved_per_skill) * monster_skill_level(index);
            int16 *component[3] = {&velocity.i, &velocity.j, &velocity.k};
            // A wide spread times a draw passes 32 bits: the product is taken in 64, and
            // the component wraps to 16 bits as it always has.
            if (spread > 0)
                for (int16 *v : component)
                    *v = int16(int32(*v) + int32((((2 * int64(spread) + 1) * int64(game_random())) >> 16) - spread));
            request.velocity[0] = velocity.i;
            request.velocity[1] = velocity.j;
            request.velocity[2] = velocity.k;
            // Kept from before the projectile is made, because the object is looked up again
            // afterwards.
            const int16 carried_object = m->carried_object;
            int16 made = NONE;
            if (request.definition != NONE)
                made = new_projectile(&request);
            // Set even when there was no projectile to make: costs, recovery and the alliance rule
            // still follow.
            went_ahead = true;
            // The projectile may have killed the shooter (its own blast at the muzzle):
            // nothing more is asked of a monster that is gone.
            if (!same_monster(index, identifier, body_index, body_identifier))
                return true;
            m = get_monster_data(index);
            if (a->flags & _attack_throws_carried_object || attack == artifact_attack_index) {
                // A thrown object leaves the hands: the projectile's body carries on as it.
                const projectile_data *flying = made == NONE ? nullptr : get_projectile_data(made);
                object_data *flying_body = flying ? get_object_data(flying->object) : nullptr;
                object_data *old = get_object_data(carried_object);
                // The artifact's use spends one of its charges; one spent to the last
                // that goes when spent is used up like a thrown object.
                bool used_up = false;
                const artifact_definition *artifact = get_artifact_definition(m->artifact);
                // An object with uncounted charges is never used up by firing. A counted one loses
                // a charge per release.
                if (attack == artifact_attack_index && old && artifact && old->charges != uncounted_charges &&
                    old->charges > 0) {
                    --old->charges;
                    m->interface_changes |= 0x08;
                    used_up = old->charges == 0 && (artifact->flags & _artifact_used_up_when_spent);
                }
                // The identifier has to be copied before the old object is deleted, so that
                // whatever knew the object by it finds the flying body. The monster's fields are
                // cleared with it, or they would point to a deleted object.
                if (((a->flags & _attack_throws_carried_object) || used_up) && old) {
                    if (flying_body)
                        flying_body->identifier = old->identifier;
                    delete_object(carried_object);
                    m->carried_object = NONE;
                    m->artifact = NONE;
                    m->interface_changes |= 0x08;
                    // The artifact's attack can no longer be looked up, so the running action must
                    // not go on naming it.
                    if (m->action_parameter == artifact_attack_index)
                        m->action_parameter = -1;
                }
            }
            if (a->flags & _attack_uses_ammunition) {
                m->ammunition = int8(m->ammunition - 1);
                m->interface_changes |= 0x80;
            }
            // The energy was checked when the attack was chosen and may have fallen since, hence
            // the floor at 0.
            if (a->energy_cost > 0)
                m->energy = int16(max_of(int32(m->energy) - a->energy_cost, int32(0)));
            // One release satisfies an order to attack a location. Without a monster target there
            // is then nothing left to pursue.
            m->flags &= ~uint32(_monster_target_is_location);
            m->order_flags &= uint16(~_order_attack_location_kept);
            if (!has_monster_target)
                m->flags &= ~uint32(_monster_pursuing);
        }
        // 11. Recovery.
        if (same_monster(index, identifier, body_index, body_identifier)) {
            m = get_monster_data(index);
            // Base ticks less the saving per skill level, plus a random 0 to 5: 40 - 4 * 3 + 3 =
            // 31 for skill 3 and a draw of 32768. This is reached after a decision, after a
            // release and after a release held back, and it adds to the timer rather than
            // replacing it.
            const int32 recovery = int32(a->recovery_ticks) -
                                   int32(a->recovery_saved_per_skill) * monster_skill_level(index) +
                                   ((int32(game_random()) * 6) >> 16);
            m->action_timer = int16(pin(int32(m->action_timer) + recovery, int32(-32768), int32(32767)));
        }
    }
    // 12. An attack on an ally's monster ends that team's alliance.
    if (went_ahead && has_monster_target) {
        const monster_data *t = get_monster_data(target);
        m = get_monster_data(index);
        // Below difficulty 3 even a beneficial ability used on an ally's monster breaks the
        // alliance; from 3 on it is excused.
        const bool beneficial = (a->flags & _attack_special_ability) && (a->marked & _second_flag_beneficial);
        if (t && m && t->team != m->team && teams_are_allied(t->team, m->team) && !(beneficial && difficulty_at_least(3)))
            set_team_alliance(t->team, m->team, false);
    }
    return went_ahead;
}

// Lets an attack under way go off wildly, provided its projectile has not been released yet, and
// ends the series of repeats. The monster is fetched again because its own projectile may have
// killed it.
void break_off_monster_attack(int16 index)
{
    monster_data *m = get_monster_data(index);
    if (!m)
        return;
    if (m->action == _action_attacking && get_monster_attack(index, m->action_parameter))
        perform_monster_attack(index, m->action_parameter, _attack_interrupted);
    if ((m = get_monster_data(index)) != nullptr)
        m->attack_repeats = 0;
}

// Answers 1 when the ability went ahead, 0 when its decision was refused and -1 when none could be
// chosen. The order is cleared in each case, so it is tried once, and the under-way flag is set
// even after a refusal.
int16 use_special_ability(int16 index)
{
    monster_data *m = get_monster_data(index);
    if (!m)
        return -1;
    const int16 a = choose_monster_attack(index, _choose_special_without_target);
    int16 result = -1;
    if (a != -1) {
        result = perform_monster_attack(index, a, _attack_decide) ? 1 : 0;
        if ((m = get_monster_data(index)) != nullptr)
            m->flags |= _monster_special_under_way;
    }
    if ((m = get_monster_data(index)) != nullptr)
        m->flags &= ~uint32(_monster_special_order);
    return result;
}

// Finds the angle for a given speed. On failure it still fills in a usable elevation and pulls the
// target point closer, because an attack flagged to go ahead despite a failed aim fires with them.
bool aim_projectile(int16 projectile, const world_point3d *origin, world_point3d *target, int32 speed, int16 *flight,
                    angle *elevation, bool high_arc)
{
    const projectile_definition *p = projectile_of(projectile);
    const object_definition *o = projectile_object(p);
    // The projectile's speed factor is a fraction of 256, so 256 leaves the speed unchanged.
    const double v = p ? double((int64(speed) * p->speed_factor) >> 8) : double(speed);
    const double g = o ? double(o->gravity) : 0.0;
    const double d = double(horizontal_distance(*origin, *target));
    const double dz = double(target->z) - double(origin->z);
    // Gravity is negative when it pulls down. Otherwise the path is taken as a straight line,
    // which reaches its target at whatever distance.
    if (g < 0) {
        // Eliminating the angle from the flight equations leaves a quadratic in the square of the
        // flight time. With v = 100, g = -10, dz = 0 and d = 600, b is -10000, the root 8000, and
        // the squared times are 40 for the flat arc and 360 for the high one. A negative
        // discriminant means the target is out of reach at this speed.
        const double b = -v * v - g * dz;
        const double discriminant = b * b - g * g * (dz * dz + d * d);
        if (discriminant >= 0) {
            const double root = std::sqrt(discriminant);
            const double near_t2 = 2 * (-b - root) / (g * g), far_t2 = 2 * (-b + root) / (g * g);
            double t2 = -1;
            // The preferred arc gives way to the other if its squared time is not positive.
            if (high_arc)
                t2 = far_t2 > 0 ? far_t2 : near_t2;
            else
                t2 = near_t2 > 0 ? near_t2 : far_t2;
            if (t2 > 0) {
                const double t = std::sqrt(t2);
                const double vt = v * t;
                // The vertical part of the path without gravity, dz - g * t2 / 2, over the whole
                // path v * t, with 16384 for 1.0. In the example above it is 200 / 632, about
                // 0.32.
                const double sine = vt != 0 ? ((dz - g * t2 / 2) * 16384) / vt : 0;
                *elevation = vt != 0 ? angle(arcsine(int32(pin(sine, -16385.0, 16385.0)))) : angle(0);
                *flight = int16(pin(t, 0.0, 32767.0));
                return true;
            }
        }
        // Out of reach: half way up, and the point pulled back to where that reaches.
        const angle e = angle(vector_angle(-int64(target->z - origin->z), int64(d)) / 2);
        *elevation = e;
        // The level distance covered at this angle. At v = 100, g = -10 and an eighth of a turn it
        // is 1000, so a target 2000 away is moved to half the distance. Its height is left alone.
        const double reach = -2 * (v * angle_cosine(e) / 16384) * (v * angle_sine(e) / 16384) / g;
        if (d > 0 && reach < d) {
            const double scale = reach / d;
            target->x = origin->x + int32(double(target->x - origin->x) * scale);
            target->y = origin->y + int32(double(target->y - origin->y) * scale);
        }
        *flight = 0;
        return false;
    }
    *elevation = vector_angle(int64(d), int64(dz));
    *flight = v != 0 ? int16(pin(std::sqrt(d * d + dz * dz) / v, 0.0, 32767.0)) : int16(0);
    return true;
}

// The reverse of aim_projectile: the elevation is given and the speed is found. The outputs are
// written only on success, so a failed lob leaves the caller's speed and flight as they were.
bool aim_lob(int16 projectile, const world_point3d *origin, const world_point3d *target, int32 *speed, int16 *flight,
             angle elevation)
{
    const projectile_definition *p = projectile_of(projectile);
    const object_definition *o = projectile_object(p);
    const double g = o ? double(o->gravity) : 0.0;
    const double h = double(horizontal_distance(*origin, *target));
    const double dz = double(target->z) - double(origin->z);
    const double tangent = double(tangent_of(int16(elevation))) / 16384;
    const double cosine = double(angle_cosine(elevation));
    // How far gravity must pull the projectile below its straight line of departure by the time it
    // arrives; it has to be negative. For h = 1000 at an eighth of a turn on level ground it is
    // -1000, and with g = -10 the flight takes the root of 200, about 14 ticks.
    const double drop = dz - h * tangent;
    // A level throw, no gravity or a straight-up lob cannot reach: not able. Nor can a
    // lob whose gravity pulls upward (the flight time would be the root of a negative).
    if (drop >= 0 || g >= 0 || cosine == 0)
        return false;
    const double t = std::sqrt(2 * drop / g);
    if (t == 0)
        return false;
    const double needed = (h * 16384) / (t * cosine);
    const double most = p ? double((int64(*speed) * p->speed_factor) >> 8) : double(*speed);
    // The needed speed, 100 in that example, must lie between about a tenth of the full speed and
    // the full speed itself.
    if (needed < most * 25 / 256 || needed > most)
        return false;
    *flight = int16(pin(t, 0.0, 32767.0));
    // A double past the int32 range converts differently on each machine (x86-64 gives
    // INT_MIN, s390x saturates): a speed factor over 256 can take `most` past it.
    *speed = int32(pin(needed, 0.0, 2147483647.0));
    return true;
}

// Answers the solid, visible object nearest the start whose distance to the line is within its
// reach, or NONE. With monsters_exempt the height test is skipped for monster bodies, and wide
// broadens the line by one cell on either side.
int16 find_object_in_line_of_fire(int16 source_body, const world_point3d *from, const world_point3d *to, int32 length,
                                  angle elevation, bool height_test, bool monsters_exempt, bool wide)
{
    const int32 full = horizontal_distance(*from, *to);
    world_point2d start = {from->x, from->y}, end = {to->x, to->y};
    int32 cut = full;
    // A longer line is cut to the given length along the same direction. Here full is above
    // length, so the division is defined for the positive lengths passed in this code.
    if (full > length) {
        end.x = from->x + int32(int64(to->x - from->x) * length / full);
        end.y = from->y + int32(int64(to->y - from->y) * length / full);
        cut = length;
    }
    const int32 w = get_simulation_world_hooks().map_width(), h = get_simulation_world_hooks().map_height();
    // Positions shift by 9 to cells of 512 units. The box around the line is widened by one cell,
    // because an object centred in a neighbouring cell can still reach into the line, and then
    // clipped to the map.
    const int32 x0 = max_of((min_of(start.x, end.x) >> 9) - 1, int32(0));
    const int32 x1 = min_of((max_of(start.x, end.x) >> 9) + 1, w - 1);
    const int32 y0 = max_of((min_of(start.y, end.y) >> 9) - 1, int32(0));
    const int32 y1 = min_of((max_of(start.y, end.y) >> 9) + 1, h - 1);
    // The height test does not follow the real arc: the line rises by the sine of a quarter of the
    // elevation. At elevation 8192 and distance 1000 it passes 195 units above the start.
    const int32 sine = angle_sine(angle(int16(elevation) / 4));
    int16 best = NONE;
    // Starting from the cut length excludes objects centred at or beyond the end of the line, the
    // target at the aim point among them.
    int32 best_distance = cut;
    for (int32 y = y0; y <= y1; ++y)
        for (int32 x = x0; x <= x1; ++x) {
            // Only the solid objects of a cell can be hit, and an object lies in the cell
            // whose list holds it: a cell whose nearest point is as far from the line's
            // start as the best hit so far (or the line's end) holds nothing nearer.
            if (!cell_holds_solid_object(x, y))
                continue;
            const int64 near_x = max_of(max_of(int64(x) * 512 - from->x, int64(from->x) - (int64(x) * 512 + 511)), int64(0));
            const int64 near_y = max_of(max_of(int64(y) * 512 - from->y, int64(from->y) - (int64(y) * 512 + 511)), int64(0));
            if (near_x * near_x + near_y * near_y >= int64(best_distance) * best_distance)
                continue;
            for (int16 i = get_cell_first_object(x, y); i != NONE;) {
                const object_data *o = get_object_data(i);
                if (!o)
                    break;
                const int16 next = o->next_in_cell;
                if (i != source_body && (o->flags & _object_solid) && !(o->flags & _object_hidden)) {
                    const int32 distance = horizontal_distance(*from, o->position);
                    if (distance < best_distance) {
                        const world_point2d here = {o->position.x, o->position.y};
                        world_point2d closest;
                        closest_point_on_segment2d(&here, &start, &end, &closest);
                        const int64 cx = int64(closest.x) - here.x, cy = int64(closest.y) - here.y;
                        // The radius is padded by half a cell, and by a whole cell more for a wide
                        // line: radius 100 reaches 356 units, or 868.
                        const int64 reach = int64(o->radius) + 256 + (wide ? 512 : 0);
                        bool hit = cx * cx + cy * cy <= reach * reach;
                        if (hit && height_test && !(monsters_exempt && o->kind == _object_is_monster_body)) {
                            const int64 line_z = int64(from->z) + ((int64(distance) * sine) >> 14);
                            hit = line_z >= int64(o->position.z) + o->bottom && line_z <= int64(o->position.z) + o->top;
                        }
                        if (hit) {
                            best = i;
                            best_distance = distance;
                        }
                    }
                }
                i = next;
            }
        }
    return best;
}

// The cell's flags hold two four-bit terrain values, and one of them being 15 is enough.
bool cell_has_terrain_15(int32 x, int32 y)
{
    const uint16 flags = get_simulation_world_hooks().cell_flags(x, y);
    return ((flags >> 4) & 0xF) == 15 || (flags & 0xF) == 15;
}

// With a height limit in force the ground heights are not compared; the line is blocked by cells
// of terrain 15 alone. Otherwise points along the line are compared with the mesh, and a muzzle
// below ground is blocked at once.
bool terrain_blocks_line_of_fire(const world_point3d *from, const world_point3d *to, angle elevation)
{
    simulation_world_hooks &w = get_simulation_world_hooks();
    int32 limit;
    const world_point2d start = {from->x, from->y}, end = {to->x, to->y};
    if (w.height_limit(&limit))
        return w.walk_cells_along_line(
            &start, &end,
            [](int32 x, int32 y, const world_point2d *, const world_point2d *, void *) { return cell_has_terrain_15(x, y); },
            nullptr);
    if (from->z < w.mesh_height_at_point(&start, 1))
        return true;
    const int32 length = min_of(horizontal_distance(*from, *to), int32(2560));
    // At least 1, so that a line straight up or down does not divide by zero.
    const int32 full = max_of(horizontal_distance(*from, *to), int32(1));
    const int64 tangent = tangent_of(int16(elevation) / 2);
    // Fourteen points inside the line, both ends left out. A length of 1500 is sampled at 100, 200
    // and so on to 1400; past 2560 units the terrain is not looked at.
    for (int32 k = 1; k <= 14; ++k) {
        const int32 along = length * k / 15;
        const world_point2d p = {from->x + int32(int64(to->x - from->x) * along / full),
                                 from->y + int32(int64(to->y - from->y) * along / full)};
        const int64 z = int64(from->z) + ((int64(along) * tangent) >> 14);
        if (z < w.mesh_height_at_point(&p, 1))
            return true;
    }
    return false;
}

// Weighs the vitality of the bodies around the point: the attack is worth it when the others have
// at least three times that of the team and its allies. With 100 allied, 300 others pass and 299
// do not. An empty area passes, as 0 <= 0.
bool area_worth_attacking(const world_point3d *point, int16 team, int32 radius)
{
    // The radius rounded to cells with at least one in reach: 700 gives 2, so a square of five by
    // five cells is summed, corners included.
    const int32 n = (radius + 512) >> 9;
    const int32 w = get_simulation_world_hooks().map_width(), h = get_simulation_world_hooks().map_height();
    const int32 cx = point->x >> 9, cy = point->y >> 9;
    int64 allied = 0, others = 0;
    for (int32 y = max_of(cy - n, int32(0)); y <= min_of(cy + n, h - 1); ++y)
        for (int32 x = max_of(cx - n, int32(0)); x <= min_of(cx + n, w - 1); ++x)
            for (int16 i = cell_holds_monster_body(x, y) ? get_cell_first_object(x, y) : int16(NONE); i != NONE;) {
                const object_data *o = get_object_data(i);
                if (!o)
                    break;
                if (o->kind == _object_is_monster_body && !(o->flags & _object_hidden)) {
                    const monster_data *m = get_monster_data(o->owner);
                    if (m && (m->team == team || teams_are_allied(m->team, team)))
                        allied += o->vitality;
                    else if (m)
                        others += o->vitality;
                }
                i = o->next_in_cell;
            }
    return 3 * allied <= others;
}

} // namespace vask
