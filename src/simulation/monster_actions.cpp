// Monster actions: the per-tick handlers of the fifteen actions, the choice of the
// next action, swings and parries, taunts and celebrations. The per-tick update calls
// update_monster_action; every random draw is game_random, in the order below.
#include "simulation/monster_actions.h"

#include "shell/world_clock.h"
#include "simulation/game_statistics.h"
#include "simulation/monster_attacks.h"
#include "simulation/game_statistics.h"
#include "simulation/monster_damage.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monster_movement.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "simulation/target_choice.h"
#include "simulation/unit_definitions.h"

#include <cstdlib>

namespace vask {

namespace {

// The idle variants: slot 10 leads to the second pose, 11 is the second pose and 12
// leads back.
constexpr int16 first_fidget_slot = 10;
constexpr int16 second_idle_slot = 11;
constexpr int16 second_fidget_slot = 12;
// Handed to kill_monster at the end of update_restoring, when a monster's vitality has been
// drained below zero.
constexpr int16 death_by_draining = 38;
// Index into the damage_modifiers tables; update_held uses it to scale how long a monster stays
// held.
constexpr int16 held_damage_type = 5;

// Effect numbers given to start_builtin_projectile_group by the handlers of the restoring, held,
// stricken and stunned actions.
enum : int16 {
    _effect_restoring = 1,
    _effect_released = 2,
    _effect_held = 3,
    _effect_stricken = 6,
    _effect_stunned = 13,
};

monster_definition *definition_of(const monster_data *m) { return get_monster_definition(m->definition); }

// Returns just the event bits of the body's flags. A monster without a body yields 0, so the
// handlers see no event and simply wait.
uint32 body_events(const monster_data *m)
{
    const object_data *body = get_object_data(m->body);
    return body ? body->flags & _object_event_mask : 0;
}

// NONE covers both a missing definition and a definition with no sequence in that slot, so callers
// need a single test before using the result.
int16 definition_sequence(const monster_data *m, int16 slot)
{
    const monster_definition *d = definition_of(m);
    return d ? d->sequences[slot] : int16(NONE);
}

// The pose is recorded even when the definition has no sequence for the slot; the body then keeps
// showing what it showed before.
void set_pose(int16 index, monster_data *m, int8 pose, int16 slot, int16 rate)
{
    m->action_parameter = pose;
    const int16 sequence = definition_sequence(m, slot);
    if (sequence != NONE)
        set_object_sequence(m->body, sequence, rate, 0, 0, _sequence_random_frame | _sequence_restart);
    (void)index;
}

// A range test over the action enum: it holds only while the actions it should cover are declared
// between restoring and held.
bool in_harms_way(const monster_data *m) { return m->action >= _action_restoring && m->action <= _action_held; }

// The artifact's modifier replaces the body definition's, it does not combine with it. Values are
// in 256ths, so the fallback of 256 leaves an amount unchanged.
int16 damage_modifier(const monster_data *m, int16 type)
{
    if (m->artifact != NONE)
        if (const artifact_definition *a = get_artifact_definition(m->artifact))
            return a->damage_modifiers[type];
    const object_data *body = get_object_data(m->body);
    const object_definition *d = body ? get_object_definition(body->definition) : nullptr;
    return d ? d->damage_modifiers[type] : int16(256);
}

// If the last attacker no longer exists, the statistics get NONE as the attacking unit but the
// victim's side is still recorded. The marked bit counts only for a kill.
void credit_last_attacker(int16 index, monster_data *m, bool killed, int16 amount)
{
    const monster_data *attacker = get_monster_data(m->last_attacker);
    record_damage_statistics(attacker ? attacker->unit : int16(NONE), m->unit, amount, killed,
                             killed && (m->order_flags & _order_marked), m->order_flags & _order_unscored, m->player);
    (void)index;
}

} // namespace

void report_order_success(int16 index)
{
    const monster_data *m = get_monster_data(index);
    // Only map actions name themselves by identifier; -1 is the local player's order and
    // -2 the computer sides', which no map action waits on.
    if (m && (m->flags & _monster_order_in_progress) && m->issuer != NONE && m->issuer != -2)
        get_simulation_hooks().map_action_succeeded(m->issuer);
}

// The handlers in this file use the monster without testing it, so the null check here covers
// them. An action without a case does nothing for the tick.
void update_monster_action(int16 index)
{
    monster_data *m = get_monster_data(index);
    if (!m)
        return;
    switch (m->action) {
    case _action_idle: update_idle(index); break;
    case _action_celebrating: update_celebrating(index); break;
    case _action_taunting: update_taunting(index); break;
    case _action_moving:
    case _action_turning:
    case _action_standing_ready:
    case _action_aiming: update_monster_movement(index); break;
    case _action_attacking: update_attacking(index); break;
    case _action_parrying: update_parrying(index); break;
    case _action_picking_up: update_picking_up(index); break;
    case _action_restoring: update_restoring(index); break;
    case _action_stunned: update_stunned(index); break;
    case _action_stricken: update_stricken(index); break;
    case _action_held: update_held(index); break;
    case _action_flinching: update_flinching(index); break;
    default: break;
    }
}

// The parameter walks a ring: first pose, fidget to the second, second pose, fidget back. The
// fidgets wait for their sequence to end; the two poses decide afresh at each frame event.
void update_idle(int16 index)
{
    monster_data *m = get_monster_data(index);
    const uint32 events = body_events(m);
    switch (m->action_parameter) {
    case _idle_back_to_first_pose:
        if (events & _object_event_sequence_ended)
            set_pose(index, m, _idle_first_pose, _monster_sequence_idle, 256);
        break;
    case _idle_to_second_pose:
        if (events & _object_event_sequence_ended)
            set_pose(index, m, _idle_second_pose, second_idle_slot, 256);
        break;
    case _idle_first_pose:
    case _idle_second_pose: {
        if (!(events & _object_event_frame))
            break;
        const bool first = m->action_parameter == _idle_first_pose;
        // A 16-bit draw falls below 16384 one time in four. The draw comes before the sequence
        // test, so it is spent even by monsters without a second pose; swapping the two would
        // shift every later random result.
        if (game_random() < 16384 && definition_sequence(m, second_idle_slot) != NONE) {
            if (first)
                set_pose(index, m, _idle_to_second_pose, first_fidget_slot, 256);
            else
                set_pose(index, m, _idle_back_to_first_pose, second_fidget_slot, 256);
        } else {
            // Holds the same pose again at a rate from 768 to 895, against 256 for the fidgets.
            // The second draw is made on this branch alone.
            set_pose(index, m, m->action_parameter, first ? int16(_monster_sequence_idle) : second_idle_slot,
                     int16(768 + (game_random() >> 9)));
        }
        break;
    }
    default: break;
    }
}

void update_celebrating(int16 index)
{
    monster_data *m = get_monster_data(index);
    if (!(body_events(m) & _object_event_sequence_ended))
        return;
    // The parameter counts the sequences still to play, including the current one: started at 30,
    // the thirtieth end chooses the next action.
    if (--m->action_parameter <= 0) {
        choose_next_monster_action(index);
        return;
    }
    const int16 sequence = definition_sequence(m, _monster_sequence_celebrating);
    // Gives a rate from 256 to 511, so each repeat plays at its own pace.
    const int16 rate = int16(256 + ((int32(game_random()) * 256) >> 16));
    if (sequence != NONE)
        set_object_sequence(m->body, sequence, rate, 0, 0, _sequence_start_at_loop_frame | _sequence_restart);
}

void update_taunting(int16 index)
{
    monster_data *m = get_monster_data(index);
    // The order of the two tests matters: the count drops only when a sequence ends. Started at 3,
    // the third end leaves 0 and moves on.
    if ((body_events(m) & _object_event_sequence_ended) && --m->action_parameter < 1)
        choose_next_monster_action(index);
}

// Two events drive a swing: the key frame releases the attack, and the end of the sequence decides
// between another swing and a new action. Both may arrive in the same tick, so the release is
// handled first.
void update_attacking(int16 index)
{
    monster_data *m = get_monster_data(index);
    const int16 attack = m->action_parameter;
    const uint16 identifier = m->identifier;
    const int16 body = m->body;
    const object_data *o = get_object_data(body);
    const uint16 body_identifier = o ? o->identifier : uint16(0);
    if (body_events(m) & _object_event_key_frame)
        perform_monster_attack(index, attack, 1);
    // The release can end the monster (its own blast): a monster gone, or another in
    // its slot (a respawn keeps the slot and identifier; its body is a new object), is
    // left alone.
    m = get_monster_data(index);
    o = m && m->body == body ? get_object_data(body) : nullptr;
    if (!m || m->identifier != identifier || !o || o->identifier != body_identifier ||
        !(body_events(m) & _object_event_sequence_ended))
        return;
    // With no attack in the parameter there is no series to continue, and the next action is
    // chosen at once.
    if (attack != NONE) {
        const monster_attack *a = get_monster_attack(index, attack);
        // An attack with this flag goes on with its series even when the monster is not pursuing a
        // target.
        const bool repeats_alone = a && (a->flags & 0x40);
        if (!(m->flags & _monster_pursuing) && !repeats_alone) {
            choose_next_monster_action(index);
            return;
        }
        // A new target ends the series with the swing in progress.
        if (!(m->flags & _monster_order_cleared) && --m->attack_repeats > 0) {
            // Returning without a new action keeps the monster attacking. With attack_repeats at
            // 3, the first two ends leave 2 and 1 and return here; the third leaves 0 and falls
            // through to the choice.
            m->flags &= ~uint32(_monster_attack_flag_2000);
            return;
        }
    }
    choose_next_monster_action(index);
}

// Starts the swing chosen earlier, whose attack number waits in the action parameter, and may make
// the target parry it. A parry is considered only for an instant projectile aimed at a monster,
// not at a location.
void begin_attack_swing(int16 index)
{
    monster_data *m = get_monster_data(index);
    if (!m)
        return;
    const int16 attack = m->action_parameter;
    set_monster_action(index, _action_attacking, attack);
    // The special order becomes "under way" here; choose_next_monster_action later sees that flag
    // and drops the target and the path.
    if (m->flags & _monster_special_order) {
        m->flags |= _monster_special_under_way;
        m->flags &= ~uint32(_monster_special_order);
    }
    const monster_attack *a = get_monster_attack(index, attack);
    const projectile_definition *p = a ? get_projectile_definition(a->projectile) : nullptr;
    if (!p || !(p->flags & _projectile_instant) || (a->flags & 0x40) || !(m->flags & _monster_has_target) ||
        (m->flags & _monster_target_is_location))
        return;
    monster_data *target = get_monster_data(m->target);
    if (!target)
        return;
    const int32 n = get_object_key_frame_delay(m->body, 0);
    // The target parries only if it has the sequence, is itself targeting this attacker, stands
    // ready with its timer below 10, and the key frame is 1 to 25 away.
    if (definition_sequence(target, _monster_sequence_parrying) != NONE && target->target == index &&
        target->action == _action_standing_ready && target->action_timer < 10 && n > 0 && n < 26) {
        // A timer of 9 becomes 39, out of the range tested above. The parry's count is set from
        // the key frame delay plus 4, so it outlasts the blow: a delay of 10 gives 14, which
        // update_parrying takes below zero on its fifteenth call.
        target->action_timer = int16(target->action_timer + 30);
        set_monster_action(m->target, _action_parrying, int16(n + 4));
    }
}

void update_parrying(int16 index)
{
    monster_data *m = get_monster_data(index);
    if (--m->action_parameter < 0)
        choose_next_monster_action(index);
}

// The object is taken at the key frame, but the action lasts until the sequence ends. A failed
// attempt reports nothing and is not retried here.
void update_picking_up(int16 index)
{
    monster_data *m = get_monster_data(index);
    const uint32 events = body_events(m);
    if (events & _object_event_key_frame) {
        const object_data *o = get_object_data(m->pick_up_object);
        const object_data *body = get_object_data(m->body);
        // The identifier shows that the slot still holds the object the monster set out for, not a
        // later one that reused it.
        if (o && body && o->identifier == uint16(m->pick_up_identifier) && !(o->flags & _object_flag_projectile)) {
            const world_point2d a = {o->position.x, o->position.y}, b = {body->position.x, body->position.y};
            // Distance is measured on the ground plane, so a difference in height does not prevent
            // the pick-up. Success is reported only if the call returns nonzero.
            if (world_distance2d(&a, &b) <= 256 && monster_pick_up_object(index, m->pick_up_object) != 0)
                report_order_success(index);
        }
    }
    if (events & _object_event_sequence_ended)
        choose_next_monster_action(index);
}

// The definition's restoration_fraction picks the outcome: zero drains the monster to its death,
// anything else raises its vitality to a share of the maximum. A monster flagged unshaded skips
// the raising and just waits for the timer.
void update_restoring(int16 index)
{
    monster_data *m = get_monster_data(index);
    const monster_definition *d = definition_of(m);
    object_data *body = get_object_data(m->body);
    if (!d || !body)
        return;
    start_builtin_projectile_group(index, _effect_restoring);
    const int32 fraction = d->restoration_fraction;
    const int32 maximum = body->maximum_vitality;
    bool done = false;
    if (fraction == 0) {
        if (body->vitality >= 0) {
            // At least a point a tick: a maximum below 75 would otherwise never drain.
            const int32 step = max_of(maximum / 75, int32(1));
            // Credits no more than what is left: with vitality 3 and a step of 4, the attacker
            // gets 3.
            credit_last_attacker(index, m, false, int16(min_of(int32(body->vitality), step)));
            // Vitality 0 is not yet the end. A monster at 4 with a step of 4 drops to 0, and the
            // next tick takes it to -1, which finishes the drain.
            const int32 left = body->vitality - step;
            body->vitality = int16(left < 0 ? -1 : left);
        }
        done = body->vitality < 0;
    } else if (!(m->flags & _monster_restoring_unshaded)) {
        // The fraction is in 256ths: a maximum of 200 and a fraction of 128 give a level of 100.
        // Vitality already at or above the level is left as it is, never lowered.
        const int32 level = maximum * fraction / 256;
        if (body->vitality < level) {
            const int32 raised = body->vitality + max_of(level / 75, int32(1));
            body->vitality = int16(min_of(raised, level));
        }
        done = body->vitality >= level;
    } else {
        done = true;
    }
    // Both conditions must hold, so a monster that reaches its level early still waits for the
    // timer to pass below zero.
    if (!done || m->action_timer >= 0)
        return;
    if (fraction != 0) {
        choose_next_monster_action(index);
        return;
    }
    // The amount is 0 because the drain was credited tick by tick; this call adds only the kill.
    credit_last_attacker(index, m, true, 0);
    if (monster_data *attacker = get_monster_data(m->last_attacker)) {
        // Normally only an attacker of another team gains experience; under this scoring kind the
        // killing of a prize monster counts for its own team too.
        const bool credited = (get_game_data()->scoring_kind == 12 && (m->order_flags & _order_prize)) ||
                              attacker->team != m->team;
        if (credited) {
            attacker->interface_changes |= 0x02;
            // The sum is made in 32 bits and capped at 127, the most an int8 holds: 120 plus 10
            // gives 127.
            attacker->experience = int8(min_of(int32(attacker->experience) + std::abs(int32(d->experience_value)),
                                               int32(127)));
        }
    }
    damage_record record = {};
    record.source_unit = record.source_monster = record.source_identifier = record.reaction_group = NONE;
    // Places the damage halfway up the body: a bottom of 0 and a top of 80 put the point 40 above
    // its position.
    record.point = {body->position.x, body->position.y, body->position.z + (int32(body->bottom) + body->top) / 2};
    kill_monster(index, nullptr, &record, death_by_draining);
}

void update_stunned(int16 index)
{
    start_builtin_projectile_group(index, _effect_stunned);
    if (get_monster_data(index)->action_timer < 0)
        choose_next_monster_action(index);
}

// Parameter 21 plays the effect until the timer passes below zero, then 22 makes this handler
// idle. It never chooses a next action, so the monster stays stricken until something else changes
// that.
void update_stricken(int16 index)
{
    monster_data *m = get_monster_data(index);
    if (m->action_parameter != 21)
        return;
    start_builtin_projectile_group(index, _effect_stricken);
    if (m->action_timer < 0)
        m->action_parameter = 22;
}

// Three stages, each ended by the timer: 23 waits, 24 holds the monster for a random time, 25 lets
// the release play out before the next action.
void update_held(int16 index)
{
    monster_data *m = get_monster_data(index);
    start_builtin_projectile_group(index, _effect_held);
    if (m->action_timer >= 0)
        return;
    switch (m->action_parameter) {
    case 23:
        m->action_parameter = 24;
        // The draw gives 150 to 359, scaled by the modifier in 256ths: 150 with a modifier of 128
        // becomes 75, so a resistant monster is freed sooner.
        m->action_timer =
            int16(((150 + ((int32(game_random()) * 210) >> 16)) * int32(damage_modifier(m, held_damage_type))) >> 8);
        break;
    case 24:
        fade_out_monster_body(m, 0, 30);
        start_builtin_projectile_group(index, _effect_released);
        // Matches the 30 passed to the fade above.
        m->action_timer = 30;
        m->action_parameter = 25;
        break;
    case 25: choose_next_monster_action(index); break;
    default: break;
    }
}

void update_flinching(int16 index)
{
    if (body_events(get_monster_data(index)) & _object_event_sequence_ended)
        choose_next_monster_action(index);
}

// Tests run from strongest claim to weakest: a finished special order, a celebration, a walk to an
// object, then the state of target and path. Idle is what remains when no test sets anything else.
// The return value is always 0.
int16 choose_next_monster_action(int16 index)
{
    monster_data *m = get_monster_data(index);
    if (!m)
        return 0;
    const monster_definition *d = definition_of(m);
    const game_data_record &g = *get_game_data();
    int16 next = _action_idle, parameter = 0;
    // Asks for a new path. Unless forced, a monster already moving or turning is left alone, so
    // its present path is not thrown away.
    auto walk_on = [m](bool always) {
        if (always || (m->action != _action_moving && m->action != _action_turning)) {
            m->flags |= _monster_replan;
            m->flags &= ~uint32(_monster_no_arrival_test);
        }
    };
    // The flags are cleared as they are read, so this branch runs once per special order; without
    // target or path, the following choice starts from nothing.
    if (m->flags & _monster_special_under_way) {
        m->flags &= ~uint32(_monster_special_under_way | _monster_has_target | _monster_pursuing);
        m->path_point_count = 0;
        next = _action_idle;
    } else if (g.winning_team != NONE && m->team == g.winning_team && d && d->monster_class != 5 &&
               !(m->flags & _monster_celebrated)) {
        next = _action_celebrating;
    } else if (m->flags & _monster_walking_to_pick_up) {
        next = _action_moving;
    } else if (!(m->flags & _monster_pursuing)) {
        // Without a pursuit, a target is looked for only once the path is empty or used up; until
        // then the monster walks on.
        if (m->path_point_count < 1 || m->path_point_index >= m->path_point_count) {
            const int16 found = find_monster_target(index, 3);
            if (found != NONE && set_monster_target(index, found, 2)) {
                next = _action_moving;
                walk_on(true);
            }
        } else {
            next = _action_moving;
            walk_on(false);
        }
    } else if (m->flags & _monster_target_out_of_reach) {
        next = _action_moving;
        walk_on(false);
    } else {
        next = _action_standing_ready;
    }
    if (next == _action_moving) {
        // Keeps the gait across the change: after a turn it comes from the run order, while a
        // monster already moving keeps the parameter it has. From any other action it is 0.
        if (m->action == _action_turning)
            parameter = (m->order_flags & _order_run) ? 19 : 0;
        else if (m->action == _action_moving)
            parameter = m->action_parameter;
    }
    // Draws 30 to 49 repeats, and only on this path, so other choices consume no random number
    // here.
    if (next == _action_celebrating)
        parameter = int16(30 + ((int32(game_random()) * 20) >> 16));
    set_monster_action(index, next, parameter);
    return 0;
}

// Returns 0 when the taunt starts, or the monster's own index when it is refused. The count drawn
// is 3 to 5 sequences, which update_taunting runs down.
int16 order_monster_taunt(int16 index)
{
    monster_data *m = get_monster_data(index);
    if (!m || in_harms_way(m))
        return index;
    set_monster_action(index, _action_taunting, int16(3 + ((int32(game_random()) * 3) >> 16)));
    return 0;
}

// Unlike the victory celebration in choose_next_monster_action, this tests neither the winning
// team nor the monster's class.
int16 order_monster_celebrate(int16 index)
{
    monster_data *m = get_monster_data(index);
    if (!m || in_harms_way(m))
        return index;
    set_monster_action(index, _action_celebrating, int16(30 + ((int32(game_random()) * 20) >> 16)));
    return 0;
}

// The gait travels as the action parameter, which choose_next_monster_action carries over while
// the monster keeps moving.
int16 set_monster_moving(int16 index, int16 gait)
{
    set_monster_action(index, _action_moving, gait);
    return 0;
}

} // namespace vask
