// The control procedures: the ones that steer the script itself rather than units
// ('acli', 'dela', 'endg', 'gene', 'grou', 'lock', 'miss', 'mung'). Called through
// the procedure table by a trigger.
#include "map_actions/action_procs.h"
#include "map_actions/control_procs.h"

#include "cseries/string_utilities.h"
#include "map_actions/map_action_hooks.h"
#include "map_actions/map_actions.h"
#include "map_actions/simulation_seams.h"
#include "map_actions/unit_behaviours.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"

#include <cstdio>
#include <cstring>

namespace vask {

namespace {

// Procedures that change the script's own actions and parameters: they activate, deactivate,
// trigger, edit or delete other actions, and pass on lists of units. Those that need memory
// between runs keep it in parameters of their own action, such as the release times of the delayed
// search and the state record of the lock. Triggering or editing an action can change the data
// being walked, so lists are copied out first and actions are looked up again afterwards.
// Identifiers are turned into indices just before use, and those not found are mostly skipped.
constexpr int16 maximum_listed_units = 400;
constexpr int16 maximum_list_actions = 32;
constexpr int16 maximum_lock_keys = 8;

// Hidden state of 'lock'.
struct lock_state {
    // The record is 37 values of 16 bits, 74 bytes, so the swap list treats it as one repeated
    // field. The entries of the three action lists and of key_states belong together by position.
    int16 key_count;
    int16 keys[maximum_lock_keys];
    int16 activation_count;
    int16 activation_actions[maximum_lock_keys];
    int16 deactivation_count;
    int16 deactivation_actions[maximum_lock_keys];
    // The keys' results at the last run, 1 or 0, against which changes are found.
    int16 key_states[maximum_lock_keys];
    // The number of set keys when a transition last ran; -1 before the first, which no real count
    // equals.
    int16 last_count;
    int16 reserved;
};
static_assert(sizeof(lock_state) == 74);
const byte_swap_code lock_state_byte_swap[] = {_bs_begin_group, 37, _bs_2byte, _bs_end_group, 0};

// The units of a list parameter, as indices of units in play.
int16 listed_units(int16 action, uint32 name, int16 *units)
{
    // The caller's array must hold 400 indices. The result may be shorter than the list, or 0, as
    // units that can't be found or have been removed are left out.
    int16 identifiers[maximum_listed_units];
    const int16 n = read_action_parameter_list(action, name, _parameter_monster_identifier, identifiers,
                                               maximum_listed_units);
    const int16 m = monster_identifiers_to_indices(identifiers, units, n);
    return remove_removed_monsters(units, m);
}

// A chance draw: r (0..255) below the chance's top byte.
bool chance_taken(int32 chance) { return int32(game_random() >> 8) < (chance >> 8); }

// Both flags are needed: an action that may run only once is still free until it has been
// activated.
bool action_used_up(const map_action *a)
{
    return (a->flags & _map_action_only_once) && (a->flags & _map_action_has_been_activated);
}

} // namespace

// Activates first and deactivates second. The result is success when at least one entry was acted
// on, and 0 when the lists are empty or every chance failed.
int16 activate_list_action_proc(int16 action)
{
    bool anything = false;
    int16 list[maximum_list_actions];
    int32 chances[maximum_list_actions];
    const int16 n = read_action_parameter_list(action, four_cc("acti"), _parameter_action_identifier, list,
                                               maximum_list_actions);
    if (n > 0) {
        // Chances count only when there is one for each action; otherwise they are ignored. Only
        // their top byte matters: 0.5 is 128 of 256 draws, 1.0 always passes and 0 never does.
        const bool with_chances = read_action_parameter_list(action, four_cc("acch"), _parameter_fixed, chances,
                                                             maximum_list_actions) == n;
        const bool random_start = action_has_flag(action, four_cc("rand"));
        // In this mode at most one action is activated, the first that exists, is not used up and
        // passes its chance.
        if (random_start || action_has_flag(action, four_cc("only"))) {
            const int16 start = random_start ? int16(game_random() % uint16(n)) : int16(0);
            int16 position = start;
            do {
                const int16 index = find_map_action(list[position]);
                const map_action *a = get_map_action(index);
                // The chance comes last in the test, so no random number is drawn for an entry
                // that is missing or used up.
                if (a && !action_used_up(a) && (!with_chances || chance_taken(chances[position]))) {
                    activate_map_action(index);
                    anything = true;
                    break;
                }
                // With 4 entries and a start at 2 the order is 2, 3, 0, 1; coming back to the
                // start ends the search after one try each.
                position = int16((position + 1) % n);
            } while (position != start);
        } else if (with_chances) {
            // Here each entry has its own draw, so several actions or none may be activated.
            for (int16 i = 0; i < n; ++i) {
                if (chance_taken(chances[i])) {
                    activate_map_action(find_map_action(list[i]));
                    anything = true;
                }
            }
        } else {
            apply_to_action_list(activate_map_action, list, n);
            anything = true;
        }
    }
    const int16 d = read_action_parameter_list(action, four_cc("deac"), _parameter_action_identifier, list,
                                               maximum_list_actions);
    if (d > 0) {
        // The arrays of the activation half are reused. As there, the chances apply only when
        // their number matches the list's.
        if (read_action_parameter_list(action, four_cc("dech"), _parameter_fixed, chances, maximum_list_actions) == d) {
            for (int16 i = 0; i < d; ++i) {
                if (chance_taken(chances[i])) {
                    deactivate_map_action(find_map_action(list[i]));
                    anything = true;
                }
            }
        } else {
            apply_to_action_list(deactivate_map_action, list, d);
            anything = true;
        }
    }
    return anything ? _action_success : 0;
}

// The first run gives each unit a release time and stores it. Later runs hand the units whose time
// has passed to the receiving action, as its unit list, and activate it.
int16 delayed_search_action_proc(int16 action)
{
    int16 first;
    if (!read_action_parameter_short(action, four_cc("subj"), _parameter_monster_identifier, &first))
        return 0;
    int16 units[maximum_listed_units];
    const int16 n = listed_units(action, four_cc("subj"), units);
    if (n == 0)
        return 0;
    int32 time;
    if (!read_action_parameter_long(action, four_cc("time"), _parameter_fixed, &time))
        return 0;
    // A time of 10 seconds becomes 300 ticks.
    const int32 spread = int32((int64(time) * 30) / 65536);
    const int32 now = get_game_data()->game_time;

    // The release times are kept as {unit identifier, time} pairs, so a unit that
    // dies does not pass its time on to the next one in the list.
    map_action_parameter_ref times;
    if (!find_action_parameter(&times, action, _search_own_only | _search_include_empty, four_cc("#del"),
                               _parameter_integer)) {
        static int32 pairs[2 * maximum_listed_units];
        const bool even = action_has_flag(action, four_cc("dist"));
        for (int16 k = 0; k < n; ++k) {
            pairs[2 * k] = get_monster_data(units[k])->identifier;
            // With 3 units and a spread of 300 the releases fall 100, 200 and 300 ticks from now.
            // The random case instead gives each unit its own draw from 0 up to, but not
            // including, the spread.
            if (even)
                pairs[2 * k + 1] = int32(now + (int64(k + 1) * spread) / n);
            else if (spread >= 1)
                pairs[2 * k + 1] = now + int32((int64(spread) * game_random()) >> 16);
            else
                pairs[2 * k + 1] = now;
        }
        set_action_parameter(action, four_cc("#del"), _parameter_integer, int16(2 * n), pairs);
        // Nothing is released on the run that sets the times.
        return 0;
    }
    int16 receiver_identifier;
    if (!read_action_parameter_short(action, four_cc("resu"), _parameter_action_identifier, &receiver_identifier))
        return 0;
    const int16 receiver = find_map_action(receiver_identifier);
    if (receiver == NONE)
        return 0;

    static int32 stored[2 * maximum_listed_units];
    static int32 pairs[2 * maximum_listed_units];
    // Two values make a pair, and the limit keeps the copy within the array whatever the
    // parameter's length.
    const int16 stored_count = int16(min_of<int16>(times.count, 2 * maximum_listed_units) / 2);
    // Copied out because the same parameter is rewritten below.
    std::memcpy(stored, action_parameter_data(&times), size_t(stored_count) * 8);
    int16 released[maximum_listed_units];
    int16 released_count = 0;
    bool all_released = true;
    for (int16 k = 0; k < n; ++k) {
        const int32 identifier = get_monster_data(units[k])->identifier;
        // A unit without a stored pair gets the present time. That is not earlier than now, so it
        // is stored and released on a later run.
        int32 release = now;
        for (int16 s = 0; s < stored_count; ++s)
            if (stored[2 * s] == identifier)
                release = stored[2 * s + 1];
        // A time of -1 marks a unit already handed over.
        if (release != -1) {
            // Cleared also for units released in this very run, so success is returned only by a
            // later run that finds nothing but -1.
            all_released = false;
            if (release < now) {
                released[released_count++] = int16(identifier);
                release = -1;
            }
        }
        pairs[2 * k] = identifier;
        pairs[2 * k + 1] = release;
    }
    // The pairs are rebuilt from the units still in play, which drops those of removed units.
    set_action_parameter(action, four_cc("#del"), _parameter_integer, int16(2 * n), pairs);
    if (released_count > 0) {
        int32 name = int32(four_cc("subj"));
        read_action_parameter_long(action, four_cc("type"), _parameter_field_name, &name);
        // The receiver's list is replaced before it is activated, so it works on this batch alone
        // and not on earlier ones.
        replace_unit_list(receiver, uint32(name), released, released_count);
        activate_map_action(receiver);
    }
    return all_released ? _action_success : 0;
}

// Does nothing if team 0 is already the winner. Otherwise the winner is set before the score
// update and end_game, and the reason, given only for a 'ligh' ending, is written after them.
int16 end_game_action_proc(int16 action)
{
    game_data_record &g = *get_game_data();
    if (g.winning_team == 0)
        return 0;
    const bool light = action_has_flag(action, four_cc("ligh"));
    g.winning_team = light ? 0 : 1;
    force_score_update();
    end_game(1);
    if (light)
        g.end_reason = action_has_flag(action, four_cc("fail")) ? 2 : 1;
    // Marks every unit of the winning team; empty slots below the high-water mark are skipped.
    if (action_has_flag(action, four_cc("none"))) {
        data_array *monsters = get_monster_array();
        for (int16 i = 0; i < monsters->high_water; ++i) {
            monster_data *m = get_monster_data(i);
            if (m && m->team == g.winning_team)
                m->flags |= _monster_celebrated;
        }
    }
    return 0;
}

int16 general_order_action_proc(int16 action)
{
    int16 units[maximum_listed_units];
    const int16 n = listed_units(action, four_cc("subj"), units);
    if (n == 0)
        return 0;
    int32 subtype;
    if (!read_action_parameter_long(action, four_cc("type"), _parameter_integer, &subtype))
        return 0;
    // The order's data is two big-endian 16-bit values, 0 and then the subtype, of which only the
    // low 16 bits are kept.
    uint8 data[4];
    write_big_endian<uint16>(data, 0);
    write_big_endian<uint16>(data + 2, uint16(subtype));
    const int16 issuer = get_map_action_identifier(action);
    // Commands carry at most 30 units each, so 70 units go out as 30, 30 and 10.
    for (int16 i = 0; i < n; i = int16(i + 30))
        send_general_order_command(issuer, data, min_of<int16>(30, int16(n - i)), units + i);
    return _action_success;
}

// Sets 'subs' to 0 and triggers the group's states in order for as long as it stays 0. A state
// ends the walk by making it something else, as set_group_state_actions does.
int16 group_action_proc(int16 action)
{
    const int32 running = 0;
    set_action_parameter(action, four_cc("subs"), _parameter_integer, 1, &running);
    map_action_parameter_ref states;
    if (!find_action_parameter(&states, action, 0, four_cc("stat"), _parameter_action_identifier))
        return 0;
    const int16 identifier = get_map_action_identifier(action);
    for (int16 k = 0; k < states.count; ++k) {
        // Read afresh on each turn because the state just triggered may have changed it. An
        // unreadable value also ends the walk.
        int32 subs;
        if (!read_action_parameter_long(action, four_cc("subs"), _parameter_integer, &subs) || subs != 0)
            break;
        int16 state_identifier;
        if (!read_action_parameter_short(action, four_cc("stat"), _parameter_action_identifier, &state_identifier, k))
            continue;
        const int16 state = find_map_action(state_identifier);
        if (state == NONE)
            continue;
        // Written before the trigger, so the state can find its group while it runs.
        set_action_parameter(state, four_cc("owgr"), _parameter_action_identifier, 1, &identifier);
        trigger_map_action(state);
    }
    return 0;
}

// Gives a 'grou' action a new list of states; other action types and negative counts are ignored.
// It may be called from a state that the group is just running.
void set_group_state_actions(int16 group, const int16 *identifiers, int16 n)
{
    if (get_map_action_type(group) != four_cc("grou") || n < 0)
        return;
    int16 copy[maximum_search_actions];
    n = min_of<int16>(n, maximum_search_actions);
    // The copy keeps the list whole even if the caller's array lies in parameter data that the
    // calls below rewrite.
    std::memcpy(copy, identifiers, size_t(n) * 2);
    const int32 stopped = -1;
    for (int16 i = 0; i < n; ++i) {
        const int16 state = find_map_action(copy[i]);
        if (state != NONE)
            set_action_parameter(state, four_cc("subs"), _parameter_integer, 1, &stopped);
    }
    set_action_parameter(group, four_cc("stat"), _parameter_action_identifier, n, copy);
    // The -1 makes a walk in progress in group_action_proc stop, so it does not go on into the new
    // list.
    set_action_parameter(group, four_cc("subs"), _parameter_integer, 1, &stopped);
}

// Returns the number of identifiers written, or 0 if the parameter could not be set. A count of 0
// or less writes an empty list, and one above 400 is cut.
int16 replace_unit_list(int16 action, uint32 name, const int16 *identifiers, int16 n)
{
    int16 copy[maximum_listed_units];
    n = pin<int16>(n, 0, maximum_listed_units);
    std::memcpy(copy, identifiers, size_t(n) * 2);
    return set_action_parameter(action, name, _parameter_monster_identifier, n, copy) ? n : int16(0);
}

// Fills the record only on success, and it must have room for a whole lock_state. Without keys
// there is no lock.
bool init_lock_state(int16 action, void *record)
{
    lock_state s = {};
    s.key_count = read_action_parameter_list(action, four_cc("keys"), _parameter_action_identifier, s.keys,
                                             maximum_lock_keys);
    if (s.key_count == 0)
        return false;
    s.activation_count = read_action_parameter_list(action, four_cc("acti"), _parameter_action_identifier,
                                                    s.activation_actions, maximum_lock_keys);
    s.deactivation_count = read_action_parameter_list(action, four_cc("deac"), _parameter_action_identifier,
                                                      s.deactivation_actions, maximum_lock_keys);
    // The two action lists are either both empty or both as long as the key list, as they are
    // indexed by key. Three keys with three activations and no deactivations are refused.
    if ((s.activation_count || s.deactivation_count) &&
        (s.activation_count != s.key_count || s.deactivation_count != s.key_count))
        return false;
    s.last_count = -1;
    std::memcpy(record, &s, sizeof s);
    return true;
}

// Triggers the keys, reacts to each one that changed, then reacts to the number that are set. The
// state is stored at the end, so the next run sees only new changes.
int16 lock_action_proc(int16 action)
{
    lock_state s;
    if (!read_state_record(action, four_cc("#sta"), &s, int16(sizeof s), lock_state_byte_swap) &&
        !init_lock_state(action, &s))
        return 0;
    // The count may come from a stored record and is used to index arrays of 8.
    s.key_count = pin<int16>(s.key_count, 0, maximum_lock_keys);
    int16 states[maximum_lock_keys];
    int16 set = 0;
    // All keys are tried before any reaction, so an action triggered by one key's change can't
    // alter the results of the others in this run.
    for (int16 k = 0; k < s.key_count; ++k) {
        const int16 key = find_map_action(s.keys[k]);
        states[k] = key != NONE && (trigger_map_action(key) & _action_success) ? 1 : 0;
        set = int16(set + states[k]);
    }
    // The stored states start at 0, so a key already set on the first run counts as a change,
    // while an unset one does not.
    for (int16 k = 0; k < s.key_count; ++k) {
        if (states[k] == s.key_states[k])
            continue;
        if (states[k] && s.activation_count)
            trigger_map_action(find_map_action(s.activation_actions[k]));
        else if (!states[k] && s.deactivation_count)
            trigger_map_action(find_map_action(s.deactivation_actions[k]));
        s.key_states[k] = states[k];
    }
    if (set != s.last_count) {
        char digits[8];
        // The parameter is named by the count in decimal, so two set keys look up the one called
        // 2. Its value 0 is the transition action and its value 1 an optional inhibiting one.
        std::snprintf(digits, sizeof digits, "%d", set);
        const uint32 name = name_to_tag(digits);
        int16 inhibition_identifier, transition_identifier;
        bool inhibited = false;
        if (read_action_parameter_short(action, name, _parameter_action_identifier, &inhibition_identifier, 1)) {
            const int16 inhibition = find_map_action(inhibition_identifier);
            // The inhibiting action is triggered as a test, and its success blocks the transition.
            inhibited = inhibition != NONE && (trigger_map_action(inhibition) & _action_success);
        }
        if (!inhibited &&
            read_action_parameter_short(action, name, _parameter_action_identifier, &transition_identifier, 0)) {
            const int16 transition = find_map_action(transition_identifier);
            if (transition != NONE) {
                trigger_map_action(transition);
                // Updated only when a transition was triggered. A count that was inhibited or has
                // no action is therefore tried again on the next run.
                s.last_count = set;
            }
        }
    }
    store_state_record(action, four_cc("#sta"), &s, int16(sizeof s), lock_state_byte_swap);
    return 0;
}

// With both parameters given, the text is paged first and the page set second.
int16 mission_text_action_proc(int16 action)
{
    if (action_has_flag(action, four_cc("adva")))
        get_map_action_hooks().page_text();
    int32 page;
    // The range is checked before the narrowing, so a value of 65536 is ignored rather than turned
    // into page 0.
    if (read_action_parameter_long(action, four_cc("page"), _parameter_integer, &page) && page >= 0 && page <= INT16_MAX)
        get_map_action_hooks().set_text_page(int16(page));
    return _action_success;
}

namespace {

// A data operation takes a parameter of the munger as its material; an action operation needs only
// the target.
enum munger_kind : int16 { _munge_data, _munge_action };
using munger_procedure = void (*)(int16 target, int16 data_action, int16 data_parameter);

// Deletes the target's own parameters of the data parameter's name and type.
void munge_delete(int16 target, int16 data_action, int16 data_parameter)
{
    map_action_parameter_ref data, ref;
    if (!refresh_action_parameter_ref(&data, data_action, data_parameter))
        return;
    // Repeats because a target can hold several parameters of the same name and type. A failed
    // deletion ends the loop, which would otherwise find the same one again.
    while (find_action_parameter(&ref, target, _search_own_only | _search_include_empty, data.name, data.type))
        if (!delete_action_parameter(&ref))
            return;
}

void munge_insert(int16 target, int16 data_action, int16 data_parameter)
{
    map_action_parameter_ref data, ref;
    if (!refresh_action_parameter_ref(&data, data_action, data_parameter) ||
        !add_action_parameter(&ref, target, data.name, data.type))
        return;
    // Adding to the data's own action puts the new parameter last, behind the data.
    refresh_action_parameter_ref(&data, data_action, data_parameter);
    copy_action_parameter_data(&data, &ref);
}

// Leaves one parameter in place of all those with the data's name and type; if the target has
// none, this is a plain insertion.
void munge_replace(int16 target, int16 data_action, int16 data_parameter)
{
    munge_delete(target, data_action, data_parameter);
    munge_insert(target, data_action, data_parameter);
}

// Adds the data's values to the target's parameter of the same name and type, which is created
// first if the target has none of its own.
void munge_append(int16 target, int16 data_action, int16 data_parameter)
{
    map_action_parameter_ref data, ref;
    if (!refresh_action_parameter_ref(&data, data_action, data_parameter))
        return;
    if (!find_action_parameter(&ref, target, _search_own_only | _search_include_empty, data.name, data.type) &&
        !add_action_parameter(&ref, target, data.name, data.type))
        return;
    // The values go through a buffer of their own because growing the target's parameter may move
    // the data they come from. Being static, it takes no stack space.
    static uint8 copy[32768];
    const int32 bytes = action_parameter_bytes(data.type, data.count, false);
    std::memcpy(copy, action_parameter_data(&data), size_t(bytes));
    grow_action_parameter(&ref, data.count, copy);
}

struct munger_field {
    uint32 code;
    munger_kind kind;
    munger_procedure procedure;
};

// The field's name picks the operation. The action operations ignore the two data arguments, for
// which the walk passes NONE.
const munger_field munger_fields[] = {
    {four_cc("pins"), _munge_data, munge_insert},
    {four_cc("prep"), _munge_data, munge_replace},
    {four_cc("pdel"), _munge_data, munge_delete},
    {four_cc("papp"), _munge_data, munge_append},
    {four_cc("adea"), _munge_action, [](int16 t, int16, int16) { deactivate_map_action(t); }},
    {four_cc("aact"), _munge_action, [](int16 t, int16, int16) { activate_map_action(t); }},
    {four_cc("adel"), _munge_action, [](int16 t, int16, int16) { delete_map_action(t); }},
    {four_cc("asuc"), _munge_action, [](int16 t, int16, int16) { map_action_succeeded(t); }},
};

} // namespace

// Walks its own parameters in order as a small program: a field of action identifiers names an
// operation and its targets, and the parameters after it supply the data.
int16 munger_action_proc(int16 action)
{
    const map_action *self = get_map_action(action);
    for (int16 k = 0; self && k < self->parameter_count; ++k) {
        map_action_parameter_ref field;
        if (!refresh_action_parameter_ref(&field, action, k) || field.count == 0 ||
            field.type != _parameter_action_identifier)
            continue;
        // Stays null for a name not in the table, and that field then does nothing.
        const munger_field *entry = nullptr;
        for (const munger_field &f : munger_fields)
            if (f.code == field.name)
                entry = &f;
        int16 targets[maximum_applied_identifiers];
        const int16 n = min_of<int16>(field.count, maximum_applied_identifiers);
        // Copied because the operations may change or delete the parameter the list lies in.
        std::memcpy(targets, action_parameter_data(&field), size_t(n) * 2);
        for (int16 t = 0; t < n; ++t) {
            const int16 target = find_map_action(targets[t]);
            if (target == NONE || !entry)
                continue;
            if (entry->kind == _munge_data) {
                // Each target of a data field takes the next parameter of the walk as its data.
                int16 data = int16(k + 1);
                const map_action *a = get_map_action(action);
                map_action_parameter_ref ref;
                // Empty parameters can't serve as data and are stepped over.
                while (a && data < a->parameter_count && refresh_action_parameter_ref(&ref, action, data) && ref.count == 0)
                    ++data;
                if (!a || data >= a->parameter_count)
                    break;
                // Moves the walk past the data, so it is not read as an operation itself. For a
                // 'pins' field at 0 with two targets, the first takes parameter 1, the second
                // takes 2, and the walk goes on at 3.
                k = data;
                entry->procedure(target, action, data);
            } else {
                entry->procedure(target, NONE, NONE);
            }
            // An operation may have deleted this very action, and then nothing of it can be read
            // any more.
            if (!get_map_action(action))
                return 0;
        }
        // Looked up again because the number of parameters may have changed.
        self = get_map_action(action);
    }
    return 0;
}

// Takes the centre from 'cent' or, failing that, from the body of the unit in 'cemo'. Without a
// centre, a radius and a type it returns before touching the result list.
int16 find_objects_action_proc(int16 action)
{
    world_point2d centre;
    if (!read_action_parameter_point2d(action, four_cc("cent"), &centre)) {
        int16 identifier, unit;
        if (!read_action_parameter_short(action, four_cc("cemo"), _parameter_monster_identifier, &identifier) ||
            monster_identifiers_to_indices(&identifier, &unit, 1) != 1)
            return 0;
        const object_data *body = get_object_data(get_monster_data(unit)->body);
        if (!body)
            return 0;
        centre = {body->position.x, body->position.y};
    }
    int32 radius, type;
    if (!read_action_parameter_long(action, four_cc("radi"), _parameter_world_distance, &radius) ||
        !read_action_parameter_long(action, four_cc("type"), _parameter_field_name, &type))
        return 0;
    // Objects lying on the ground are not listed by the simulation yet: none is found.
    set_action_parameter(action, four_cc("obje"), _parameter_object_identifier, 0, nullptr);
    return 0;
}

} // namespace vask
