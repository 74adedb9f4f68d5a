// Unit control ('ctrl'): each option of the action applied, in a fixed order, to the
// units of its "subj" list. Called through the procedure table.
#include "map_actions/unit_control_proc.h"

#include "map_actions/map_actions.h"
#include "simulation/game_statistics.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/simulation_hooks.h"
#include "world/markers.h"

#include <algorithm>

namespace vask {

namespace {

// Bounds both the identifier list and the index list, which live on the stack; subjects listed
// beyond it are not handled.
constexpr int16 maximum_controlled_units = 400;
constexpr int16 reinforcements_announcement = 20;
constexpr int32 fade_ticks = 30;
constexpr uint8 fade_in_kind = 5, fade_out_kind = 6;
constexpr uint32 translucent_body_flag = 0x10000000;
constexpr int8 carrying_action_parameter = -69;

// Bits raised in a monster's interface_changes beside the matching change of its name, carried
// object or ammunition.
enum : uint8 {
    _changed_name = 0x01,
    _changed_carried = 0x08,
    _changed_ammunition = 0x80,
};

// The action with its subjects resolved to monster indices. It is filled once, after the marker
// steps, and the later steps read it without changing it; only the first count entries are set.
struct unit_run {
    int16 action;
    int16 units[maximum_controlled_units];
    int16 count;
};

// A one-byte flag option: absent, or its first byte.
bool read_switch(int16 action, const char (&name)[5], bool *on)
{
    // The result tells whether the option is present, and *on its state, giving three cases:
    // absent leaves the unit as it is, zero switches off, anything else switches on. *on is not
    // written when the option is absent.
    int8 value;
    if (!read_action_parameter_byte(action, four_cc(name), _parameter_flag, &value))
        return false;
    *on = value != 0;
    return true;
}

bool read_integer(int16 action, const char (&name)[5], int32 *value)
{
    return read_action_parameter_long(action, four_cc(name), _parameter_integer, value);
}

int16 effect_for(int16 action, bool departure)
{
    // The tests are in order of precedence, so an action with both "tain" and "moen" gets 2.
    // "fade" beats the others but counts only for a departure; an arrival ignores it. Without a
    // matching flag the result is NONE.
    if (departure && action_has_flag(action, four_cc("fade")))
        return 3;
    if (action_has_flag(action, four_cc("tain")))
        return 2;
    if (action_has_flag(action, four_cc("zorp")))
        return 1;
    if (action_has_flag(action, four_cc("moen")))
        return 0;
    return NONE;
}

void raise_markers(int16 action, const int16 *identifiers, int16 n)
{
    int32 heights[2];
    const int16 values = read_action_parameter_list(action, four_cc("heig"), _parameter_world_distance, heights, 2);
    if (values == 0)
        return;
    // One height is a fixed rise, two are the bounds of a random one. With 100 and 300 the span is
    // 200 and the remainder stays below 200, so the upper bound itself is not reached.
    const int32 span = values == 2 ? heights[1] - heights[0] : 0;
    for (int16 i = 0; i < n; ++i) {
        marker_data *marker = find_unit_marker_by_identifier(identifiers[i]);
        if (!marker)
            continue;
        // A zero span must skip the remainder, which would divide by zero. It also takes no random
        // number; an extra draw here would shift the results of later ones.
        const int32 h = heights[0] + (span != 0 ? int32(game_random()) % span : 0);
        // The same rise goes to the marker's z and to its fourth value, so the two stay in step.
        marker->position.z = int32(int64(marker->position.z) + h);
        marker->values[3] = int16(marker->values[3] + h);
    }
}

void bring_in(int16 action, const int16 *identifiers, int16 n)
{
    const int16 effect = effect_for(action, false);
    const bool announce = action_has_flag(action, four_cc("rein"));
    for (int16 i = 0; i < n; ++i) {
        // The unit is looked up again from the returned index, and a null result merely skips the
        // announcement. The sound is queued for each arriving unit of the local team, not once per
        // action.
        const int16 m = bring_in_marker_monster(identifiers[i], effect);
        const monster_data *unit = get_monster_data(m);
        // The announcement is the local player's alone: presentation, no game state.
        if (announce && unit && int32(unit->team) == local_team_index)
            get_simulation_hooks().queue_interface_sound(reinforcements_announcement);
    }
}

void give_objects(const unit_run &run)
{
    int16 objects[maximum_controlled_units];
    const int16 n = read_action_parameter_list(run.action, four_cc("proj"), _parameter_object_identifier, objects,
                                               maximum_controlled_units);
    // The k-th object goes to the k-th unit of the resolved list, not of the "subj" list as
    // written. Objects or units left over on either side are ignored.
    for (int16 k = 0; k < min_of(n, run.count); ++k) {
        int16 object;
        // Resolving one identifier at a time keeps the pairing: a missing object skips its own
        // unit and does not move the later objects up.
        if (object_identifiers_to_indices(&objects[k], &object, 1) != 1)
            continue;
        if (monster_can_pick_up_object(run.units[k], object, objects[k]))
            monster_pick_up_object(run.units[k], object);
    }
}

void switch_flags(const unit_run &run)
{
    // A mask holds the bits the action names and a value the state wanted for them. Both are built
    // once and then applied to each unit, so flags the action does not mention keep their state.
    uint32 unit_mask = 0, unit_value = 0;
    uint16 order_mask = 0, order_value = 0;
    bool on, ignoring = false;
    if (read_switch(run.action, "user", &on)) {
        unit_mask |= _monster_player_order;
        unit_value |= on ? uint32(_monster_player_order) : 0;
    }
    if (read_switch(run.action, "dnat", &on)) {
        order_mask |= _order_invisible_or_confused;
        order_value |= on ? uint16(_order_invisible_or_confused) : 0;
    }
    if (read_switch(run.action, "cnba", &on)) {
        order_mask |= _order_invisible_only;
        order_value |= on ? uint16(_order_invisible_only) : 0;
    }
    // The two directions differ. Switching on sets the flag and later takes the units out of the
    // selection; switching off clears the flag and also clears _order_no_visibility, whose bit
    // enters the mask without a value.
    if (read_switch(run.action, "igno", &on)) {
        unit_mask |= _monster_not_commandable;
        if (on) {
            unit_value |= _monster_not_commandable;
            ignoring = true;
        } else {
            order_mask |= _order_no_visibility;
        }
    }
    for (int16 i = 0; i < run.count; ++i) {
        monster_data *m = get_monster_data(run.units[i]);
        m->order_flags = uint16((m->order_flags & ~order_mask) | order_value);
        m->flags = (m->flags & ~unit_mask) | unit_value;
        if (ignoring)
            get_simulation_hooks().selection_monster_removed(run.units[i]);
    }
}

// Clamps where a plain cast would wrap: 40000 becomes 32767, not a negative vitality.
int16 saturated16(int64 value) { return int16(std::clamp<int64>(value, INT16_MIN, INT16_MAX)); }

void set_vitality(const unit_run &run)
{
    int32 fractions[2];
    const int16 values = read_action_parameter_list(run.action, four_cc("hefr"), _parameter_fixed, fractions, 2);
    if (values == 0)
        return;
    // Fractions are reduced to 1/256ths, so 256 is the whole. For a maximum of 200 and fractions
    // of one half and one, base and span are both 128; a draw of 32768 adds 64, and 200 * 192 >> 8
    // gives 150.
    const int32 base = fractions[0] >> 8;
    const int32 span = values == 2 ? int32((int64(fractions[1]) - fractions[0]) >> 8) : 0;
    for (int16 i = 0; i < run.count; ++i) {
        object_data *body = get_object_data(get_monster_data(run.units[i])->body);
        if (!body)
            continue;
        int64 f = base;
        // Only a second fraction larger than the first takes a draw; otherwise the first fraction
        // applies as it stands.
        if (span > 0)
            f += (int64(span) * game_random()) >> 16;
        body->vitality = saturated16((int64(body->maximum_vitality) * f) >> 8);
    }
}

void fade_body(object_data *body, bool in)
{
    const uint8 target = in ? fade_in_kind : fade_out_kind, other = in ? fade_out_kind : fade_in_kind;
    // A body already fading this way is left alone, so repeating the action does not restart the
    // fade.
    if (body->transfer_mode == target)
        return;
    // Turning a running fade round mirrors its phase: 10 ticks into one direction starts the other
    // at 20, so the body does not jump in appearance. The phase is held to 30 first, as a larger
    // one would wrap in the unsigned byte.
    body->transfer_phase = body->transfer_mode == other ? uint8(fade_ticks - min_of<int32>(body->transfer_phase, fade_ticks)) : 0;
    body->transfer_mode = target;
    body->transfer_period = fade_ticks;
}

// The n-th player of the team (0 its captain; from 1 the others that have not left,
// in player order), or NONE.
int16 team_player(int16 team, int32 n)
{
    const team_data *t = get_team_data(team);
    if (!t || n < 0)
        return NONE;
    if (n == 0)
        return t->captain;
    for (int16 p = 0; p < maximum_players; ++p) {
        const player_data *player = get_player_data(p);
        // The captain is skipped here because number 0 already stands for him. On a team of
        // players 2, 4 and 5 with captain 2, n = 1 gives 4, n = 2 gives 5, and n = 3 gives NONE.
        if (!player || player->team != team || p == t->captain || (player->flags & _player_absent))
            continue;
        if (--n == 0)
            return p;
    }
    return NONE;
}

void delete_unit(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    const object_data *body = get_object_data(m->body);
    // The statistics read the monster and its body, so they are recorded before the deletion. The
    // caller must have checked that the monster exists; a missing body counts as vitality 0.
    record_damage_statistics(NONE, m->unit, body ? body->vitality : int16(0), true, m->order_flags & _order_marked,
                             m->order_flags & _order_unscored, m->player);
    delete_monster(monster, _monster_killed);
}

// The per-unit options, in their order.
void change_units(const unit_run &run)
{
    const int16 action = run.action;
    const bool unburden = action_has_flag(action, four_cc("remo"));
    // These have no initial value: each may be used only where its flag from the reads below is
    // true.
    int32 ammunition, name, experience, veteran, handed_to;
    const bool has_ammunition = read_integer(action, "ammo", &ammunition);
    const bool has_name = read_integer(action, "nena", &name);
    const bool has_experience = read_integer(action, "expe", &experience);
    const bool has_veteran = read_integer(action, "lesu", &veteran);
    const bool hand_over = read_integer(action, "deta", &handed_to);
    bool hidden = false, translucent = false, fading_in = false;
    const bool has_hidden = read_switch(action, "majk", &hidden);
    const bool has_translucent = read_switch(action, "tran", &translucent);
    const bool has_fade = read_switch(action, "onii", &fading_in);
    const bool remove = action_has_flag(action, four_cc("dele"));

    if (unburden)
        for (int16 i = 0; i < run.count; ++i) {
            // This comes after give_objects, so a carried object goes even if the same action has
            // just handed it over. The index is reset to NONE so that it does not point to a
            // deleted object.
            monster_data *m = get_monster_data(run.units[i]);
            if (m->carried_object != NONE) {
                delete_object(m->carried_object);
                m->carried_object = NONE;
            }
            m->artifact = NONE;
            m->interface_changes |= _changed_carried;
            // Reset only when it holds the carrying value, so a parameter set for another purpose
            // survives.
            if (m->action_parameter == carrying_action_parameter)
                m->action_parameter = -1;
        }
    set_vitality(run);
    for (int16 i = 0; i < run.count; ++i) {
        monster_data *m = get_monster_data(run.units[i]);
        object_data *body = get_object_data(m->body);
        if (has_ammunition) {
            // Just the low eight bits are kept, so the script must stay within the field's range:
            // 300 would be stored as 44.
            m->ammunition = int8(ammunition);
            m->interface_changes |= _changed_ammunition;
        }
        if (has_name) {
            m->name_index = uint8(name);
            m->interface_changes |= _changed_name;
        }
        if (has_experience)
            m->experience = int8(experience);
        if (has_veteran)
            m->battles_survived = uint8(veteran);
        if (has_hidden)
            set_monster_invisibility(run.units[i], hidden);
        if (has_translucent && body)
            body->flags = translucent ? body->flags | translucent_body_flag : body->flags & ~translucent_body_flag;
        if (has_fade && body)
            fade_body(body, fading_in);
    }
    // Handed over before being deleted, so that a unit handed over and deleted by one
    // action is booked to its new owner, not lost from the hand-over.
    if (hand_over)
        for (int16 i = 0; i < run.count; ++i) {
            const monster_data *m = get_monster_data(run.units[i]);
            // The number counts within the unit's own team, so a hand-over never changes sides. If
            // the team has no such player, the unit keeps its owner.
            const int16 player = team_player(m->team, handed_to);
            if (player != NONE)
                change_monster_owner(run.units[i], player, false);
        }
    // Existence is tested again for each entry because a unit listed twice is already gone at its
    // second turn, and delete_unit needs a live monster.
    if (remove)
        for (int16 i = 0; i < run.count; ++i)
            if (get_monster_data(run.units[i]))
                delete_unit(run.units[i]);
}

} // namespace

int16 unit_control_action_proc(int16 action)
{
    int16 identifiers[maximum_controlled_units];
    const int16 n = read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier, identifiers,
                                               maximum_controlled_units);
    // Heights come first, so the rise is already in the markers when bring_in creates units from
    // them. The marker steps work with identifiers, since their units may not be in play yet.
    raise_markers(action, identifiers, n);
    if (action_has_flag(action, four_cc("visi")) || action_has_flag(action, four_cc("moso")))
        bring_in(action, identifiers, n);
    // Tested independently of the arrival flags, so an action carrying both brings its subjects in
    // and then takes them out.
    if (action_has_flag(action, four_cc("invi"))) {
        const int16 effect = effect_for(action, true);
        for (int16 i = 0; i < n; ++i)
            remove_marker_monster(identifiers[i], effect);
    }
    unit_run run;
    run.action = action;
    // Resolved only now, so the remaining steps work with the units as the arrivals and removals
    // have left them.
    run.count = monster_identifiers_to_indices(identifiers, run.units, n);
    give_objects(run);
    switch_flags(run);
    change_units(run);
    return _action_success;
}

} // namespace vask
