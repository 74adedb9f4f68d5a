// Damage and death of monsters: damage_monster turns a hit into the monster's
// reaction, kill_monster ends it with its death effects and brings it back at its
// marker with the respawn option. Every random draw is game_random, in the order the
// steps below make it. Steps that belong to modules still to come (projectile groups,
// fading copies) go through the named calls at the top of this file.
#include "simulation/monster_damage.h"

#include "cseries/data.h"
#include "simulation/game_statistics.h"
#include "simulation/monster_actions.h"
#include "simulation/monster_attacks.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/path.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "simulation/target_choice.h"
#include "simulation/unit_definitions.h"
#include "shell/world_clock.h"

#include <cstdlib>

namespace vask {

namespace {

// Only the types that need a name are listed. Types 0, 1, 5, 7, 8 and 9 are compared below as
// plain numbers, so a new type must be checked against those tests as well.
enum : int16 {
    _damage_stun = 2,
    _damage_restore = 3,
    _damage_petrify = 6,
    _damage_gibbing = 10,
};

// Bits of the flags in the damage definition, a set of their own apart from the result bits and
// the monster definition's flags that follow.
enum : uint16 {
    _damage_keeps_attack = 0x4,
    _damage_retaliation_rules = 0x8,
    _damage_parry_halves = 0x40,
    _damage_spares_monsters = 0x100,
    _damage_death_drops = 0x200,
    _damage_never_flinches = 0x4000,
};

// damage_object hands these back through its result parameter. Steps 10 and 11 of damage_monster
// act on them; the hold, convert and confuse bits count only for a monster that survived the hit.
enum : uint16 {
    _object_result_hold = 0x1,
    _object_result_no_damage = 0x2,
    _object_result_confuse = 0x4,
    _object_result_flinch = 0x8,
    _object_result_convert = 0x10,
};

enum : uint32 {
    _definition_stricken_when_weak = 0x100,
    _definition_loud_death = 0x400,
    _definition_no_death_response = 0x80000,
};

// These are kinds, not sound indices: play_monster_sound looks a kind up in the monster
// definition's own table to find the sound.
enum : int16 {
    _sound_teammate_hit = 8,
    _sound_hit_teammate = 7,
    _sound_killed_teammate = 14,
    _sound_killed_enemy = 13,
    _sound_killed_enemy_loudly = 15,
};

constexpr uint32 single_player_rules_option = 0x80;
constexpr uint32 respawn_option = 0x100000;
constexpr int16 prize_game_kind = 12;
constexpr int16 stricken_builtin_row = 7;        // 'insi'
constexpr int16 stricken_death_builtin_row = 8;  // 'insd'
constexpr tag confusion_group_tag = four_cc("coef");

// ---- Calls into the modules still to come.

// The attack in progress breaks off (a swing whose blow has not left lets a wild one
// go); whether the monster is still there afterwards, since that blow may end it.
bool attack_broken_off(int16 index)
{
    const monster_data *m = get_monster_data(index);
    // The identifier is noted before the call because the wild blow may end this monster. A slot
    // that is empty or holds another identifier afterwards gives false, and the caller must then
    // stop using its pointers.
    const uint16 identifier = m ? m->identifier : 0;
    break_off_monster_attack(index);
    m = get_monster_data(index);
    return m && m->identifier == identifier;
}

// A projectile group spawned from a group request (the death effects, the dropped
// ammunition and carried object).
struct group_request {
    // One request serves several spawns: kill_monster fills it once and uses it for the death
    // group, each charge of ammunition and the carried object.
    uint16 flags;
    int16 group;
    int16 color_object;
    int16 spawn_object;
    int16 source_monster;
    world_point3d point;
    int16 push_length;
};

projectile_group_request projectile_request_of(const group_request &request)
{
    // Starts from zero, so a field that a group request doesn't have goes out as zero rather than
    // as leftover memory.
    projectile_group_request r = {};
    r.flags = request.flags;
    r.group = request.group;
    r.color_object = request.color_object;
    r.spawn_object = request.spawn_object;
    r.source_monster = request.source_monster;
    r.point = request.point;
    r.push_length = request.push_length;
    return r;
}

void spawn_group(const group_request &request)
{
    const projectile_group_request r = projectile_request_of(request);
    new_projectile_group(&r);
}

// A dropped charge of ammunition flies off like a group's projectile. A carried object
// (a projectile lying at rest, held) is thrown off as a projectile of its own kind: it
// takes over the new projectile's body, keeping its identity, and flies from the body.
void spawn_projectile_from_request(int16 projectile, const group_request &request, int16 carried)
{
    // Works on a copy because the caller passes the same request again for further spawns; only
    // this one may take its colour from the carried object.
    group_request own = request;
    if (carried != NONE) {
        const object_data *c = get_object_data(carried);
        if (!c || c->kind != _object_is_resting_projectile)
            return;
        // A resting projectile keeps the kind of projectile it is in its owner field, so the
        // argument is ignored when something is carried. Objects of another kind have already been
        // turned away, since their owner would mean something else.
        projectile = c->owner;
        own.color_object = carried;
    }
    if (projectile == NONE)
        return;
    const projectile_group_request r = projectile_request_of(own);
    const int16 made = new_projectile_from_group(&r, 128, 128, projectile, 0, false);
    projectile_data *p = get_projectile_data(made);
    if (carried == NONE || !p || !get_object_data(p->object))
        return;
    // The order matters: the carried object first takes over the contents of the new body, and
    // only then does the projectile point to it. Whoever remembers the carried object's index
    // still finds the same object, now in flight.
    overwrite_object_with(carried, p->object);
    p->object = carried;
}

// A copy of the body that fades out over the ticks while the body itself goes on.
void fade_out_copy_of_body(int16 body, int16 duration)
{
    const int16 copy = duplicate_object(body);
    // When no fade can be started, nothing would remove the copy later, so it is deleted here.
    if (copy != NONE && fade_object(1, copy, 0, duration) == NONE)
        delete_object(copy);
}

// ---- Helpers.

monster_data *living_monster(int16 index, int16 identifier)
{
    // The stored identifier is unsigned but callers hold it signed, so it is cast back before
    // comparing. An identifier of 40000 arrives as -25536 and would otherwise never match.
    monster_data *m = get_monster_data(index);
    return m && m->identifier == uint16(identifier) ? m : nullptr;
}

// Relies on these actions standing next to each other in the enum, from restoring to held. An
// action inserted between them would join the group.
bool in_actions_11_to_14(const monster_data *m) { return m->action >= _action_restoring && m->action <= _action_held; }

// The 2-D distance between two bodies, at most 32767: a 64-bit integer square root,
// so that every machine agrees.
int16 distance2d(const object_data *a, const object_data *b)
{
    // The differences are taken in 64 bits, so neither the subtraction nor the squares can
    // overflow for 32-bit positions.
    const int64_t dx = int64_t(a->position.x) - b->position.x, dy = int64_t(a->position.y) - b->position.y;
    // The root is built bit by bit, starting from the highest power of four not above x. For
    // offsets 3 and 4, x is 25 and bit starts at 16: x becomes 9 and root 16, then bit 4 only
    // halves root to 8, then bit 1 fits exactly and root ends as 5. For x = 0 bit runs down to 0
    // and the result is 0.
    uint64_t x = uint64_t(dx * dx + dy * dy), root = 0, bit = uint64_t(1) << 62;
    while (bit > x)
        bit >>= 2;
    while (bit) {
        if (x >= root + bit) {
            x -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    // Without the cap a longer distance would wrap to a negative number in 16 bits and pass as
    // very near in the range tests.
    return int16(root > 32767 ? 32767 : root);
}

// False means only that the monster is gone after its attack broke off, and the caller must return
// at once. A monster that is restoring, stunned or otherwise within actions 11 to 14 still panics,
// but keeps its present action.
bool panic(int16 index, monster_data *m)
{
    if (!attack_broken_off(index))
        return false;
    m->order_flags |= _order_panicked;
    // Pursuit, target and orders are dropped together, so that no flag is left claiming a target
    // once the target field is NONE.
    m->flags &= ~uint32(_monster_pursuing | _monster_order_in_progress | _monster_engaged | _monster_has_target |
                        _monster_special_order | _monster_special_under_way | _monster_retaliating);
    m->target = NONE;
    // The parameter is 3 to 5: a draw of 40000 gives 120000 >> 16 = 1, so 4. The draw is made only
    // when the action changes, and moving it out of the condition would shift every later random
    // number.
    if (!in_actions_11_to_14(m))
        set_monster_action(index, _action_taunting, int16(3 + ((int32(game_random()) * 3) >> 16)));
    return true;
}

} // namespace

// The first table entry of that kind decides. If its sound is NONE the monster stays silent, even
// if a later entry has the same kind.
void play_monster_sound(int16 index, int16 kind)
{
    const monster_data *m = get_monster_data(index);
    const monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
    if (!d)
        return;
    for (int16 i = 0; i < number_of_monster_sounds; ++i)
        if (d->sound_kinds[i] == kind) {
            if (d->sounds[i] != NONE)
                play_object_sound(m->body, d->sounds[i]);
            return;
        }
}

// Steps run in a fixed order because later ones read what earlier ones changed: the amount, the
// action and the flags. The answer to the caller is the reaction group and its flag in the record.
// Each time an attack is broken off the monster may vanish, hence the early returns, which leave
// the record as it was.
void damage_monster(const damage_definition *damage, damage_record *record, int16 index)
{
    monster_data *m = get_monster_data(index);
    monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
    object_data *body = m ? get_object_data(m->body) : nullptr;
    const object_definition *body_definition = body ? get_object_definition(body->definition) : nullptr;
    if (!m || !d || !body || !damage || !record)
        return;
    // 1. Armour.
    const artifact_definition *artifact = m->artifact != NONE ? get_artifact_definition(m->artifact) : nullptr;
    // The artifact's modifiers replace the body's rather than adding to them. The pointer may be
    // null, and petrifying then has no effect.
    const int16 *armour = artifact ? artifact->damage_modifiers
                                   : body_definition ? body_definition->damage_modifiers : nullptr;
    // Set before any early return, so a stun or a fully parried hit also names the last attacker.
    m->last_attacker = record->source_monster;
    int16 reaction = NONE;
    bool reaction_chosen = false;

    // 2. Special damage types.
    switch (damage->type) {
    case _damage_stun:
        if (m->action != _action_stunned) {
            if (m->action == _action_attacking && !attack_broken_off(index))
                return;
            set_monster_action(index, _action_stunned, NONE);
            // The timer is 15/128 of the damage: 256 gives 30. A monster already stunned doesn't
            // get here, so repeated stuns can't prolong the first.
            m->action_timer = int16((int32(record->damage) * 15) >> 7);
            reaction_chosen = true;
        }
        break;
    case _damage_restore:
        if (m->action == _action_attacking && !attack_broken_off(index))
            return;
        set_monster_action(index, _action_restoring, NONE);
        reaction_chosen = true;
        break;
    case _damage_petrify:
        // A modifier of 0 for this type means immunity. A monster that is already stricken isn't
        // struck afresh.
        if (m->action != _action_stricken && armour && armour[_damage_petrify] != 0) {
            set_monster_action(index, _action_stricken, 21);
            reaction_chosen = true;
        }
        break;
    default:
        break;
    }
    if (damage->type == _damage_stun || damage->type == _damage_restore || damage->type == _damage_petrify) {
        // These three types end here without touching vitality. When the effect took hold, NONE
        // together with the flag tells the caller that the choice is made and there is no group to
        // show; otherwise the record is left alone.
        if (reaction_chosen) {
            record->reaction_group = NONE;
            record->flags |= _damage_record_reaction_chosen;
        }
        return;
    }
    if (damage->type == 5 || damage->type == 7) {
        // Only a first choice: a parry, the stricken state, a hit without damage or death may
        // still replace it.
        reaction = d->damage_reaction_group;
        reaction_chosen = true;
    }

    // 3. The hit fraction. A maximum vitality of 0 (a body drained by damage flag
    // 0x80) takes every hit as a whole one rather than dividing by it.
    const int32 maximum = body->maximum_vitality;
    int32 amount = record->damage;
    // The hit as a share of maximum vitality in 65536ths: 30 of 120 gives 16384, a quarter. A
    // whole hit is 65535, since 65536 wouldn't fit in 16 bits. It is taken before parry, stricken
    // and difficulty change the amount, so the flinch, panic and gib thresholds judge the
    // unmodified hit.
    const uint16 fraction = maximum <= 0 || amount >= maximum ? uint16(65535) : uint16((amount * 65536) / maximum);
    // A flinch is assumed until step 11 or step 13 rules it out.
    bool flinch = true;

    // 4. Parry.
    if (m->action == _action_parrying && (m->flags & _monster_has_target) && m->target == record->source_monster) {
        reaction = d->parried_group;
        reaction_chosen = true;
        // A parry works only against the monster's current target. Without this flag the hit is
        // stopped completely, and even invisibility and the retaliation steps are left untouched.
        if (!(damage->flags & _damage_parry_halves)) {
            record->reaction_group = reaction;
            record->flags |= _damage_record_reaction_chosen;
            return;
        }
        amount /= 2;
    }

    // 5. A prize treats its own team's hits as an enemy's in the prize game.
    const game_data_record &g = *get_game_data();
    // The attacker may have died since it released the blow and its slot may hold another monster,
    // so the identifier must match too. With a null source all of step 14 is skipped.
    const monster_data *source = record->source_monster == NONE
                                     ? nullptr
                                     : living_monster(record->source_monster, record->source_identifier);
    const bool prize_rule = g.scoring_kind == prize_game_kind && (m->order_flags & _order_prize);

    // 6. Invisibility ends.
    if (m->order_flags & _order_invisible)
        set_monster_invisibility(index, false);

    // 7. Stricken.
    if (m->action == _action_stricken) {
        // The doubling comes after parry, so a halved hit returns to about its full size. The
        // built-in group replaces any reaction chosen so far.
        amount *= 2;
        reaction = builtin_projectile_group(stricken_builtin_row);
        reaction_chosen = true;
    } else if ((d->flags & _definition_stricken_when_weak) && body->vitality < maximum / 4) {
        // Vitality is still that from before this hit: with a maximum of 100 the monster must
        // already be below 25. The hit that brings on the state isn't doubled; later ones are.
        set_monster_action(index, _action_stricken, 21);
    }

    // 8. Difficulty, for the players' own units in single-player rules.
    const player_data *owner = m->player == NONE ? nullptr : get_player_data(m->player);
    if ((g.options & single_player_rules_option) && owner && !(m->flags & _monster_not_commandable) &&
        !owner->computer) {
        // Difficulty 0 halves the damage and 1 leaves three quarters, so 40 becomes 20 or 30.
        // Higher levels take it whole.
        if (g.difficulty == 0)
            amount /= 2;
        else if (g.difficulty == 1)
            amount = (amount * 3) / 4;
    }

    // 9. The body takes the damage.
    uint16 result = 0;
    int16 taken = 0;
    // The amount was perhaps doubled above, so it is pinned to the 16-bit range before the cast;
    // otherwise a huge hit could wrap round to a negative one.
    const bool killed =
        damage_object(m->body, damage, int16(pin(amount, int32(-32768), int32(32767))), d->body_damage_chance, &result,
                      &taken);

    // 10. Holding, no damage, conversion, confusion.
    bool converted = false;
    if (!killed) {
        if ((result & _object_result_hold) && !in_actions_11_to_14(m))
            set_monster_action(index, _action_held, 23);
        // A hit without damage shows the definition's own group. If nothing was taken and that bit
        // is missing, the group is cleared but reaction_chosen stays, so an earlier choice is
        // reported as NONE.
        if (result & _object_result_no_damage) {
            reaction = d->no_damage_group;
            reaction_chosen = true;
        } else if (taken == 0) {
            reaction = NONE;
        }
        const unit_definition *source_unit =
            record->source_unit == NONE ? nullptr : get_unit_definition(record->source_unit);
        if ((result & _object_result_convert) && source_unit && source_unit->owner != NONE &&
            source_unit->owner != m->player) {
            // The swing ends while the monster still belongs to its old owner. The removal hooks
            // run next, before the owner changes, and only then are the old orders cleared and a
            // new action chosen.
            if (!attack_broken_off(index))
                return;
            call_monster_removal_hooks(index, _monster_removed);
            change_monster_owner(index, source_unit->owner, false);
            clear_monster_order_state(m);
            choose_next_monster_action(index);
            converted = true;
            // Leaves the record's reaction to the caller, since step 18 then writes nothing. The
            // converted flag keeps the monster from answering the very unit that won it over.
            reaction_chosen = false;
        }
        if ((result & _object_result_confuse) && !(m->order_flags & _order_confused)) {
            m->order_flags |= _order_confused;
            // The timer is the duration times 30/256, divided by 5: 1024 gives 120 and then 24. A
            // monster already confused doesn't enter here, so its timer isn't restarted.
            m->confusion_timer = int16(((int32(record->duration) * 30) >> 8) / 5);
            clear_monster_order_state(m);
            m->order_flags |= _order_invisible_or_confused;
            // The old path goes with the orders, so the confused monster has no points left to
            // follow.
            m->path_point_count = 0;
            delete_path(&m->path);
            local_group_request request = {};
            request.definition = get_simulation_world_hooks().load_local_projectile_group(confusion_group_tag);
            request.position = body->position;
            request.central_object = m->body;
            request.central_identifier = int16(body->identifier);
            request.target_object = request.source_object = request.color_variant = NONE;
            // Without a loaded definition the monster is confused all the same, just with no
            // effect group. kill_monster ends the group if the monster dies.
            m->effect_group = request.definition == NONE
                                  ? int16(NONE)
                                  : get_simulation_world_hooks().new_local_projectile_group(&request);
        }
    }

    // 11. Flinching.
    if ((fraction < d->flinch_threshold && !(result & _object_result_flinch)) || m->action == _action_held ||
        m->action == _action_stunned || m->action == _action_stricken ||
        (taken == 0 && !(result & _object_result_no_damage)) ||
        (m->action == _action_restoring && (m->flags & _monster_restoring_unshaded)) ||
        (damage->flags & _damage_never_flinches))
        flinch = false;

    // 12. Panic.
    if (!killed && !(m->order_flags & _order_panicked)) {
        // A threshold of 0 switches that cause of panic off. This one looks at the size of the
        // single hit.
        const bool one_hit = d->panic_hit_threshold != 0 && fraction > d->panic_hit_threshold;
        // Judged by the vitality left after the hit: 20 of 80 gives 16384, which panics a monster
        // with a threshold of 20000. The test for a positive maximum prevents a division by zero.
        const bool weak = d->panic_vitality_threshold != 0 && body->maximum_vitality > 0 &&
                          (int32(body->vitality) * 65536) / body->maximum_vitality < d->panic_vitality_threshold;
        if (one_hit || weak)
            if (!panic(index, m))
                return;
    }

    // 13. A flinch interrupts a swing unless the attack or the damage keeps it.
    const monster_attack *swing = m->action == _action_attacking ? get_monster_attack(index, m->action_parameter)
                                                                  : nullptr;
    if (flinch && swing) {
        // Either the attack or the damage can protect the swing, and the flinch is then given up
        // so that step 17 doesn't replace the attack. An unprotected swing is broken off here and
        // the flinch follows.
        if (!(swing->flags & _attack_not_interrupted) && !(damage->flags & _damage_keeps_attack)) {
            if (!attack_broken_off(index))
                return;
        } else {
            flinch = false;
        }
    }

    // 14. The source's side of it.
    if (source && (killed || !(m->order_flags & (_order_confused | _order_panicked))) && !converted) {
        monster_data *s = const_cast<monster_data *>(source);
        const int16 source_index = record->source_monster;
        const bool same_team = s->team == m->team && !prize_rule;
        if (same_team) {
            // One draw picks who speaks, the victim or the attacker, with even chances; they don't
            // both complain about the same hit.
            if (game_random() < 32768)
                play_monster_sound(index, _sound_teammate_hit);
            else
                play_monster_sound(source_index, killed ? _sound_killed_teammate : _sound_hit_teammate);
        } else if (!killed) {
            // A monster whose swing goes on keeps its target; it turns on the attacker only if it
            // flinches or isn't attacking.
            if (flinch || m->action != _action_attacking) {
                const int16 monster_class = d->monster_class;
                bool hold = false, retaliate = true;
                int16 mode = 6;
                if (!(damage->flags & _damage_retaliation_rules)) {
                    // Without the retaliation rules flag the monster answers at any distance, and
                    // classes 2 to 6 are asked to hold on the target.
                    hold = monster_class >= 2 && monster_class <= 6;
                } else if (m->flags & _monster_stop_order) {
                    retaliate = false;
                } else {
                    mode = 2;
                    const object_data *source_body = get_object_data(s->body);
                    // An attacker without a body counts as being as far away as possible, so class
                    // 0 doesn't retaliate unless its range is 32767, and class 1 holds if its hold
                    // range is shorter.
                    const int16 distance = source_body ? distance2d(body, source_body) : int16(32767);
                    if (monster_class == 0) {
                        retaliate = distance <= d->retaliation_range;
                    } else if (monster_class == 1) {
                        if ((m->flags & _monster_has_target) && (m->order_flags & _order_action_flag_20) &&
                            !(m->flags & _monster_engaged)) {
                            // Drops the present target of a monster that isn't engaged, making
                            // room for the attacker. Pursuit ends with it, except when the target
                            // was a location.
                            m->flags &= ~uint32(_monster_has_target);
                            if (!(m->flags & _monster_target_is_location))
                                m->flags &= ~uint32(_monster_pursuing);
                        }
                        hold = distance > d->hold_range;
                    } else {
                        hold = monster_class >= 2 && monster_class <= 6;
                    }
                }
                // A monster already engaged isn't made to hold. Both flags below are set only
                // after set_monster_target has accepted the attacker.
                hold = hold && !(m->flags & _monster_engaged);
                if (retaliate && set_monster_target(index, source_index, uint16(mode))) {
                    if (monster_class == 0 && !(damage->flags & _damage_retaliation_rules))
                        m->flags |= _monster_retaliating;
                    if (hold)
                        m->flags |= _monster_hold_on_target;
                }
            }
        } else {
            if (!(d->flags & _definition_no_death_response)) {
                play_monster_sound(source_index,
                                   (d->flags & _definition_loud_death) ? _sound_killed_enemy_loudly : _sound_killed_enemy);
                // A panicked killer has a three in four chance (49152 of 65536) to taunt. The draw
                // comes last in the condition, so it is made only when the other two tests pass.
                if ((s->order_flags & _order_panicked) && !in_actions_11_to_14(s) && game_random() < 49152)
                    set_monster_action(source_index, _action_taunting, 3);
            }
            // Experience is a signed byte, so the sum is formed in 32 bits and capped: 120 plus 10
            // gives 127 rather than a negative value. The killer earns it even when the victim's
            // definition allows no death response.
            s->experience = int8(min_of(int32(s->experience) + std::abs(int32(d->experience_value)), int32(127)));
            s->interface_changes |= 0x02;
        }
    }

    // 15. Statistics.
    if (!(m->flags & _monster_not_commandable) || (m->order_flags & (_order_marked | _order_prize)))
        record_damage_statistics(record->source_unit, m->unit, taken, killed,
                                 m->order_flags & (_order_marked | _order_prize), m->order_flags & _order_unscored,
                                 m->player);

    // 16. Death.
    if (killed) {
        // The rules overrule one another in order: first the size of the hit, then type 10, which
        // always picks the death group, and last types 0, 1 and 8 or a stricken victim, which pick
        // the gib group whatever came before.
        int16 kind = fraction > d->gib_threshold ? _death_by_gib_group : _death_by_death_group;
        if (damage->type == _damage_gibbing)
            kind = _death_by_death_group;
        if (damage->type == 0 || damage->type == 1 || damage->type == 8 || m->action == _action_stricken)
            kind = _death_by_gib_group;
        // The monster is deleted inside this call and its slot may be filled again at once, so
        // neither m nor body may be used after it. Only local values are read from here on.
        kill_monster(index, damage, record, kind);
        if (reaction_chosen)
            reaction = NONE;
    } else if (flinch) {
        // 17.
        set_monster_action(index, _action_flinching, 0);
    }

    // 18.
    if (reaction_chosen) {
        // Without a chosen reaction the record isn't written, and whatever group the caller put
        // there stands.
        record->reaction_group = reaction;
        record->flags |= _damage_record_reaction_chosen;
    }
}

// Both damage and record may be null, which gives a death without damage flags, at the body's
// position and with the least push. The steps are the effects, then the removal, then the possible
// respawn, and the respawn uses only values copied before the removal.
void kill_monster(int16 index, const damage_definition *damage, const damage_record *record, int16 kind)
{
    monster_data *m = get_monster_data(index);
    const monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
    object_data *body = m ? get_object_data(m->body) : nullptr;
    if (!m || !d || !body)
        return;
    // Noted now because the action may be changed below, while the choice of effects depends on
    // how the monster was at its death.
    const bool stricken = m->action == _action_stricken;
    if (kind == _death_vanishing) {
        if (!stricken && !(m->flags & _monster_out_of_play)) {
            set_monster_action(index, _action_flinching, 0);
            // The copy fades over 30 to 59 ticks: a draw of 32768 adds 15 and gives 45. Vanishing
            // takes this branch alone, so no ammunition or carried object is thrown off.
            fade_out_copy_of_body(m->body, int16(30 + ((int32(game_random()) * 30) >> 16)));
        }
    } else {
        const int16 first = kind == _death_by_gib_group ? d->gib_death_group : d->death_group;
        const int16 second = kind == _death_by_gib_group ? d->death_group : d->gib_death_group;
        group_request request = {};
        // A definition with only one of the two groups uses it for both kinds of death; with
        // neither, no group is spawned.
        request.group = first != NONE ? first : second;
        // The flag bits add up over the following tests, so a stricken monster killed by type 8
        // ends with 0x1c.
        if (damage && (damage->type == 8 || damage->type == 9))
            request.flags |= 0x8;
        if (damage && damage->type == _damage_gibbing)
            request.flags |= 0x100;
        if (damage && (damage->flags & _damage_death_drops))
            request.flags |= 0x20;
        if (stricken)
            request.flags |= 0x14;
        if (m->action == _action_restoring)
            request.flags |= 0x10;
        request.color_object = request.spawn_object = m->body;
        request.source_monster = NONE;
        request.point = record ? record->point : body->position;
        // The push is at least 10, also when there is no record or its push is negative.
        request.push_length = int16(max_of(record ? int32(record->push) : 0, int32(10)));
        // Clears the low three bits of the variant before the body is handed over as the colour
        // object, so the effects don't see them.
        if (m->action == _action_held)
            body->color_variant = uint8(body->color_variant & ~7);
        if (request.group != NONE)
            spawn_group(request);
        if (stricken) {
            // A stricken monster gets this built-in group in addition to its own death group, at
            // the same point and with the same flags.
            group_request stricken_request = request;
            stricken_request.group = builtin_projectile_group(stricken_death_builtin_row);
            if (stricken_request.group != NONE)
                spawn_group(stricken_request);
        }
        const projectile_definition *ammunition =
            d->ammunition_projectile == NONE ? nullptr : get_projectile_definition(d->ammunition_projectile);
        // Definition flag 0x40000 holds the ammunition back. Damage with the drop flag overrides
        // that, but only for projectile classes 8 and 9. Otherwise every remaining charge flies
        // off, one projectile each.
        if (ammunition && (!(d->flags & 0x40000) || (damage && (damage->flags & _damage_death_drops) &&
                                                   (ammunition->projectile_class == 8 ||
                                                    ammunition->projectile_class == 9))))
            for (int16 charge = 0; charge < m->ammunition; ++charge)
                spawn_projectile_from_request(d->ammunition_projectile, request, NONE);
        if (m->carried_object != NONE) {
            // Let go before the body goes, so that deleting the body leaves it flying.
            const int16 carried = m->carried_object;
            m->carried_object = NONE;
            m->artifact = NONE;
            // The body's link is cut only if it names the same object; a different one is left as
            // it is.
            if (body->carried_object == carried)
                body->carried_object = NONE;
            spawn_projectile_from_request(NONE, request, carried);
        }
    }

    // 3. Always. What the respawn reads of the monster is kept before it goes: the new
    // monster may take the same slot and identifier.
    const uint32 not_commandable = m->flags & _monster_not_commandable;
    const uint16 no_visibility = m->order_flags & _order_no_visibility;
    const uint16 unscored = m->order_flags & _order_unscored;
    const int16 former_player = m->player;
    const int16 team = m->team;
    // Signed, to compare with the salt kept in the marker.
    const int16 identifier = int16(m->identifier);
    end_monster_effect_group(m);
    drop_fading_copy(m->body);
    delete_monster(index, _monster_killed);

    // 4. Respawn.
    const team_data *record_of_team = team_in_use(team) ? get_team_data(team) : nullptr;
    // The new monster needs difficulty 3 or more, the option, a scored monster and a team that is
    // in use, not eliminated and still has members. If one of these fails, the death is final.
    if (!difficulty_at_least(3) || !(get_game_data()->options & respawn_option) || unscored || !record_of_team ||
        (record_of_team->flags & _team_eliminated) || record_of_team->member_count <= 0)
        return;
    marker_data *marker = nullptr;
    const int16 markers = get_simulation_world_hooks().unit_marker_count();
    for (int16 i = 0; i < markers && !marker; ++i) {
        marker_data *candidate = get_simulation_world_hooks().get_unit_marker(i);
        // Index and identifier must both match, since the slot number alone could belong to an
        // earlier monster. A monster that no marker placed finds none and doesn't return.
        if (candidate && candidate->instance == index && candidate->instance_salt == identifier)
            marker = candidate;
    }
    if (!marker)
        return;
    const int16 reborn = new_monster(marker);
    monster_data *r = get_monster_data(reborn);
    if (!r)
        return;
    r->flags |= not_commandable | _monster_fall_idle;
    r->order_flags |= no_visibility;
    // The owner is the one at the time of death, so a converted monster comes back to the player
    // who had won it, not to its first one.
    change_monster_owner(reborn, former_player, true);
    bring_in_marker_monster(marker->identifier, 1);
}

} // namespace vask
