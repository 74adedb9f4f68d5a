// The watch on the player's keys and orders, armed by 'snif' actions: one watch per
// game, reporting to its action when the awaited input or command arrives and when
// the player keeps doing something else after a time-out.
#include "map_actions/sniffing.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "input/action_queue.h"
#include "map_actions/map_action_hooks.h"
#include "map_actions/action_procs.h"
#include "map_actions/simulation_seams.h"
#include "map_actions/map_actions.h"
#include "shell/commands.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"

#include <cstring>

namespace vask {

namespace {

// Keeps a single watch, shared by the functions here, that a script action arms to wait for one
// kind of key or command. sniff_action_proc reads the action's parameters and set_sniffer stores
// them with a time-out. After that, sniff_input_keys and sniff_player_command compare what the
// player does with the watch: the awaited input ends in hit, which reports success, while other
// watched input is held back and ends in miss, which may report an error. Until
// initialize_sniffing has provided the command copy, all commands pass.
constexpr const char *source_file = "sniffing";

struct sniffer {
    uint32 flags;
    uint8 *command_copy;
    // The action's identifier, not its index; it is looked up again at each report.
    int16 action;
    // 0 means no watch. Kinds 50 to 55 concern input actions and 100 to 162 commands, so one watch
    // holds back keys or commands, not both.
    uint16 kind;
    // A point in game time, not a duration.
    int32 time_out;
    int32 delay;
    int32 random_delay;
};
sniffer watch = {};

// The input action bits awaited by key kinds 50 to 55.
const uint32 key_kind_bits[] = {1u << 30, 0x3, 0xC, 0x30, 0xC0, 0x300};

int32 game_time() { return get_game_data()->game_time; }

// A watch kept by 'nclr' goes on filtering after its hit, but the flag limits it to one success
// report until it is armed again.
void hit()
{
    if (!(watch.flags & _sniff_hit_reported))
        map_action_succeeded(find_map_action(watch.action));
    if (watch.flags & _sniff_clear_on_hit)
        watch.kind = 0;
    // Without 'keep', later misses are still held back but no longer raise an error.
    if (!(watch.flags & _sniff_keep_time_out))
        watch.flags &= ~uint32(_sniff_time_out_armed);
    watch.flags |= _sniff_hit_reported;
}

// Runs only when unawaited input arrives, so an idle player causes no error. With a time-out of
// 1000, input at time 1000 is still early and input at 1001 reports.
void miss(bool minus_one_passes)
{
    if (!(watch.flags & _sniff_time_out_armed))
        return;
    if (!(game_time() > watch.time_out || (minus_one_passes && watch.time_out == -1)))
        return;
    map_action_error(find_map_action(watch.action));
    int32 extra = 0;
    // A random_delay of 150 and a draw of 32768 give 4915200 >> 16 = 75 extra ticks.
    if (watch.random_delay > 0)
        extra = wrap_mul(watch.random_delay, int32(game_random())) >> 16;
    // Counting from now spaces out the errors: with a delay of 150 and no random part, an error at
    // 2000 allows the next from 2151.
    watch.time_out = wrap_add(wrap_add(game_time(), watch.delay), extra);
}

bool decoded(const void *command, decoded_command *d) { return decode_command(command, d); }

// Kinds 100 to 104 ask for subtypes 0 to 4 of a general order. A kind without a case, such as 120,
// matches nothing.
bool command_matches(const void *command, uint16 kind)
{
    if (kind >= 100 && kind <= 104)
        return command_is_kind2_subtype(command, int16(kind - 100));
    switch (kind) {
    case 105: return command_is_kind3(command);
    case 106: return command_is_kind4(command);
    case 107: return command_is_kind5(command);
    case 108: return command_is_kind6(command);
    case 109: return command_is_kind4(command) || command_is_kind3(command) || command_is_kind2_subtype(command, 0);
    case 150: return command_kind4_lists_match(command, true);
    case 151: return command_kind4_lists_match(command, false);
    case 152: return command_is_kind4_flag2(command);
    case 160: return command_is_kind3_field(command, 2);
    case 161: return command_is_kind3_field(command, 8);
    case 162: return command_is_kind3_field(command, -1);
    default: return false;
    }
}

} // namespace

void initialize_sniffing()
{
    watch.kind = 0;
    watch.flags = 0;
    // A copy that is still allocated is reused, so repeated calls do not leak it.
    if (!watch.command_copy)
        watch.command_copy = static_cast<uint8 *>(allocate_memory(sniffed_command_size));
    if (!watch.command_copy)
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for command header",
                     int(sniffed_command_size));
}

void dispose_sniffing()
{
    free_memory(watch.command_copy);
    // The null pointer lets a later initialize_sniffing allocate again.
    watch.command_copy = nullptr;
    watch.kind = 0;
}

int16 get_sniffer_kind() { return int16(watch.kind); }

int16 set_sniffer(const sniffer_arming *arming)
{
    if (arming->kind == 1)
        return get_map_action_hooks().overhead_map_is_open() ? 1 : 0;
    // Overwriting the flags also drops _sniff_hit_reported, so the new watch can report. A watch
    // already armed is replaced without a report to its action.
    watch.flags = arming->flags | _sniff_time_out_armed;
    watch.action = arming->action;
    // A negative kind becomes a large value (-1 gives 65535) outside both ranges and holds back
    // nothing.
    watch.kind = uint16(arming->kind);
    watch.delay = arming->delay;
    watch.random_delay = arming->random_delay;
    watch.time_out = wrap_add(game_time(), arming->time_out);
    return 0;
}

// Bits 0 to 9 and bit 30 are the ones key_kind_bits can await. Bit 31 and key codes outside 0 to
// 15 belong to no kind, so on their own they can only be misses.
bool input_has_watched_action(const input_action *action)
{
    constexpr uint32 watched_bits = 0x3FF | (1u << 30) | (1u << 31);
    if (action->bits[0] & watched_bits)
        return true;
    return action->key_code != NONE && (action->key_code < 0 || action->key_code > 15);
}

void sniff_input_keys(input_action *action)
{
    if (watch.kind < 50 || watch.kind > 55 || !input_has_watched_action(action))
        return;
    // One bit of a pair is enough: kind 52 takes entry 2, 0xC, so bit 2 or bit 3 hits. A hit
    // leaves the action intact.
    if (action->bits[0] & key_kind_bits[watch.kind - 50]) {
        hit();
        return;
    }
    miss(false);
    // Swallowed: the action is cleared and its key fields say no key.
    std::memset(action, 0, sizeof *action);
    action->character = NONE;
    action->key_code = NONE;
}

int16 sniff_player_command(const void *command)
{
    if (watch.kind < 100 || watch.kind > 162 || !watch.command_copy)
        return 1;
    // The copy never takes more than its buffer, whatever size the command claims.
    const int32 size = pin<int32>(command_size(command), 0, sniffed_command_size);
    std::memcpy(watch.command_copy, command, size_t(size));
    const int16 type = command_type(command);
    // These two types are let by before the matching, so they count as neither hit nor miss.
    if (type == _time_command || type == _sync_check_command)
        return 1;
    if (command_matches(command, watch.kind)) {
        hit();
        return 1;
    }
    miss(true);
    return 0;
}

int16 sniff_action_proc(int16 action)
{
    int32 kind;
    if (!read_action_parameter_long(action, four_cc("case"), _parameter_integer, &kind))
        return 0;
    // Unless the script says otherwise, errors may start after 150 ticks and repeat after 150
    // more, with no random part.
    sniffer_arming arming = {0, get_map_action_identifier(action), int16(kind), 150, 150, 0};
    map_action_parameter_ref ref;
    int32 times[2];
    // A 'time' that does not hold exactly two values is ignored and the defaults stay.
    if (find_action_parameter(&ref, action, 0, four_cc("time"), _parameter_integer) && ref.count == 2 &&
        read_action_parameter_list(action, four_cc("time"), _parameter_integer, times, 2) == 2) {
        arming.delay = times[0];
        arming.random_delay = times[1];
    }
    read_action_parameter_long(action, four_cc("inde"), _parameter_integer, &arming.time_out);
    if (!action_has_flag(action, four_cc("nclr")))
        arming.flags |= _sniff_clear_on_hit;
    if (action_has_flag(action, four_cc("keep")))
        arming.flags |= _sniff_keep_time_out;
    // Arming returns 0, and success comes later through hit. Only kind 1 can succeed here, when
    // the overhead map is open.
    return set_sniffer(&arming) ? _action_success : 0;
}

bool command_is_kind2_subtype(const void *command, int16 subtype)
{
    decoded_command d;
    return command_type(command) == _general_order_command && decoded(command, &d) && d.subtype == subtype;
}

bool command_is_kind3(const void *command) { return command_type(command) == _movement_command; }
bool command_is_kind4(const void *command) { return command_type(command) == _attack_command; }
bool command_is_kind5(const void *command) { return command_type(command) == _attack_location_command; }
bool command_is_kind6(const void *command) { return command_type(command) == _pick_up_command; }

// Both answers need flag 0x2. Only the shorter count is compared: lists of 3 and 5 entries count
// as equal when their first 3 agree.
bool command_kind4_lists_match(const void *command, bool equal)
{
    decoded_command d;
    if (command_type(command) != _attack_command || !decoded(command, &d) || !(d.flags & 0x2))
        return false;
    const int16 n = min_of(d.monster_count, d.target_count);
    const bool same = std::memcmp(d.monsters, d.targets, size_t(n) * 2) == 0;
    return same == equal;
}

bool command_is_kind4_flag2(const void *command)
{
    decoded_command d;
    return command_type(command) == _attack_command && decoded(command, &d) && (d.flags & 0x2);
}

// A value of -1 accepts any subtype, but flag 0x8 is still required.
bool command_is_kind3_field(const void *command, int16 value)
{
    decoded_command d;
    return command_type(command) == _movement_command && decoded(command, &d) && (d.flags & 0x8) &&
           (value == -1 || d.subtype == value);
}

} // namespace vask
