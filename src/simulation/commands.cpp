// Commands: payloads read and written in their stored big-endian order, the senders,
// the dispatcher of a tick's commands, the sync check and the command trace.
#include "simulation/commands.h"

#include "cseries/byte_swapping.h"
#include "shell/commands.h"
#include "shell/world_clock.h"
#include "simulation/general_orders.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/movement_orders.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"
#include "shell/world_clock.h"

#include <cstdio>
#include <cstring>

namespace vask {

namespace {

// Flipped by toggle_monster_command_debug and read by trace_monster_command alone; it decides what
// gets posted, not what a command does.
bool command_debug = false;


// The cast back to signed keeps the bit pattern, so the bytes FF FF read as -1.
int16 read16(const uint8 *p) { return int16(read_big_endian<uint16>(p)); }
int32 read32(const uint8 *p) { return int32(read_big_endian<uint32>(p)); }

// The payload reader. Commands come from films and the network: every read is bounded
// by the command's own size and a failed read fails the whole command silently, so a
// damaged command is dropped alike on every machine without an error report.
struct payload_reader {
    const uint8 *data;
    // Counted from the start of the command, header included, so it compares directly with size.
    int32 offset;
    int32 size;
    // Sticky: once set, take refuses each later read, so a chain of reads can be checked at its
    // end.
    bool failed;
};

// Returns a pointer into the command itself, not a copy, so it lasts only as long as the command's
// buffer. A request for zero bytes succeeds and gives a pointer to the next field.
const uint8 *take(payload_reader &r, int32 bytes)
{
    // With size 20 and offset 18, a four byte read would end at 22 and fails; the offset stays at
    // 18.
    if (r.failed || bytes < 0 || r.offset + bytes > r.size) {
        r.failed = true;
        return nullptr;
    }
    const uint8 *p = r.data + r.offset;
    r.offset += bytes;
    return p;
}

bool read_fixed(payload_reader &r, int32 size, const uint8 **out)
{
    *out = take(r, size);
    return *out != nullptr;
}

// Wire form: a 16-bit count, then that many elements of element_size bytes. The elements stay
// big-endian and the caller converts them.
bool read_counted(payload_reader &r, int32 element_size, int16 maximum, const uint8 **elements, int16 *count)
{
    const uint8 *p = take(r, 2);
    if (!p)
        return false;
    const int16 n = int16(read_big_endian<uint16>(p));
    // Callers copy the elements into arrays of maximum entries, so the count is checked before it
    // is used as a size. A stored FFFF reads as -1 and fails here.
    if (n < 0 || n > maximum) {
        r.failed = true;
        return false;
    }
    *elements = take(r, int32(n) * element_size);
    *count = n;
    // A count of zero gets this far with a valid pointer, so an empty list is a good read, not a
    // failure.
    return !r.failed;
}

// The text buffer needs maximum_length + 1 bytes. A failed read can leave it partly filled, with
// no terminating zero.
bool read_string(payload_reader &r, int32 maximum_length, char *text)
{
    // The bound includes the terminator: with a maximum of 3, "abc" and its zero take four passes,
    // while a fourth character other than zero fails the command.
    for (int32 i = 0; i <= maximum_length; ++i) {
        const uint8 *p = take(r, 1);
        if (!p)
            return false;
        text[i] = char(*p);
        if (*p == 0)
            return true;
    }
    r.failed = true;
    return false;
}

// A monster list: at most 30 identifiers on the wire, converted to the monsters in use.
bool read_monster_list(payload_reader &r, int16 *indices, int16 *count)
{
    const uint8 *elements = nullptr;
    int16 n = 0;
    if (!read_counted(r, 2, maximum_command_monsters, &elements, &n))
        return false;
    // The count handed back is the converter's return value, not n, so later code should rely on
    // that count and not on the one from the wire.
    int16 identifiers[maximum_command_monsters];
    for (int16 i = 0; i < n; ++i)
        identifiers[i] = read16(elements + 2 * i);
    *count = monster_identifiers_to_indices(identifiers, indices, n);
    return true;
}

// Fills the table entries of types that need no handler. Time commands carry just their header,
// and sync checks are taken out by execute_commands_for_tick before the table is used.
void handle_nothing(int16, const decoded_command *) {}

// The host ended the game for everybody: it is over at this tick on every machine, as
// when the time limit runs out, but never goes into overtime (the host chose to end it
// now). A game already over keeps the results it ended with.
void handle_end_game_command(int16, const decoded_command *command)
{
    if (get_game_data()->flags & _game_over)
        return;
    set_game_undecided(false);
    end_game();
    // The header may name no player; then, or when the record or its name is empty, the message
    // says "The host".
    const player_data *host = command->player == NONE ? nullptr : get_player_data(command->player);
    // The name is cut to 31 characters and the fixed text has 30, so with the terminator at most
    // 62 of the 64 bytes are used.
    char text[64];
    std::snprintf(text, sizeof text, "%.31s ended the game for everybody.",
                  host && host->appearance.name[0] ? host->appearance.name : "The host");
    get_simulation_hooks().post_message(text);
}

// Indexed directly by command type, so the order must follow the type numbers. If the number of
// types grows without a new row here, the last entries are zero-filled and calling their handler
// goes through a null pointer.
const command_handler_entry command_handlers[number_of_simulation_command_types] = {
    {"time", handle_nothing},
    {"sync check", handle_nothing},
    {"general order", handle_general_order_command},
    {"movement", handle_movement_command},
    {"attack", handle_attack_command},
    {"attack location", handle_attack_location_command},
    {"pick up", handle_pick_up_command},
    {"rename", handle_rename_command},
    {"rotation", handle_rotation_command},
    {"player left", handle_player_left_command},
    {"chat", handle_chat_command},
    {"detach", handle_detach_command},
    {"unit trade", handle_trade_command},
    {"map drawing", handle_drawing_command},
    {"alliance", handle_alliance_command},
    {"selection", handle_selection_command},
    {"formation", handle_formation_command},
    {"end game", handle_end_game_command},
};

// The types that execute_commands_for_tick drops during the pregame phase. The rest, such as chat,
// trade, detach and formation, still run then.
bool order_type(int16 type)
{
    return type == _general_order_command || type == _movement_command || type == _attack_command ||
           type == _attack_location_command || type == _pick_up_command || type == _rotation_command;
}

// Queued (issuer -1) or run at once with the issuer.
bool send_built(int16 issuer, uint8 *buffer)
{
    // On this path the result tells whether the command was queued; the handler has not run yet.
    if (issuer == NONE)
        return enqueue_outgoing_command(buffer);
    // The bytes just built are decoded again, so the handler gets the same form, with identifiers
    // converted back to indices, as for a queued command. This path does not go through
    // execute_commands_for_tick, so the pregame and player checks made there do not apply.
    decoded_command decoded;
    if (!decode_command(buffer, &decoded))
        return false;
    command_handlers[decoded.type].handler(issuer, &decoded);
    return true;
}

void append_monster_list(command_cursor &cursor, int16 count, const int16 *monsters)
{
    // Bounds both local arrays. A longer list is cut without notice: of 45 monsters, the first 30
    // are sent.
    count = pin(count, int16(0), maximum_command_monsters);
    int16 identifiers[maximum_command_monsters];
    monster_indices_to_identifiers(monsters, identifiers, count);
    uint8 bytes[2 * maximum_command_monsters];
    for (int16 i = 0; i < count; ++i)
        write_big_endian<uint16>(bytes + 2 * i, uint16(identifiers[i]));
    append_command_array(&cursor, count, 2, bytes);
}

} // namespace

const command_handler_entry *get_command_handlers() { return command_handlers; }

// Works on a local record and copies it out at the end, so on failure the caller's record is
// untouched. The callers use the decoded type as a table index, which the range check here allows.
bool decode_command(const void *command, decoded_command *out)
{
    decoded_command d;
    // Fields that a type does not carry read as zero in its handler.
    std::memset(&d, 0, sizeof d);
    d.type = command_type(command);
    d.player = command_player(command);
    d.time = command_time(command);
    d.size = command_size(command);
    if (d.type < 0 || d.type >= number_of_simulation_command_types)
        return false;
    payload_reader cursor = {static_cast<const uint8 *>(command), command_header_size, d.size, false};
    // Types without a payload never call take, so without this test a time command with a size
    // below the header would decode.
    if (d.size < command_header_size)
        return false;
    const uint8 *p = nullptr;
    const uint8 *elements = nullptr;
    bool ok = true;
    switch (d.type) {
    case _time_command:
    case _player_left_command:
    case _end_game_command:
        break;
    case _sync_check_command:
        // Matches build_sync_check_command: four bytes that are skipped, the checksum at 4 and its
        // tick at 8.
        ok = read_fixed(cursor, 12, &p);
        if (ok) {
            d.checksum = read_big_endian<uint32>(p + 4);
            d.checksum_tick = read_big_endian<uint32>(p + 8);
        }
        break;
    case _general_order_command:
    case _detach_command:
        // The comma stores the subtype and then yields the result of the list read; && guarantees
        // that p is not null by then. Bytes 0 and 1 are not used.
        ok = read_fixed(cursor, 4, &p) && (d.subtype = read16(p + 2), read_monster_list(cursor, d.monsters, &d.monster_count));
        break;
    case _movement_command:
        ok = read_fixed(cursor, 8, &p);
        if (ok) {
            d.flags = uint16(read16(p));
            d.subtype = read16(p + 2);
            d.facing = uint16(read16(p + 4));
            // The reader only moves forward, so these calls must stay in wire order, monsters
            // before points. Each && stops the chain at the first failure.
            ok = read_monster_list(cursor, d.monsters, &d.monster_count) &&
                 read_counted(cursor, 8, maximum_path_points, &elements, &d.point_count) &&
                 // A facing order (flag 0x10) may come without points: its units turn where they are.
                 (d.point_count >= 1 || (d.flags & _movement_final_facing));
            // Eight bytes a point, x then y: the second point has its x at byte 8 and its y at
            // byte 12.
            for (int16 i = 0; ok && i < d.point_count; ++i)
                d.points[i] = {read32(elements + 8 * i), read32(elements + 8 * i + 4)};
        }
        break;
    case _attack_command:
        // The ", true" matters: without it, flags of zero would make the chain false and refuse a
        // valid command. The chat and drawing cases do the same. Attackers come before targets.
        ok = read_fixed(cursor, 2, &p) && (d.flags = uint16(read16(p)), true) &&
             read_monster_list(cursor, d.monsters, &d.monster_count) &&
             read_monster_list(cursor, d.targets, &d.target_count);
        break;
    case _attack_location_command:
        // Bytes 2 and 3 are skipped; the three coordinates sit at 4, 8 and 12.
        ok = read_fixed(cursor, 16, &p);
        if (ok) {
            d.flags = uint16(read16(p));
            d.point = {read32(p + 4), read32(p + 8), read32(p + 12)};
            ok = read_monster_list(cursor, d.monsters, &d.monster_count);
        }
        break;
    case _pick_up_command:
        ok = read_fixed(cursor, 8, &p);
        if (ok) {
            d.object[0] = read16(p + 4);
            d.object[1] = read16(p + 6);
            ok = read_monster_list(cursor, d.monsters, &d.monster_count);
        }
        break;
    case _rename_command:
        // The two leading bytes are consumed but not kept, which puts the reader at the start of
        // the list.
        ok = read_fixed(cursor, 2, &p) && read_monster_list(cursor, d.monsters, &d.monster_count) &&
             read_string(cursor, maximum_rename_length, d.text);
        break;
    case _rotation_command:
        ok = read_fixed(cursor, 12, &p);
        if (ok) {
            d.flags = uint16(read16(p));
            d.facing = uint16(read16(p + 2));
            // The payload holds x and y only, so the third coordinate is set to zero.
            d.point = {read32(p + 4), read32(p + 8), 0};
            ok = read_monster_list(cursor, d.monsters, &d.monster_count);
        }
        break;
    case _chat_command:
        ok = read_fixed(cursor, 2, &p) && (d.flags = uint16(read16(p)), true) &&
             read_string(cursor, maximum_chat_length, d.text);
        break;
    case _trade_command:
        ok = read_fixed(cursor, 2, &p) && read_counted(cursor, 2, maximum_trade_entries, &elements, &d.entry_count);
        for (int16 i = 0; ok && i < d.entry_count; ++i)
            d.entries[i] = read16(elements + 2 * i);
        break;
    case _drawing_command:
        ok = read_fixed(cursor, 2, &p) && (d.flags = uint16(read16(p)), true) &&
             read_counted(cursor, 2, maximum_drawing_points, &elements, &d.entry_count);
        // A point is two single bytes packed into one entry, the first in the high half: 5 and 200
        // become 0x05C8.
        for (int16 i = 0; ok && i < d.entry_count; ++i)
            d.entries[i] = int16((elements[2 * i] << 8) | elements[2 * i + 1]);
        break;
    case _alliance_command:
        ok = read_fixed(cursor, 8, &p);
        if (ok) {
            d.teams[0] = read16(p + 4);
            d.teams[1] = read16(p + 6);
        }
        break;
    case _selection_command:
        ok = read_fixed(cursor, 4, &p);
        if (ok) {
            d.subtype = read16(p + 2);
            // A selection has its own, separate limit, so read_monster_list cannot serve here.
            // entry_count keeps the number on the wire and monster_count the number after
            // conversion; the entries array stays zero.
            ok = read_counted(cursor, 2, maximum_selection_monsters, &elements, &d.entry_count);
            int16 identifiers[maximum_selection_monsters];
            for (int16 i = 0; ok && i < d.entry_count; ++i)
                identifiers[i] = read16(elements + 2 * i);
            if (ok)
                d.monster_count = monster_identifiers_to_indices(identifiers, d.monsters, d.entry_count);
        }
        break;
    case _formation_command:
        // Copied byte for byte, so multi-byte values in the record are still in stored order when
        // the handler gets it.
        ok = read_fixed(cursor, formation_record_size, &p);
        if (ok)
            std::memcpy(d.formation, p, formation_record_size);
        break;
    default:
        // A type added to the enumeration without a case here is refused, even if it has a row in
        // the handler table.
        ok = false;
        break;
    }
    if (!ok || cursor.failed)
        return false;
    *out = d;
    return true;
}

// Empties the queue for this tick. A skipped command is already dequeued, so each continue drops
// it for good.
void execute_commands_for_tick(int32 tick)
{
    while (const void *command = dequeue_incoming_command(tick)) {
        // A command stamped with another tick marks the game out of sync, but is still carried out
        // below.
        if (command_time(command) != tick)
            declare_out_of_sync();
        // Handlers may look the player up, as handle_end_game_command does, so an index outside
        // the player array is dropped first. NONE passes and means no player.
        const int16 player = command_player(command);
        if (player != NONE && (player < 0 || player >= get_player_array()->high_water))
            continue;
        const int16 type = command_type(command);
        // Orders given before play starts are dropped, not held back until it begins.
        if (get_game_data()->phase == _phase_pregame && order_type(type))
            continue;
        if (type < 0 || type >= number_of_simulation_command_types)
            continue;
        // Takes the raw command and decodes it itself, so it leaves the loop before the general
        // decoding.
        if (type == _sync_check_command) {
            handle_sync_check_command(command);
            continue;
        }
        decoded_command decoded;
        if (!decode_command(command, &decoded))
            continue;
        // NONE as issuer marks a command from the queue; its player is in the decoded record.
        command_handlers[type].handler(NONE, &decoded);
    }
}

void handle_sync_check_command(const void *command)
{
    decoded_command d;
    if (!decode_command(command, &d))
        return;
    const game_data_record &g = *get_game_data();
    // Checksums are comparable only for the same tick: a check for tick 640 is ignored while the
    // local checksum belongs to tick 608. The flag test keeps a game already out of sync from
    // being declared so again.
    if (d.checksum_tick == g.checksum_tick && d.checksum != g.checksum && !(g.flags & _game_out_of_sync))
        declare_out_of_sync();
}

void toggle_monster_command_debug()
{
    command_debug = !command_debug;
    char text[64];
    std::snprintf(text, sizeof text, "monster command debug %s", command_debug ? "ON" : "OFF");
    get_simulation_hooks().post_message(text);
}

void trace_monster_command(const decoded_command *command, const int16 *monsters, int16 count, const char *name)
{
    // Tracing works in film playback only, even when the toggle is on.
    if (!command_debug || get_game_data()->game_type != _game_type_playback)
        return;
    // One monster in the list whose body has overlays switched on is enough, and the search stops
    // there.
    bool shown = false;
    for (int16 i = 0; i < count && !shown; ++i) {
        const monster_data *monster = get_monster_data(monsters[i]);
        const object_data *body = monster ? get_object_data(monster->body) : nullptr;
        shown = body && (body->flags & _object_overlays);
    }
    if (!shown)
        return;
    // The time is in hexadecimal with at least four digits, so tick 640 shows as 0280.
    char text[128];
    std::snprintf(text, sizeof text, "%04x #%d #%d #%02d %s", unsigned(command->time), int(command->player),
                  int(command->type), int(command->size), name ? name : "");
    get_simulation_hooks().post_message(text);
}

// Fills the caller's buffer and queues nothing. The buffer must hold command_buffer_size bytes.
bool send_empty_command(void *buffer)
{
    command_cursor cursor;
    start_command(&cursor, buffer, command_buffer_size, _time_command);
    set_command_time(buffer, get_game_data()->real_time_counter.load());
    return true;
}

// The offsets must agree with the sync check case in decode_command; the first four bytes stay
// zero.
void build_sync_check_command(void *buffer)
{
    const game_data_record &g = *get_game_data();
    uint8 payload[12] = {};
    write_big_endian<uint32>(payload + 4, g.checksum);
    write_big_endian<uint32>(payload + 8, g.checksum_tick);
    command_cursor cursor;
    start_command(&cursor, buffer, command_buffer_size, _sync_check_command);
    append_command_data(&cursor, 12, payload);
}

bool send_sync_check_command_now()
{
    uint8 buffer[command_buffer_size];
    build_sync_check_command(buffer);
    return enqueue_outgoing_command(buffer);
}

void send_sync_check_command() { send_sync_check_command_now(); }

// Declares buffer and cursor in the calling function's own scope, where the later lines use them,
// so it can stand only once per function and cannot be wrapped in a block.
#define START(type)                                         \
    uint8 buffer[command_buffer_size];                      \
    command_cursor cursor;                                  \
    start_command(&cursor, buffer, command_buffer_size, type)

// As in the other senders that take a data array, the bytes must already be in stored big-endian
// order, since they are copied unchanged. The decoder takes the subtype from bytes 2 and 3.
bool send_general_order_command(int16 issuer, const uint8 data[4], int16 count, const int16 *monsters)
{
    START(_general_order_command);
    append_command_data(&cursor, 4, data);
    append_monster_list(cursor, count, monsters);
    return send_built(issuer, buffer);
}

bool send_movement_command(int16 issuer, const uint8 data[8], int16 count, const int16 *monsters, int16 point_count,
                           const world_point2d *points)
{
    START(_movement_command);
    append_command_data(&cursor, 8, data);
    append_monster_list(cursor, count, monsters);
    // Points past the maximum are dropped from the end of the path. With none left an empty array
    // is still written, because the decoder expects its count.
    point_count = pin(point_count, int16(0), maximum_path_points);
    uint8 bytes[8 * maximum_path_points];
    for (int16 i = 0; i < point_count; ++i) {
        write_big_endian<uint32>(bytes + 8 * i, uint32(points[i].x));
        write_big_endian<uint32>(bytes + 8 * i + 4, uint32(points[i].y));
    }
    append_command_array(&cursor, point_count, 8, bytes);
    return send_built(issuer, buffer);
}

// Each list is cut to the limit separately, and their order must match the decoder, which tells
// them apart by position alone.
bool send_attack_command(int16 issuer, const uint8 data[2], int16 attacker_count, const int16 *attackers,
                         int16 target_count, const int16 *targets)
{
    START(_attack_command);
    append_command_data(&cursor, 2, data);
    append_monster_list(cursor, attacker_count, attackers);
    append_monster_list(cursor, target_count, targets);
    return send_built(issuer, buffer);
}

bool send_attack_location_command(int16 issuer, const uint8 data[16], int16 count, const int16 *monsters)
{
    START(_attack_location_command);
    append_command_data(&cursor, 16, data);
    append_monster_list(cursor, count, monsters);
    return send_built(issuer, buffer);
}

bool send_pick_up_command(int16 issuer, const uint8 data[8], int16 count, const int16 *monsters)
{
    START(_pick_up_command);
    append_command_data(&cursor, 8, data);
    append_monster_list(cursor, count, monsters);
    return send_built(issuer, buffer);
}

// The name goes last, after the list, with the same length limit the decoder applies.
bool send_rename_command(int16 issuer, const uint8 data[2], int16 count, const int16 *monsters, const char *name)
{
    START(_rename_command);
    append_command_data(&cursor, 2, data);
    append_monster_list(cursor, count, monsters);
    append_command_string(&cursor, name, maximum_rename_length);
    return send_built(issuer, buffer);
}

bool send_rotation_command(int16 issuer, const uint8 data[12], int16 count, const int16 *monsters)
{
    START(_rotation_command);
    append_command_data(&cursor, 12, data);
    append_monster_list(cursor, count, monsters);
    return send_built(issuer, buffer);
}

// There is no payload: the player who left is named in the header.
void build_player_left_command(void *buffer, int16 player)
{
    command_cursor cursor;
    start_command(&cursor, buffer, command_buffer_size, _player_left_command);
    set_command_player(buffer, player);
    set_command_time(buffer, get_game_data()->real_time_counter.load());
}

// Takes no issuer, so it always goes through the queue. The flags come in as a number and are put
// in stored order here.
bool send_chat_command(uint16 flags, const char *text)
{
    START(_chat_command);
    uint8 data[2];
    write_big_endian<uint16>(data, flags);
    append_command_data(&cursor, 2, data);
    append_command_string(&cursor, text, maximum_chat_length);
    return enqueue_outgoing_command(buffer);
}

// Same layout as a general order; the two share one case in decode_command.
bool send_detach_command(int16 issuer, const uint8 data[4], int16 count, const int16 *monsters)
{
    START(_detach_command);
    append_command_data(&cursor, 4, data);
    append_monster_list(cursor, count, monsters);
    return send_built(issuer, buffer);
}

bool send_trade_command(const uint8 data[2], int16 count, const int16 *entries)
{
    START(_trade_command);
    append_command_data(&cursor, 2, data);
    count = pin(count, int16(0), maximum_trade_entries);
    uint8 bytes[2 * maximum_trade_entries];
    for (int16 i = 0; i < count; ++i)
        write_big_endian<uint16>(bytes + 2 * i, uint16(entries[i]));
    append_command_array(&cursor, count, 2, bytes);
    return enqueue_outgoing_command(buffer);
}

// points holds two bytes for each point, so it needs no byte swapping.
bool send_drawing_command(uint16 flags, int16 count, const uint8 *points)
{
    START(_drawing_command);
    uint8 data[2];
    write_big_endian<uint16>(data, flags);
    append_command_data(&cursor, 2, data);
    append_command_array(&cursor, pin(count, int16(0), maximum_drawing_points), 2, points);
    return enqueue_outgoing_command(buffer);
}

bool send_alliance_command(int16 issuer, const uint8 data[8])
{
    START(_alliance_command);
    append_command_data(&cursor, 8, data);
    return send_built(issuer, buffer);
}

// Takes identifiers, not monster indices, so nothing is converted here, unlike in
// append_monster_list.
bool send_selection_command(const uint8 data[4], int16 count, const uint16 *identifiers)
{
    START(_selection_command);
    append_command_data(&cursor, 4, data);
    count = pin(count, int16(0), maximum_selection_monsters);
    uint8 bytes[2 * maximum_selection_monsters];
    for (int16 i = 0; i < count; ++i)
        write_big_endian<uint16>(bytes + 2 * i, identifiers[i]);
    append_command_array(&cursor, count, 2, bytes);
    return enqueue_outgoing_command(buffer);
}

// The array bound in the parameter is not enforced by the language: the caller must supply a full
// formation_record_size bytes.
bool send_formation_command(int16 issuer, const uint8 record[formation_record_size])
{
    START(_formation_command);
    append_command_data(&cursor, formation_record_size, record);
    return send_built(issuer, buffer);
}

// Only queues the request; the game ends when handle_end_game_command runs for it from the queue.
bool send_end_game_command()
{
    START(_end_game_command);
    return enqueue_outgoing_command(buffer);
}

#undef START

} // namespace vask
