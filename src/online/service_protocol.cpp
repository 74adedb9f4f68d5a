// The matchmaking service's wire protocol: framing, the client's builders, the readers
// of what servers send and the event of each incoming type. Called by the connection,
// the rooms and the dialogs of the online client.
#include "online/service_protocol.h"

#include "cseries/string_utilities.h"
#include "networking/game_packets.h"
#include "tag_files/tag_files.h"

#include <cstring>

namespace vask {

// Three fields in eight bytes: two of two bytes, then one of four. They match the offsets used
// below, with the magic at 0, the type at 2 and the length at 4.
const byte_swap_code matchmaking_packet_header_definition[] = {
    _bs_begin_group, 1, _bs_2byte, _bs_2byte, _bs_4byte, _bs_end_group,
};

// Indexed by the service's status code and parallel to status_events below: entry 3 is the bad
// user text here and _service_bad_user there. A new code needs an entry in both tables, at the
// same index.
const char *const service_error_table[service_status_code_count] = {
    "Syntax error (unrecognized command).",
    "Login failed (Games not allowed at this time).",
    "Login failed (Invalid Game Version number).",
    "Login failed (Bad user or Password).",
    "User not logged in.",
    "Bad metaserver version.",
    "User already logged in!",
    "Unknown game type!",
    "User logged in.",
    "User logged out.",
    "Player not in a room!",
    "You already created a game!",
    "This account is already logged in!",
    "The desired room is full!",
    "Your account has been locked",
    "Corvelnet for your product has been shutdown",
};

namespace {

// Codes 6 and 12 both become the already logged in event. A code without an event of its own maps
// to _service_unknown_message, which makes classify_service_packet hand on the text that came with
// the status.
constexpr int16 status_events[service_status_code_count] = {
    _service_unknown_message, _service_games_not_allowed, _service_wrong_version, _service_bad_user,
    _service_unknown_message, _service_unknown_message, _service_already_logged_in, _service_unknown_message,
    _service_logged_in, _service_unknown_message, _service_unknown_message, _service_unknown_message,
    _service_already_logged_in, _service_room_full, _service_account_locked, _service_shut_down,
};

// The length of a string that ends inside the bytes given and inside a field of
// `field` bytes (terminator included), or NONE.
int32 string_inside(const uint8 *bytes, int32 available, int32 field)
{
    // The smaller of the two limits wins, so neither the packet's end nor the field's size is
    // passed. With nothing available, or a negative count, the loop never runs and the answer is
    // NONE; the parsers rely on this when a first string ends exactly at the end of their data.
    const int32 limit = min_of(available, field);
    for (int32 i = 0; i < limit; ++i)
        if (bytes[i] == 0)
            return i;
    return NONE;
}

// Appends a string with its terminator, cut to fit a field of `field` bytes.
bool append_string(uint8 *buffer, const char *text, int32 field)
{
    // One byte of the field is kept for the terminator, so a field of 32 carries at most 31
    // characters. A null text goes out as an empty string, a single zero byte.
    const int32 length = bounded_string_length(text ? text : "", field - 1);
    const uint8 zero = 0;
    return append_service_packet(buffer, text, length) && append_service_packet(buffer, &zero, 1);
}

bool append_u16(uint8 *buffer, uint16 value)
{
    uint8 bytes[2];
    write_big_endian(bytes, value);
    return append_service_packet(buffer, bytes, 2);
}

bool append_u32(uint8 *buffer, uint32 value)
{
    uint8 bytes[4];
    write_big_endian(bytes, value);
    return append_service_packet(buffer, bytes, 4);
}

void write_color(uint8 *bytes, const player_color &color)
{
    // A colour takes eight bytes on the wire, four big-endian words. read_color takes them back in
    // the same order, so the two must change together.
    write_big_endian(bytes, color.red);
    write_big_endian(bytes + 2, color.green);
    write_big_endian(bytes + 4, color.blue);
    write_big_endian(bytes + 6, color.flags);
}

player_color read_color(const uint8 *bytes)
{
    return player_color{read_big_endian<uint16>(bytes), read_big_endian<uint16>(bytes + 2),
                        read_big_endian<uint16>(bytes + 4), read_big_endian<uint16>(bytes + 6)};
}

int32 empty_message(uint8 *buffer, uint16 type)
{
    // A message without a body is the header alone, and its length is 8 because the length field
    // counts the header too.
    begin_service_packet(buffer, type);
    return int32(service_packet_length(buffer));
}

} // namespace

int16 service_status_event(uint32 code)
{
    // The comparison is unsigned, so a code with its top bit set counts as too large instead of
    // becoming a negative index.
    return code < uint32(service_status_code_count) ? status_events[code] : int16(_service_unknown_message);
}

// ---- Framing.

void begin_service_packet(uint8 *buffer, uint16 type)
{
    write_big_endian(buffer, service_packet_magic);
    write_big_endian(buffer + 2, type);
    // The length starts at the header's own size and is also the place where the next append
    // writes. Each builder must therefore begin its packet before it appends anything.
    write_big_endian(buffer + 4, uint32(service_packet_header_size));
}

bool append_service_packet(uint8 *buffer, const void *data, int32 count)
{
    // The header's length field serves as the write position, so no separate cursor is kept
    // between appends.
    const uint32 length = service_packet_length(buffer);
    // The length is compared with the buffer size before it is subtracted from it; otherwise the
    // unsigned difference could wrap to a huge number and let the copy through. A refused append
    // leaves the packet as it was.
    if (count < 0 || length > uint32(service_packet_buffer_size) ||
        uint32(count) > uint32(service_packet_buffer_size) - length)
        return false;
    if (count > 0)
        std::memcpy(buffer + length, data, size_t(count));
    // The length is updated in wire order after each append, so the packet is complete and ready
    // to send at any point between two appends.
    write_big_endian(buffer + 4, length + uint32(count));
    return true;
}

uint16 service_packet_type(const uint8 *packet) { return read_big_endian<uint16>(packet + 2); }
uint32 service_packet_length(const uint8 *packet) { return read_big_endian<uint32>(packet + 4); }

// Nothing to swap: the header stays big-endian in the buffer, and the type and length readers
// above convert it at each use. Swapping here as well would make them read it reversed.
void swap_service_packet(uint8 *) {}

bool service_header_acceptable(const uint8 *header)
{
    // A length under 8 could not even cover the header, and one above the buffer size could not be
    // held. The readers that subtract the header size from the length depend on the lower bound.
    const uint32 length = service_packet_length(header);
    return read_big_endian<uint16>(header) == service_packet_magic && length >= uint32(service_packet_header_size) &&
           length <= uint32(service_packet_buffer_size);
}

// ---- Player data blocks.

int32 build_player_data_block(const player_appearance_data *appearance, uint16 state, uint8 *block)
{
    // Clears only the fixed part; the names are written after it with their own terminators. The
    // block must have room for the fixed part and up to 64 bytes of names.
    std::memset(block, 0, player_data_block_fixed_size);
    block[0] = uint8(appearance->icon);
    block[1] = uint8(appearance->second_icon);
    write_big_endian(block + 2, state);
    write_color(block + 4, appearance->color);
    write_color(block + 12, appearance->second_color);
    int32 length = player_data_block_fixed_size;
    // The two names follow each other without padding, so the team name's place depends on the
    // player name's length. The limit of 31 characters matches the field of 32, terminator
    // included, that parse_player_data_block accepts.
    for (const char *name : {appearance->name, appearance->team_name}) {
        const int32 n = bounded_string_length(name, 31);
        std::memcpy(block + length, name, size_t(n));
        block[length + n] = 0;
        length += n + 1;
    }
    return length;
}

bool parse_player_data_block(const uint8 *block, int32 length, player_appearance_data *appearance, uint16 *state)
{
    // The two extra bytes are the terminators of two empty names, the shortest block that can be
    // complete.
    if (length < player_data_block_fixed_size + 2)
        return false;
    const int32 name = string_inside(block + player_data_block_fixed_size, length - player_data_block_fixed_size, 32);
    if (name == NONE)
        return false;
    const int32 team_offset = player_data_block_fixed_size + name + 1;
    const int32 team = string_inside(block + team_offset, length - team_offset, 32);
    // The team name's terminator must be the block's last byte. A block with anything after it is
    // refused, as is one cut short.
    if (team == NONE || team_offset + team + 1 != length)
        return false;
    // Reached only once both names have been measured, so a refused block leaves the caller's data
    // untouched. Clearing first also supplies the terminators, since the names are copied below
    // without theirs.
    std::memset(appearance, 0, sizeof *appearance);
    // The icon travels as one byte and is widened with its sign: a byte of 0xFF comes back as -1,
    // not 255.
    appearance->icon = int16(int8(block[0]));
    appearance->second_icon = int16(int8(block[1]));
    appearance->color = read_color(block + 4);
    appearance->second_color = read_color(block + 12);
    std::memcpy(appearance->name, block + player_data_block_fixed_size, size_t(name));
    std::memcpy(appearance->team_name, block + team_offset, size_t(team));
    // The state is optional; a caller that wants only the appearance passes null.
    if (state)
        *state = read_big_endian<uint16>(block + 2);
    return true;
}

// ---- Game descriptions.

int32 build_game_description(const game_entry_data *entry, int16 room_slot, uint32 data_checksum, uint8 *description)
{
    // The entry is first put in its stored form, because the parameters at the head of the
    // description are copied from those stored bytes and not from the structure in memory.
    game_entry stored;
    store_game_entry(entry, &stored);
    std::memcpy(description, stored.bytes + _game_entry_parameters, new_game_parameters_header_size);
    write_big_endian(description + game_description_room_offset, uint16(room_slot));
    write_big_endian(description + 556, data_checksum);
    write_big_endian(description + 560, entry->service_word);
    uint16 flags = entry->flags;
    // Whether the game has a password is worked out from the entry itself, so the bit is set even
    // when the caller's flags lack it. The description carries this bit in place of the password.
    if (entry->password[0])
        flags |= _game_has_password;
    write_big_endian(description + 564, flags);
    description[566] = entry->player_count;
    description[567] = 0;
    int32 length = game_description_fixed_size;
    // Both names are packed with no gap, cut to 31 and 63 characters. parse_game_description
    // checks them against the same sizes, 32 and 64 with the terminator.
    for (const auto &[name, field] : {std::pair<const char *, int32>{entry->game_name, 32}, {entry->map_name, 64}}) {
        const int32 n = bounded_string_length(name, field - 1);
        std::memcpy(description + length, name, size_t(n));
        description[length + n] = 0;
        length += n + 1;
    }
    return length;
}

void read_game_list_entry_header(const uint8 *bytes, game_list_entry_header *header)
{
    // Reads up to byte 21 without checking a length; next_service_list_entry makes sure beforehand
    // that a whole header is left. Bytes 11 to 13 and 16 to 19 are passed over.
    header->service_game_id = read_big_endian<uint32>(bytes);
    header->host_address = read_big_endian<uint32>(bytes + 4);
    header->host_port = read_big_endian<uint16>(bytes + 8);
    header->action = bytes[10];
    header->countdown = read_big_endian<uint16>(bytes + 14);
    header->description_length = read_big_endian<uint16>(bytes + 20);
}

uint32 local_data_checksum_for_version(uint32 checksum, int16 game_version)
{
    // A checksum from a game of the local version or a newer one is used as it came; only an older
    // game's has to be carried forward.
    const int16 local = get_local_game_version();
    if (game_version >= local)
        return checksum;
    // Takes the older version's number out of the checksum and puts the local one in, which works
    // because a value XORed in twice cancels. For a game of version 3 and a local version 5 this
    // applies 1 and then 3, and the loop adds the patch checksums of 4 and 5.
    checksum ^= uint32(game_version - 2);
    checksum ^= uint32(local - 2);
    // Starts one past the game's version and includes the local one, so each patch between them is
    // applied exactly once. Applying one twice would cancel it.
    for (int16 n = int16(game_version + 1); n <= local; ++n)
        checksum ^= get_patch_checksum(n);
    return checksum;
}

bool parse_game_description(const uint8 *description, int32 length, const game_list_entry_header *header,
                            game_entry *stored)
{
    // Two bytes beyond the fixed part are the least that can hold the terminators of an empty game
    // name and an empty map name.
    if (length < game_description_fixed_size + 2)
        return false;
    const int32 name = string_inside(description + game_description_fixed_size, length - game_description_fixed_size, 32);
    if (name == NONE)
        return false;
    const int32 map_offset = game_description_fixed_size + name + 1;
    const int32 map = string_inside(description + map_offset, length - map_offset, 64);
    // Both strings are known to be complete from here on, and nothing has been written to the
    // stored entry yet, so a refused description leaves it unchanged. Bytes after the map name are
    // not looked at.
    if (map == NONE)
        return false;
    uint8 *e = stored->bytes;
    // Clearing the whole entry gives both names their terminators, as only their characters are
    // copied, and leaves the password empty unless the flag below marks one.
    std::memset(e, 0, game_entry_bytes);
    std::memcpy(e + _game_entry_parameters, description, new_game_parameters_header_size);
    std::memcpy(e + _game_entry_name, description + game_description_fixed_size, size_t(name));
    std::memcpy(e + _game_entry_map_name, description + map_offset, size_t(map));
    const uint16 flags = read_big_endian<uint16>(description + 564);
    // Any one character marks the game as protected; the real password is never sent.
    if (flags & _game_has_password)
        e[96] = '*';
    // The address, the port, the game id and the countdown come from the list entry's header, not
    // from the description, so a listing needs both to become a joinable entry.
    write_big_endian(e + _game_entry_host, header->host_address);
    // A listing says nothing of the connection's speed, so the entry starts as not measured
    // instead of showing a round trip of zero.
    write_big_endian(e + _game_entry_round_trip, uint32(round_trip_not_measured));
    write_big_endian(e + 692, header->host_port);
    write_big_endian(e + _game_entry_flags, flags);
    write_big_endian(e + 696, header->service_game_id);
    write_big_endian(e + 704, read_big_endian<uint32>(description + 560));
    e[_game_entry_player_count] = description[566];
    write_big_endian(e + _game_entry_countdown, header->countdown);
    game_entry_data entry;
    // The version is taken from the entry just filled in, so the parameters must already be in the
    // stored bytes when it is loaded.
    load_game_entry(stored, &entry);
    // The host's checksum is converted to what it would be at the local version, so that a game of
    // an older version can still be compared with the local data. It is written last because it
    // needs the version read from the loaded entry.
    write_big_endian(e + 700,
                     local_data_checksum_for_version(read_big_endian<uint32>(description + 556),
                                                     get_game_entry_version(&entry)));
    return true;
}

int16 game_description_room(const uint8 *description)
{
    // Read as signed, so a slot of -1 written by build_game_description comes back as -1. The
    // caller must have checked that the description reaches this far.
    return read_big_endian<int16>(description + game_description_room_offset);
}

// ---- Chat records.

int32 build_chat_record(const chat_record_fields *fields, uint8 *record)
{
    // Clearing the record also sets its first word to zero, which parse_chat_record requires.
    std::memset(record, 0, chat_record_fixed_size);
    write_color(record + 4, fields->color);
    write_big_endian(record + 12, fields->flags);
    write_big_endian(record + 16, fields->sender_id);
    write_big_endian(record + 20, fields->addressed_id);
    int32 length = chat_record_fixed_size;
    for (const auto &[text, field] :
         {std::pair<const char *, int32>{fields->sender_name, 32}, {fields->text, maximum_chat_text}}) {
        // The name is cut to 31 characters and the text to one less than maximum_chat_text, the
        // same fields the parser allows. The record must have room for the fixed part and both
        // fields at their full size.
        const int32 n = bounded_string_length(text, field - 1);
        std::memcpy(record + length, text, size_t(n));
        record[length + n] = 0;
        length += n + 1;
    }
    // The record's own length is known only once both strings are in. With the name "Al" and the
    // text "hi" it is the fixed size plus 6.
    write_big_endian(record + 2, uint16(length));
    return length;
}

bool parse_chat_record(const uint8 *record, int32 length, chat_record_fields *fields)
{
    // A record must start with a zero word and state exactly the length it arrived with, so one
    // that was cut short or padded on the way is refused before its strings are searched.
    if (length < chat_record_fixed_size + 2 || read_big_endian<uint16>(record) != 0 ||
        read_big_endian<uint16>(record + 2) != length)
        return false;
    const int32 name = string_inside(record + chat_record_fixed_size, length - chat_record_fixed_size, 32);
    if (name == NONE)
        return false;
    const int32 text_offset = chat_record_fixed_size + name + 1;
    const int32 text = string_inside(record + text_offset, length - text_offset, maximum_chat_text);
    if (text == NONE)
        return false;
    // As with the player data, the fields are cleared only after every check has passed, and the
    // clearing terminates the two strings copied below.
    std::memset(fields, 0, sizeof *fields);
    fields->color = read_color(record + 4);
    fields->flags = read_big_endian<uint16>(record + 12);
    fields->sender_id = read_big_endian<uint32>(record + 16);
    fields->addressed_id = read_big_endian<int32>(record + 20);
    std::memcpy(fields->sender_name, record + chat_record_fixed_size, size_t(name));
    std::memcpy(fields->text, record + text_offset, size_t(text));
    return true;
}

// ---- Lists.

void read_list_entry_header(const uint8 *bytes, list_entry_header *header)
{
    // Reads 22 bytes without checking a length, which is left to next_service_list_entry. Bytes 4
    // to 7 are passed over.
    header->action = read_big_endian<uint16>(bytes);
    header->flags = read_big_endian<uint16>(bytes + 2);
    header->player_id = read_big_endian<uint32>(bytes + 8);
    header->value = read_big_endian<uint32>(bytes + 12);
    header->rank_frame = read_big_endian<uint16>(bytes + 16);
    header->block_length = read_big_endian<uint16>(bytes + 18);
    header->entry_word = read_big_endian<uint16>(bytes + 20);
}

void begin_service_list(service_list_walker *walker, const uint8 *packet, int16 kind)
{
    walker->packet = packet;
    // The length is limited while still unsigned. Converted first, a value above the signed range
    // would turn negative and slip under the limit.
    walker->length = int32(min_of(service_packet_length(packet), uint32(service_packet_buffer_size)));
    walker->offset = service_packet_header_size;
    walker->kind = kind;
    walker->index = 0;
}

bool next_service_list_entry(service_list_walker *walker, service_list_entry *entry)
{
    // Once the list is used up nothing is left, which is less than any header, so the same test
    // that catches a cut-off entry also ends a complete list.
    const int32 left = walker->length - walker->offset;
    const uint8 *at = walker->packet + walker->offset;
    int32 header_size = 0;
    std::memset(entry, 0, sizeof *entry);
    switch (walker->kind) {
    // A tagged entry is a player entry with a four-byte word in front. The word is read and
    // counted, and the player case then continues behind it, which is why that case subtracts the
    // header size gathered so far.
    case _tagged_player_entries:
        if (left < 4)
            return false;
        entry->leading_word = read_big_endian<uint32>(at);
        at += 4;
        header_size = 4;
        [[fallthrough]];
    case _player_entries:
        if (left - header_size < list_entry_header_size)
            return false;
        read_list_entry_header(at, &entry->player);
        header_size += list_entry_header_size;
        entry->data_length = entry->player.block_length;
        break;
    case _game_entries:
        if (left < game_list_entry_header_size)
            return false;
        read_game_list_entry_header(at, &entry->game);
        header_size = game_list_entry_header_size;
        entry->data_length = entry->game.description_length;
        break;
    default:
        return false;
    }
    // An entry whose data runs past the packet ends the walk: nothing after it can be
    // found again.
    if (entry->data_length > left - header_size)
        return false;
    // The data is not copied: the pointer leads into the packet and is good only as long as the
    // packet's buffer keeps its contents.
    entry->data = walker->packet + walker->offset + header_size;
    entry->index = walker->index++;
    // The step covers the header, the leading word if there was one, and the data, so an entry
    // without data still moves the walk forward and the loop of a caller ends.
    walker->offset += header_size + entry->data_length;
    return true;
}

int32 count_room_list_entries(const uint8 *packet)
{
    const int32 length = int32(min_of(service_packet_length(packet), uint32(service_packet_buffer_size)));
    // The division drops an incomplete entry at the end, and a length shorter than the header
    // gives 0 instead of a negative count.
    return max_of(0, (length - service_packet_header_size) / room_list_entry_size);
}

void read_room_list_entry(const uint8 *packet, int32 index, room_list_entry *entry)
{
    // The index is not checked here; it must be at least 0 and below count_room_list_entries for
    // the same packet.
    const uint8 *at = packet + service_packet_header_size + index * room_list_entry_size;
    entry->slot = read_big_endian<uint16>(at);
    entry->player_count = read_big_endian<uint16>(at + 2);
    entry->address = read_big_endian<uint32>(at + 4);
    entry->port = read_big_endian<uint16>(at + 8);
    entry->game_count = read_big_endian<uint16>(at + 10);
    entry->flags = read_big_endian<uint16>(at + 12);
}

bool read_buddy_table(const uint8 *body, int32 length, buddy_table_entry *entries)
{
    // The table has a fixed number of entries, eight bytes each, and is refused unless all are
    // there. The length is that of the body without the header, as the buddy table event gives it.
    if (length < 8 * buddy_table_size)
        return false;
    for (int16 i = 0; i < buddy_table_size; ++i) {
        const uint8 *at = body + 8 * i;
        entries[i] = buddy_table_entry{read_big_endian<int32>(at), at[4]};
    }
    return true;
}

bool read_player_order_table(const uint8 *packet, int16 *count, player_order_entry *entries)
{
    const uint32 length = service_packet_length(packet);
    if (length < 12)
        return false;
    const uint16 n = read_big_endian<uint16>(packet + 10);
    // The count is tested against the table's size before the space is worked out and before it is
    // narrowed to a signed word. Two entries, for example, need 12 + 16 = 28 bytes in the packet.
    if (n > maximum_player_order_entries || 12 + 8 * uint32(n) > length)
        return false;
    for (int16 i = 0; i < int16(n); ++i)
        entries[i] = player_order_entry{read_big_endian<int32>(packet + 12 + 8 * i),
                                        read_big_endian<int32>(packet + 16 + 8 * i)};
    *count = int16(n);
    return true;
}

bool read_update_available(const uint8 *packet, update_record *update)
{
    // The header's 8 bytes, two four-byte words and one of two bytes make 18; the offsets are
    // counted from the start of the packet.
    if (service_packet_length(packet) < 18)
        return false;
    *update = update_record{read_big_endian<uint32>(packet + 8), read_big_endian<uint32>(packet + 12),
                            read_big_endian<uint16>(packet + 16)};
    return true;
}

bool read_room_joined(const uint8 *packet, uint32 *room_player_id, uint16 *player_limit)
{
    // 14 bytes are the header, the four-byte identifier and the two-byte limit. This reader takes
    // the packet from its header on, whereas the event for this message points at the body, 8
    // bytes further.
    if (service_packet_length(packet) < 14)
        return false;
    *room_player_id = read_big_endian<uint32>(packet + 8);
    *player_limit = read_big_endian<uint16>(packet + 12);
    return true;
}

// ---- Player information.

bool read_player_info(const uint8 *packet, player_info_record *record)
{
    const int32 length = int32(min_of(service_packet_length(packet), uint32(service_packet_buffer_size)));
    if (length < player_info_fixed_size)
        return false;
    // Everything is gathered in a local record and handed over at the end, so a packet that fails
    // at its last string leaves the caller's record as it was.
    player_info_record read = {};
    std::memcpy(read.fixed, packet + service_packet_header_size, sizeof read.fixed);
    int32 offset = player_info_fixed_size;
    // Three strings of varying length follow the fixed part, each starting right after the
    // terminator of the one before; a missing terminator makes the rest impossible to find and
    // ends the reading.
    for (const auto &[field, size] : {std::pair<char *, int32>{read.first_text, 16}, {read.player_name, 32},
                                      {read.ranked_text, 32}}) {
        const int32 n = string_inside(packet + offset, length - offset, size);
        if (n == NONE)
            return false;
        std::memcpy(field, packet + offset, size_t(n));
        offset += n + 1;
    }
    // The four info texts together, terminators included, hold at most 432 bytes.
    int32 used = 0;
    for (int16 i = 0; i < 4; ++i) {
        // The room left shrinks with each text. If the first takes all 432 bytes, terminator
        // included, nothing is left for the second, and the packet is refused.
        const int32 n = string_inside(packet + offset, length - offset, info_texts_size - used);
        if (n == NONE)
            return false;
        // The terminator is copied too, as player_info_text finds a text by stepping over the ones
        // before it.
        std::memcpy(read.info_texts + used, packet + offset, size_t(n) + 1);
        used += n + 1;
        offset += n + 1;
    }
    *record = read;
    return true;
}

const uint8 *player_info_field(const player_info_record *record, int32 packet_offset)
{
    // Offsets are given as in the packet, header included, so offset 8 is the first byte of the
    // fixed part. The offset must lie within that part; it is not checked.
    return record->fixed + (packet_offset - service_packet_header_size);
}

const char *player_info_text(const player_info_record *record, int16 n)
{
    // The texts lie back to back, so text n is reached by skipping n terminators. Only 0 to 3 are
    // valid, there being four texts.
    const char *text = record->info_texts;
    for (int16 i = 0; i < n; ++i)
        text += std::strlen(text) + 1;
    return text;
}

bool game_search_query_empty(const game_search_query *query)
{
    // Only the two names and the game type count, with -1 standing for no type chosen. A query
    // that sets nothing but its option word or filters is still empty.
    return !query->game_name[0] && !query->map_name[0] && query->game_type == -1;
}

// ---- Builders.

int32 build_login_message(uint8 *buffer, const uint8 *login_record)
{
    begin_service_packet(buffer, _login_message);
    append_service_packet(buffer, login_record, login_record_size);
    // The length is read back from the header, so the answer covers exactly what was appended. The
    // other builders do the same.
    return int32(service_packet_length(buffer));
}

int32 build_room_login_message(uint8 *buffer, const uint8 *room_ticket, const char *user_name)
{
    begin_service_packet(buffer, _room_login_message);
    // The ticket has a fixed size of 32 bytes and no terminator, so the user name always begins at
    // byte 40 of the packet.
    append_service_packet(buffer, room_ticket, 32);
    append_string(buffer, user_name, 32);
    return int32(service_packet_length(buffer));
}

int32 build_player_data_message(uint8 *buffer, const uint8 *block, int32 length)
{
    // The block goes out as it is, so it must already be in the wire form that
    // build_player_data_block makes.
    begin_service_packet(buffer, _player_data_message);
    append_service_packet(buffer, block, length);
    return int32(service_packet_length(buffer));
}

int32 build_game_listing_message(uint8 *buffer, uint16 port, uint16 flag, const uint8 *description, int32 length)
{
    begin_service_packet(buffer, _game_listing_message);
    append_u16(buffer, port);
    append_u16(buffer, flag);
    // The description's length is not sent separately; it is what remains of the packet after the
    // header and the two words.
    append_service_packet(buffer, description, length);
    return int32(service_packet_length(buffer));
}

int32 build_remove_game_listing_message(uint8 *buffer) { return empty_message(buffer, _remove_game_listing_message); }

int32 build_game_state_message(uint8 *buffer, uint16 in_game)
{
    begin_service_packet(buffer, _game_state_message);
    append_u16(buffer, in_game);
    return int32(service_packet_length(buffer));
}

int32 build_authentication_response_message(uint8 *buffer, const uint8 *response)
{
    begin_service_packet(buffer, _authentication_response_message);
    append_service_packet(buffer, response, 16);
    return int32(service_packet_length(buffer));
}

int32 build_back_in_room_message(uint8 *buffer) { return empty_message(buffer, _back_in_room_message); }

int32 build_game_players_message(uint8 *buffer, uint32 game_id, const uint32 *player_ids, int16 count)
{
    begin_service_packet(buffer, _game_players_message);
    append_u32(buffer, game_id);
    // The number of players is not sent as a field; it follows from the packet's length, which is
    // 24 for three players: 8 for the header, 4 for the game and 12 for the identifiers.
    for (int16 i = 0; i < count; ++i)
        append_u32(buffer, player_ids[i]);
    return int32(service_packet_length(buffer));
}

int32 build_game_results_message(uint8 *buffer, uint32 game_id, const void *stored_results)
{
    begin_service_packet(buffer, _game_results_message);
    append_u32(buffer, game_id);
    // The results are sent as they lie in memory, so the caller must have swapped them to wire
    // order first, as report_game_results_to_service does on its own copy.
    append_service_packet(buffer, stored_results, 664);
    return int32(service_packet_length(buffer));
}

int32 build_game_started_message(uint8 *buffer) { return empty_message(buffer, _game_started_message); }

int32 build_game_status_message(uint8 *buffer, uint32 status)
{
    begin_service_packet(buffer, _game_status_message);
    // The status comes from service_game_status: a time limit of 18000 and a pregame time of 900
    // give 630, and a game without a time limit sends -1 as 0xFFFFFFFF. Eight zero bytes follow
    // it.
    append_u32(buffer, status);
    const uint8 reserved[8] = {};
    append_service_packet(buffer, reserved, 8);
    return int32(service_packet_length(buffer));
}

int32 build_client_version_message(uint8 *buffer, uint32 patch_level)
{
    begin_service_packet(buffer, _client_version_message);
    append_u32(buffer, 1);
    append_u32(buffer, 2);
    append_u32(buffer, patch_level);
    append_u32(buffer, 0);
    return int32(service_packet_length(buffer));
}

int32 build_game_search_message(uint8 *buffer, const game_search_query *query)
{
    begin_service_packet(buffer, _game_search_message);
    // The reserved word is not sent; the fourth filter goes out twice.
    for (const int16 word : {query->query_word, query->game_type, query->option_word, query->filters[0],
                             query->filters[1], query->filters[2], query->filters[3], query->filters[3]})
        append_u16(buffer, uint16(word));
    // An unused name still takes one zero byte, so the map name can be found after the game name's
    // terminator. The shortest query is 26 bytes.
    append_string(buffer, query->game_name, 32);
    append_string(buffer, query->map_name, 64);
    return int32(service_packet_length(buffer));
}

int32 build_player_search_message(uint8 *buffer, const char *name)
{
    begin_service_packet(buffer, _player_search_message);
    append_string(buffer, name, 32);
    return int32(service_packet_length(buffer));
}

int32 build_buddy_list_request_message(uint8 *buffer) { return empty_message(buffer, _buddy_list_request_message); }

int32 build_ordered_player_list_request_message(uint8 *buffer)
{
    return empty_message(buffer, _ordered_player_list_request_message);
}

int32 build_buddy_change_message(uint8 *buffer, uint32 player_id, bool add)
{
    begin_service_packet(buffer, _buddy_change_message);
    append_u32(buffer, player_id);
    // One message serves both changes: the second word is 1 to add the player and 0 to remove him.
    append_u32(buffer, add ? 1 : 0);
    return int32(service_packet_length(buffer));
}

int32 build_player_info_request_message(uint8 *buffer, uint32 player_id)
{
    begin_service_packet(buffer, _player_info_request_message);
    append_u32(buffer, player_id);
    return int32(service_packet_length(buffer));
}

int32 build_info_texts_message(uint8 *buffer, const char *const texts[4])
{
    begin_service_packet(buffer, _info_texts_message);
    // The texts are measured in order; the first whose running total exceeds 432
    // bytes is cut so that it, the texts before it and one terminator for each text
    // after it come to exactly 432, and every later text goes out empty.
    int32 used = 0;
    bool cut = false;
    for (int16 i = 0; i < 4; ++i) {
        const char *text = texts[i] ? texts[i] : "";
        // One byte is set aside for the terminator of each text still to come, so that even empty
        // ones fit after a long one.
        const int32 following = 3 - i;
        int32 n = cut ? 0 : int32(std::strlen(text));
        // With texts of 200, 300, 10 and 5 characters, the first uses 201 bytes. The second would
        // bring the total to 504 with its terminator and two more, so it is cut to 228, and the
        // last two go out empty: 201 + 229 + 1 + 1 = 432. The cut never goes negative, because the
        // previous round already kept these terminators free.
        if (!cut && used + n + 1 + following > info_texts_size) {
            n = info_texts_size - used - following - 1;
            cut = true;
        }
        const uint8 zero = 0;
        append_service_packet(buffer, text, n);
        append_service_packet(buffer, &zero, 1);
        used += n + 1;
    }
    return int32(service_packet_length(buffer));
}

int32 build_chat_message(uint8 *buffer, const uint8 *record, int32 length)
{
    begin_service_packet(buffer, _chat_message);
    append_service_packet(buffer, record, length);
    return int32(service_packet_length(buffer));
}

int32 build_private_chat_message(uint8 *buffer, uint32 player_id, const uint8 *record, int32 length)
{
    begin_service_packet(buffer, _private_chat_message);
    append_u32(buffer, player_id);
    // With this word the record starts at byte 16 of the packet, where classify_service_packet
    // looks for it in a private message coming in.
    append_u32(buffer, 1);
    append_service_packet(buffer, record, length);
    return int32(service_packet_length(buffer));
}

int32 build_keep_alive_message(uint8 *buffer) { return empty_message(buffer, _keep_alive_message); }

// ---- Incoming packets.

void classify_service_packet(const uint8 *packet, service_packet_event *out)
{
    // The header must have passed service_header_acceptable before this point; with a length under
    // 8 the body lengths below would be negative.
    const int32 length = int32(service_packet_length(packet));
    const uint8 *body = packet + service_packet_header_size;
    *out = service_packet_event{int16(NONE), nullptr, 0};
    // These events carry the packet with its header, because the list walker and the other readers
    // count their offsets from its start. The pointer leads into the caller's buffer, as do the
    // body pointers below.
    auto whole = [&](int16 event) { *out = service_packet_event{event, packet, length & 0xFFFF}; };
    switch (service_packet_type(packet)) {
    case _room_list_message: whole(_service_room_list); break;
    case _player_list_message: whole(_service_player_list); break;
    case _game_list_message: whole(_service_game_list); break;
    case _own_player_data_message: whole(_service_own_player_data); break;
    case _online_game_list_message: whole(_service_online_game_list); break;
    case _player_search_results_message: whole(_service_player_search_results); break;
    case _buddy_list_message: whole(_service_buddy_list); break;
    case _ordered_player_list_message: whole(_service_ordered_player_list); break;
    case _player_info_message: whole(_service_player_info); break;
    case _update_available_message: whole(_service_update_available); break;
    case _player_order_table_message: whole(_service_player_order_table); break;
    case _room_joined_message: *out = {_service_room_joined, body, length - 8}; break;
    case _chat_message: *out = {_service_room_chat, body, length - 8}; break;
    case _private_chat_message:
        // A private message too short for the two words before its record leaves the event at
        // NONE, as if nothing had come.
        if (length >= 16)
            *out = {_service_private_chat, packet + 16, length - 16};
        break;
    case _server_text_message: *out = {_service_server_text, body, length - 8}; break;
    case _buddy_table_message: *out = {_service_buddy_table, body, length - 8}; break;
    case _removed_from_room_message: *out = {_service_removed_from_room, body, 0}; break;
    case _ignored_record_message: *out = {_service_ignored_record, nullptr, 0}; break;
    case _version_query_message: *out = {_service_version_query, nullptr, 0}; break;
    case _status_message: {
        // Without its four-byte code a status cannot be told apart, so it gives no event.
        if (length < 12)
            break;
        const int16 event = service_status_event(read_big_endian<uint32>(body));
        // Code 11 has no event of its own, so its text is passed on, starting after the code at
        // byte 12. Code 3 becomes the bad user event with no data, since the event alone says what
        // happened.
        if (event == _service_unknown_message)
            *out = {event, packet + 12, length - 12};
        else
            *out = {event, nullptr, 0};
        break;
    }
    // An unlisted type keeps the event at NONE, set at the top, so the caller can pass over
    // messages this client does not handle.
    default: break;
    }
}

} // namespace vask
