// The network game's packets: builders, readers, senders, the dispatcher that the
// transport hands every game and status packet to, the host's check of what its
// remote players send, and the game entry. The lockstep and the set-up handle what
// the dispatcher gives them.
#include "networking/game_packets.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "interface/entry_point_cache.h"
#include "networking/network_game.h"
#include "networking/network_lockstep.h"
#include "shell/commands.h"
#include "simulation/players.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"

#include <cstring>

namespace vask {

// Byte order table for a whole game entry, used by both store_game_entry and load_game_entry,
// since swapping a second time restores the first order. A plain number stands for a run of bytes
// that is left as it is, such as the 2 for the count byte and the zero byte. The entries follow
// the record's layout in order, so a changed field in game_entry_data needs the same change here.
const byte_swap_code game_entry_definition[] = {
    _bs_begin_group, 1,
    128,
    // The new game parameters' header.
    _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_4byte, 8, _bs_2byte, _bs_2byte,
    encoded_plugin_list_size,
    // Address, round trip, port, flags, the service's three values, count, zero, countdown.
    _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, _bs_4byte, 2, _bs_2byte,
    _bs_end_group,
};

namespace {

constexpr tag mesh_group_tag = four_cc("mesh");
// The count is raised before it is compared, so 51 undefined packets pass and the 52nd has the
// sender left or dropped.
constexpr int32 undefined_packets_tolerated = 51;
// The 8-byte packet header, two 16-bit words for flags and kind, and a 32-bit value: 8 + 2 + 2 + 4
// = 16.
constexpr int32 configuration_packet_size = 16;
constexpr int32 server_command_packet_size = 10;
// The 14 is the 8-byte header, then the player id, a zero word and the entry's size, at two bytes
// each.
constexpr int32 player_information_size = 14 + int32(sizeof(player_entry));

// One count for the whole process, whichever connection a packet came in on. It goes back to 0
// when the tolerance is passed or reset_undefined_packet_count is called.
int32 undefined_packets = 0;

const uint8 *bytes_of(const void *packet) { return static_cast<const uint8 *>(packet); }

// The 556-byte header of a record in this machine's order, as stored bytes.
void stored_parameter_header(const uint8 *native_header, uint8 *stored)
{
    // The swap works on a whole new_game_parameters, while the caller holds bytes of the header
    // alone. The zeroed local gives the part past the header a known value, and the caller's own
    // bytes stay in native order.
    new_game_parameters parameters = {};
    std::memcpy(&parameters, native_header, new_game_parameters_header_size);
    byte_swap_new_game_parameters(&parameters);
    std::memcpy(stored, &parameters, new_game_parameters_header_size);
}

void native_parameter_header(const uint8 *stored, uint8 *native_header)
{
    // The same steps as stored_parameter_header, since one swap serves both ways. The two stay
    // apart so that a call shows which order it starts from.
    new_game_parameters parameters = {};
    std::memcpy(&parameters, stored, new_game_parameters_header_size);
    byte_swap_new_game_parameters(&parameters);
    std::memcpy(native_header, &parameters, new_game_parameters_header_size);
}

// Gives false when there is no connection, so a sender can be called outside a network game and
// just reports that nothing went out.
bool send_game_packet(void *packet)
{
    net_connection *connection = get_network_connection();
    return connection && net_send(connection, packet);
}

} // namespace

// ---- The game entry ----

void store_game_entry(const game_entry_data *entry, game_entry *stored)
{
    // The swap works in place, so it is done on a copy and the caller's entry stays in native
    // order.
    game_entry_data copy = *entry;
    byte_swap_records("game entry", &copy, int32(sizeof copy), 1, game_entry_definition);
    std::memcpy(stored->bytes, &copy, sizeof copy);
}

void load_game_entry(const game_entry *stored, game_entry_data *entry)
{
    std::memcpy(entry, stored->bytes, sizeof *entry);
    byte_swap_records("game entry", entry, int32(sizeof *entry), 1, game_entry_definition);
    // The stored bytes may hold text that fills its field with no NUL, so the last byte of each
    // string is forced to 0. A full-length string loses its last character here.
    entry->game_name[sizeof entry->game_name - 1] = 0;
    entry->map_name[sizeof entry->map_name - 1] = 0;
    entry->password[sizeof entry->password - 1] = 0;
}

// Fills a fresh entry for a game. The two strings may be null and then count as empty, but
// parameters is read without a check and must point to a record.
void init_game_entry(game_entry_data *entry, const char *game_name, const char *password,
                     const new_game_parameters *parameters, uint16 port, uint16 flags, int16 player_count)
{
    // The clearing also leaves the map's name empty, which is how it stays when neither lookup
    // below finds one.
    std::memset(entry, 0, sizeof *entry);
    string_format(entry->game_name, sizeof entry->game_name, "%s", game_name ? game_name : "");
    string_format(entry->password, sizeof entry->password, "%s", password ? password : "");
    set_game_entry_parameters(entry, parameters);
    entry->round_trip_time = round_trip_not_measured;
    entry->host_address = 0;
    entry->port = port;
    // The password flag is taken out of the caller's flags and set again from the password itself,
    // so the two can't disagree.
    entry->flags = uint16(flags & ~_game_has_password);
    if (entry->password[0])
        entry->flags |= _game_has_password;
    // The count is held in one byte, so it has to fit in 0 to 255.
    entry->player_count = uint8(player_count);
    // The map's name as the map lists show it, which a copy without the map shows too.
    char listed[entry_point_name_size] = {};
    const uint32 mesh = find_tag(mesh_group_tag, parameters->map_tag);
    char name[64] = {};
    // The listed name comes first and doesn't depend on the mesh tag being found. The mesh's own
    // entry name is the fallback, tried when there is no listed name.
    if (get_entry_point_name(parameters->map_tag, listed, int32(sizeof listed)))
        string_format(entry->map_name, sizeof entry->map_name, "%s", listed);
    else if (mesh != uint32(NONE) && get_mesh_entry_name(mesh, name))
        string_format(entry->map_name, sizeof entry->map_name, "%s", name);
}

void get_game_entry_parameters(const game_entry_data *entry, new_game_parameters *parameters)
{
    // Copies the header alone. What lies past it in the caller's record keeps its old content, so
    // a caller that needs it must set it.
    std::memcpy(parameters, entry->parameters, new_game_parameters_header_size);
}

void set_game_entry_parameters(game_entry_data *entry, const new_game_parameters *parameters)
{
    std::memcpy(entry->parameters, parameters, new_game_parameters_header_size);
}

int16 get_game_entry_version(const game_entry_data *entry)
{
    new_game_parameters parameters;
    get_game_entry_parameters(entry, &parameters);
    // The version sits in bits 18 and 19 of the options, less 2, so the result runs from 2 to 5.
    // Options of 0x40000 give 1 + 2 = 3.
    return int16(((parameters.options >> 18) & 3) + 2);
}

int16 get_local_game_version() { return local_game_version; }

uint32 options_of_local_game_version(uint32 options)
{
    // The reverse of get_game_entry_version: the old version bits are cleared, the other options
    // kept, and the local version put in less 2. The shift binds tighter than the mask, so a
    // version of 3 would become 0x40000 and then be masked.
    return (options & ~game_version_options) | (uint32(local_game_version - 2) << 18 & game_version_options);
}

// ---- Builders ----

void build_game_packet_header(void *packet, uint16 type, uint8 destination) { start_packet(packet, type, destination); }

void build_chat_packet(void *packet, uint8 destination, const char *text, const chat_sender *sender, uint16 flags,
                       uint16 recipient_kind, int16 recipient)
{
    build_game_packet_header(packet, _chat_packet, destination);
    // A copy, so the name can be ended with a NUL without touching the caller's sender.
    // read_chat_packet refuses a name that has none.
    chat_sender stored = *sender;
    stored.name[sizeof stored.name - 1] = 0;
    // Laid out by hand from zeroes: the name first, then the three colors as big-endian words at
    // 32, 34 and 36. Bytes with no value of their own go out as 0. check_game_packet_from_player
    // writes to the same offsets.
    uint8 block[sizeof(chat_sender)] = {};
    std::memcpy(block, stored.name, sizeof stored.name);
    for (int32 i = 0; i < 3; ++i)
        write_big_endian<uint16>(block + 32 + 2 * i, stored.color[i]);
    append_packet_data(packet, block, sizeof block);
    append_packet_u16(packet, flags);
    append_packet_u16(packet, recipient_kind);
    append_packet_u16(packet, uint16(recipient));
    // A filler word that keeps the text at chat_text_offset. The reader steps over it without
    // looking at its value.
    append_packet_u16(packet, 0);
    // A text too long for the packet is cut, and still ends with its NUL.
    const int32 room = maximum_packet_size - chat_text_offset - 1;
    const int32 length = min_of(int32(std::strlen(text)), room);
    append_packet_data(packet, text, length);
    const uint8 nul = 0;
    append_packet_data(packet, &nul, 1);
}

bool build_command_packet(void *packet, uint8 destination, const void *command)
{
    build_game_packet_header(packet, _command_packet, destination);
    // The result of the append is passed on, so send_command_packet doesn't send a packet whose
    // command failed to go in.
    return append_packet_data(packet, command, command_size(command));
}

void build_configuration_packet(void *packet, uint8 destination, uint16 flags, int16 kind, uint32 value)
{
    build_game_packet_header(packet, _configuration_packet, destination);
    append_packet_u16(packet, flags);
    append_packet_u16(packet, uint16(kind));
    append_packet_u32(packet, value);
}

void build_player_data_packet(void *packet, uint8 destination, int16 player_id, uint16 flags, const void *data,
                              int32 length)
{
    build_game_packet_header(packet, _player_data_packet, destination);
    append_packet_u16(packet, uint16(player_id));
    append_packet_u16(packet, flags);
    // Data longer than the limit is cut without a word to the caller, and the reader refuses a
    // packet that carries more.
    append_packet_data(packet, data, min_of(length, maximum_player_data_packet_data));
}

void build_sync_packet(void *packet, uint8 destination) { build_game_packet_header(packet, _sync_packet, destination); }

void build_server_command_packet(void *packet, uint8 destination, uint16 verb)
{
    build_game_packet_header(packet, _server_command_packet, destination);
    append_packet_u16(packet, verb);
}

void build_out_of_step_packet(void *packet, uint8 destination, int16 player_id, int32 tick, const char *name)
{
    build_game_packet_header(packet, _out_of_step_packet, destination);
    append_packet_u16(packet, uint16(player_id));
    append_packet_u32(packet, uint32(tick));
    // The name is cut to what the reader takes, out_of_step_name_size less 1 characters and the
    // NUL.
    char held[out_of_step_name_size];
    string_format(held, sizeof held, "%s", name);
    append_packet_string(packet, held);
}

void build_player_silence_packet(void *packet, uint8 destination, int16 player_id, bool silent)
{
    build_game_packet_header(packet, _player_silence_packet, destination);
    append_packet_u16(packet, uint16(player_id));
    // Written as exactly 1 or 0, since the reader refuses other values.
    append_packet_u16(packet, silent ? 1 : 0);
}

void build_game_information_packet(void *packet, uint8 destination, const game_entry_data *entry)
{
    build_game_packet_header(packet, _game_information_packet, destination);
    uint8 stored[new_game_parameters_header_size];
    // The entry holds the header in native order, so it is turned into stored order before it goes
    // in.
    stored_parameter_header(entry->parameters, stored);
    append_packet_data(packet, stored, sizeof stored);
    // From here the offsets are fixed, and read_game_information_packet relies on them: the header
    // takes 8 to 563, this checksum is at 564, the service word at 568, a zero at 572, the flags
    // at 576, the count at 578 and a zero byte at 579. A field added or moved here must be moved
    // there too.
    append_packet_u32(packet, entry->data_checksum);
    append_packet_u32(packet, entry->service_word);
    append_packet_u32(packet, 0);
    // The password itself never travels; the flag says there is one.
    uint16 flags = entry->flags;
    // Set from the password even if the entry's own flags lack it. The entry itself isn't changed.
    if (entry->password[0])
        flags |= _game_has_password;
    append_packet_u16(packet, flags);
    const uint8 count_and_zero[2] = {entry->player_count, 0};
    append_packet_data(packet, count_and_zero, 2);
    char name[sizeof entry->game_name];
    string_format(name, sizeof name, "%s", entry->game_name);
    append_packet_string(packet, name);
    char map[sizeof entry->map_name];
    string_format(map, sizeof map, "%s", entry->map_name);
    append_packet_string(packet, map);
}

void build_player_information_packet(void *packet, uint8 destination, int16 player_id, const player_entry *entry)
{
    build_game_packet_header(packet, _player_information_packet, destination);
    append_packet_u16(packet, uint16(player_id));
    append_packet_u16(packet, 0);
    // The entry's size goes along so that the reader can refuse an entry of another size.
    append_packet_u16(packet, uint16(sizeof(player_entry)));
    // Swapped in a copy, as the caller goes on using its entry in native order.
    player_entry stored = *entry;
    byte_swap_player_entry(&stored);
    append_packet_data(packet, &stored, sizeof stored);
}

// ---- Readers ----

bool read_chat_packet(const void *packet, chat_packet_fields *fields)
{
    // A length equal to chat_text_offset is refused too, since even an empty text has its NUL byte
    // there.
    if (packet_type(packet) != _chat_packet || packet_length(packet) <= chat_text_offset)
        return false;
    const uint8 *p = bytes_of(packet) + packet_header_size;
    std::memcpy(fields->sender.name, p, sizeof fields->sender.name);
    // The name comes straight from the packet, so it must hold a NUL before it may be used as a
    // string.
    if (!std::memchr(fields->sender.name, 0, sizeof fields->sender.name))
        return false;
    for (int32 i = 0; i < 3; ++i)
        fields->sender.color[i] = read_big_endian<uint16>(p + 32 + 2 * i);
    fields->sender.unused = 0;
    packet_reader reader;
    begin_reading_packet(&reader, packet, packet_header_size + int32(sizeof(chat_sender)));
    uint16 recipient = 0, zero = 0;
    if (!read_packet_u16(&reader, &fields->flags) || !read_packet_u16(&reader, &fields->recipient_kind) ||
        !read_packet_u16(&reader, &recipient) || !read_packet_u16(&reader, &zero) ||
        fields->recipient_kind > _chat_to_everybody)
        return false;
    fields->recipient = int16(recipient);
    // The text must end exactly where the packet does, so bytes after its NUL make the packet bad.
    // The earlier fields are already written by then, so the caller must not use them after a
    // false.
    return read_packet_string(&reader, int32(sizeof fields->text) - 1, fields->text) &&
           packet_bytes_left(&reader) == 0;
}

// Gives a pointer into the packet itself, good for as long as the packet's buffer is, or null when
// the packet is not a sound command.
const void *read_command_packet(const void *packet)
{
    const int32 length = packet_length(packet);
    // At least 8 bytes of command must follow the 8-byte header before command_size looks at them.
    if (packet_type(packet) != _command_packet || length < packet_header_size * 2)
        return nullptr;
    const uint8 *command = bytes_of(packet) + packet_header_size;
    // The size the command claims must match the packet's length exactly. The check of its content
    // comes after that, with the length that really arrived.
    if (packet_header_size + command_size(command) != length ||
        !command_is_well_formed(command, length - packet_header_size))
        return nullptr;
    return command;
}

bool read_configuration_packet(const void *packet, uint16 *flags, int16 *kind, uint32 *value)
{
    // The exact length is checked first, so the three reads below have their 8 bytes.
    if (packet_type(packet) != _configuration_packet || packet_length(packet) != configuration_packet_size)
        return false;
    packet_reader reader;
    begin_reading_packet(&reader, packet);
    return read_packet_u16(&reader, flags) && read_packet_i16(&reader, kind) && read_packet_u32(&reader, value);
}

// The data is not copied: on success *data points into the packet and lasts only as long as that
// buffer.
bool read_player_data_packet(const void *packet, int16 *player_id, uint16 *flags, const uint8 **data, int32 *length)
{
    const int32 packet_size = packet_length(packet);
    // The 12 is the header of 8, the player id and the flags. A packet of 20 bytes therefore
    // carries 8 bytes of data, and one of 12 carries none.
    if (packet_type(packet) != _player_data_packet || packet_size < 12 ||
        packet_size - 12 > maximum_player_data_packet_data)
        return false;
    packet_reader reader;
    begin_reading_packet(&reader, packet);
    if (!read_packet_i16(&reader, player_id) || !read_packet_u16(&reader, flags))
        return false;
    *length = packet_bytes_left(&reader);
    return read_packet_bytes(&reader, *length, data);
}

bool read_server_command_packet(const void *packet, uint16 *verb)
{
    if (packet_type(packet) != _server_command_packet || packet_length(packet) != server_command_packet_size)
        return false;
    *verb = read_big_endian<uint16>(bytes_of(packet) + packet_header_size);
    return true;
}

// The id and the name may already be written when this gives false, while the tick is set on
// success alone.
bool read_out_of_step_packet(const void *packet, int16 *player_id, int32 *tick, char *name)
{
    if (packet_type(packet) != _out_of_step_packet)
        return false;
    packet_reader reader;
    begin_reading_packet(&reader, packet);
    uint32 time = 0;
    // The name must end the packet, so trailing bytes make it fail.
    if (!read_packet_i16(&reader, player_id) || !read_packet_u32(&reader, &time) ||
        !read_packet_string(&reader, out_of_step_name_size - 1, name) || packet_bytes_left(&reader) != 0)
        return false;
    *tick = int32(time);
    return true;
}

bool read_player_silence_packet(const void *packet, int16 *player_id, bool *silent)
{
    if (packet_type(packet) != _player_silence_packet)
        return false;
    packet_reader reader;
    begin_reading_packet(&reader, packet);
    uint16 flag = 0;
    // The flag word must be 0 or 1 and nothing may follow it. On a failure *silent keeps its
    // value.
    if (!read_packet_i16(&reader, player_id) || !read_packet_u16(&reader, &flag) || flag > 1 ||
        packet_bytes_left(&reader) != 0)
        return false;
    *silent = flag != 0;
    return true;
}

bool read_game_information_packet(const void *packet, game_entry_data *entry)
{
    // The 2 bytes past the name offset are the least two strings can take, a NUL for each when
    // both are empty.
    if (packet_type(packet) != _game_information_packet || packet_length(packet) < game_information_name_offset + 2)
        return false;
    const uint8 *p = bytes_of(packet);
    packet_reader reader;
    begin_reading_packet(&reader, packet, game_information_name_offset);
    // Both strings are read into locals before the entry is touched, so a packet refused here
    // leaves the caller's entry as it was.
    char name[sizeof entry->game_name];
    char map[sizeof entry->map_name];
    if (!read_packet_string(&reader, int32(sizeof name) - 1, name) ||
        !read_packet_string(&reader, int32(sizeof map) - 1, map))
        return false;
    // The packet carries no password, so the one the entry already holds is kept aside over the
    // clearing and put back. The entry must therefore hold a valid string on the way in.
    char password[sizeof entry->password];
    string_format(password, sizeof password, "%s", entry->password);
    // This also sets the address and the port to 0. The packet doesn't carry them, so a caller
    // that needs them must fill them in afterwards.
    std::memset(entry, 0, sizeof *entry);
    std::memcpy(entry->password, password, sizeof password);
    // The local copy is wiped so that the password doesn't linger on the stack.
    wipe_memory(password, sizeof password);
    native_parameter_header(p + packet_header_size, entry->parameters);
    // The offsets count from the start of the packet, as build_game_information_packet lays them
    // out.
    entry->data_checksum = read_big_endian<uint32>(p + 564);
    entry->service_word = read_big_endian<uint32>(p + 568);
    entry->flags = read_big_endian<uint16>(p + 576);
    entry->player_count = p[578];
    entry->round_trip_time = round_trip_not_measured;
    std::memcpy(entry->game_name, name, sizeof name);
    std::memcpy(entry->map_name, map, sizeof map);
    return true;
}

bool read_player_information_packet(const void *packet, int16 *player_id, player_entry *entry)
{
    if (packet_type(packet) != _player_information_packet || packet_length(packet) != player_information_size)
        return false;
    const uint8 *p = bytes_of(packet) + packet_header_size;
    // The size the sender wrote must be this program's own, or the bytes would be read with the
    // wrong layout.
    if (read_big_endian<uint16>(p + 4) != sizeof(player_entry))
        return false;
    *player_id = read_big_endian<int16>(p);
    std::memcpy(entry, p + 6, sizeof *entry);
    // The swap has to come before check_player_entry, which is given the values in native order.
    byte_swap_player_entry(entry);
    check_player_entry(entry);
    return true;
}

// ---- Senders ----

bool send_chat(const char *text, const chat_sender *sender, uint8 destination, uint16 flags, uint16 recipient_kind,
               int16 recipient)
{
    uint8 packet[maximum_packet_size];
    build_chat_packet(packet, destination, text, sender, flags, recipient_kind, recipient);
    return send_game_packet(packet);
}

bool send_command_packet(const void *command, uint8 destination)
{
    uint8 packet[maximum_packet_size];
    // The order matters: if the command could not be put in the packet, nothing is sent.
    return build_command_packet(packet, destination, command) && send_game_packet(packet);
}

bool send_configuration(uint8 destination, uint16 flags, int16 kind, uint32 value)
{
    uint8 packet[maximum_packet_size];
    build_configuration_packet(packet, destination, flags, kind, value);
    return send_game_packet(packet);
}

bool send_player_data(int16 player_id, const void *data, int32 length, bool answer)
{
    uint8 packet[maximum_packet_size];
    // An answer goes to destination 0 with flag 1, the rest to everybody with flag 0.
    // check_game_packet_from_player looks for that 1 in what a player sends.
    build_player_data_packet(packet, answer ? 0 : everybody_destination, player_id, answer ? 1 : 0, data, length);
    return send_game_packet(packet);
}

bool send_sync()
{
    uint8 packet[maximum_packet_size];
    build_sync_packet(packet, everybody_destination);
    return send_game_packet(packet);
}

bool send_server_command(uint16 verb)
{
    uint8 packet[maximum_packet_size];
    build_server_command_packet(packet, host_destination, verb);
    return send_game_packet(packet);
}

bool send_out_of_step(uint8 destination, int16 player_id, int32 tick, const char *name)
{
    uint8 packet[maximum_packet_size];
    build_out_of_step_packet(packet, destination, player_id, tick, name);
    return send_game_packet(packet);
}

bool send_player_silence(int16 player_id, bool silent)
{
    uint8 packet[maximum_packet_size];
    build_player_silence_packet(packet, everybody_destination, player_id, silent);
    return send_game_packet(packet);
}

// Changes the entry, which is why it isn't const: each call puts a new random seed in its
// parameters.
bool send_game_information(game_entry_data *entry)
{
    new_game_parameters parameters;
    get_game_entry_parameters(entry, &parameters);
    parameters.random_seed = machine_tick_count();
    // The seed is stored back before the packet is built, so the sender's entry and the packet
    // hold the same one.
    set_game_entry_parameters(entry, &parameters);
    uint8 packet[maximum_packet_size];
    build_game_information_packet(packet, everybody_destination, entry);
    const bool sent = send_game_packet(packet);
    // Done whether or not the packet went out. The result is kept first, so the caller still
    // learns of the send.
    refresh_service_listing();
    return sent;
}

bool send_player_information(uint8 destination, int16 player_id, const player_entry *entry)
{
    uint8 packet[maximum_packet_size];
    build_player_information_packet(packet, destination, player_id, entry);
    return send_game_packet(packet);
}

// ---- The dispatcher ----

void process_game_packet(net_connection *connection, void *packet)
{
    const uint16 type = packet_type(packet);
    // Tested before the range check, so that status packets are not counted as undefined.
    if (type & transport_packet_flag) {
        handle_network_status_packet(connection, packet);
        return;
    }
    if (type >= number_of_game_packet_types) {
        std::fprintf(stderr, "header->what is %d not in [0, %d], server_handled = %d\n", int(type),
                     int(number_of_game_packet_types), 0);
        // Past the tolerance the sender is left, not the program ended: a host that
        // sends such packets is disconnected from; a player that does is dropped.
        if (++undefined_packets > undefined_packets_tolerated) {
            // Starting over gives the next 52 undefined packets the same treatment, instead of
            // acting on each one that follows.
            undefined_packets = 0;
            const int16 source = packet_source(packet);
            if (connection->host) {
                // The host doesn't drop itself when the source is its own player id.
                if (source != connection->own_player_id)
                    drop_player(connection, source);
            } else if (connection->client_record) {
                // An atomic OR sets this one bit and leaves the record's other flags alone. The
                // connection is only marked here, not closed.
                connection->client_record->flags.fetch_or(_record_broken);
            }
        }
        return;
    }
    // On the host, packets addressed to the host leave here and don't reach the handlers below. A
    // machine that isn't hosting lets the same destination through to the switch.
    if (connection->host && packet_destination(packet) == host_destination) {
        host_intercept_packet(packet);
        return;
    }
    switch (type) {
    case _chat_packet:
        handle_chat_packet(packet);
        break;
    case _command_packet:
        handle_command_packet(packet);
        break;
    case _configuration_packet:
        handle_configuration_packet(packet);
        break;
    case _player_data_packet:
        handle_player_data_packet(packet);
        break;
    case _sync_packet:
        handle_sync_packet(packet);
        break;
    case _game_information_packet:
        handle_game_information_packet(packet);
        break;
    case _player_information_packet:
        handle_player_information_packet(packet);
        break;
    case _out_of_step_packet:
        handle_out_of_step_packet(packet);
        break;
    case _player_silence_packet:
        handle_player_silence_packet(packet);
        break;
    // Known types without a case are dropped quietly and don't count as undefined. A server
    // command that was not intercepted above ends here.
    default:
        break;
    }
}

int32 get_undefined_packet_count() { return undefined_packets; }
void reset_undefined_packet_count() { undefined_packets = 0; }

// ---- What a remote player may send ----

bool check_game_packet_from_player(net_connection *connection, int16 player_id, void *packet)
{
    const uint8 destination = packet_destination(packet);
    switch (packet_type(packet)) {
    case _chat_packet: {
        chat_packet_fields fields;
        // A player's chat must be marked as a request to the host, yet be addressed to someone
        // other than the host destination.
        if (!read_chat_packet(packet, &fields) || !(fields.flags & request_to_host_flag) ||
            destination == host_destination)
            return false;
        // The sender is who the host knows it as, whatever the packet said.
        uint8 *block = static_cast<uint8 *>(packet) + packet_header_size;
        // The whole sender block is cleared first, so the name and color the packet came with are
        // gone even when neither lookup finds the player. The chat then passes with an empty name.
        std::memset(block, 0, sizeof(chat_sender));
        const int16 index = find_net_player(player_id);
        const int16 host_index = find_host_player(connection, player_id);
        if (index != NONE) {
            const player_appearance_data &look = get_net_game_state()->players[index].appearance;
            // One byte less than the field is copied, so the last byte keeps its 0 from the
            // clearing and the name always ends.
            std::memcpy(block, look.name, sizeof look.name - 1);
            write_big_endian<uint16>(block + 32, look.color.red);
            write_big_endian<uint16>(block + 34, look.color.green);
            write_big_endian<uint16>(block + 36, look.color.blue);
        } else if (host_index != NONE) {
            // With no entry among the game's players, the name comes from the host's own list.
            // There is no color to take from it here, so the color stays 0.
            std::memcpy(block, connection->host->players[host_index].name, net_name_size - 1);
        }
        return true;
    }
    case _command_packet:
        // The destination is tested first, so the command itself is checked only when it is meant
        // for the host.
        return destination == host_destination && check_command_from_player(connection, player_id, packet);
    case _configuration_packet: {
        uint16 flags = 0;
        int16 kind = 0;
        uint32 value = 0;
        // Of the configuration kinds, a player may send just the team request, and it must carry
        // the request flag.
        return destination != host_destination && read_configuration_packet(packet, &flags, &kind, &value) &&
               (flags & request_to_host_flag) && kind == team_request_kind;
    }
    case _player_data_packet: {
        int16 about = 0;
        uint16 flags = 0;
        const uint8 *data = nullptr;
        int32 length = 0;
        // Bit 0 marks an answer, as send_player_data sets it, so a player can only answer and only
        // about its own id.
        return destination != host_destination && read_player_data_packet(packet, &about, &flags, &data, &length) &&
               (flags & 1) && about == player_id;
    }
    case _out_of_step_packet: {
        // A player tells the host of itself only.
        int16 about = 0;
        int32 tick = 0;
        char name[out_of_step_name_size];
        // The packet must be addressed to the host's own player id, cut to a byte because that is
        // how a destination is held.
        return destination == uint8(connection->own_player_id) &&
               read_out_of_step_packet(packet, &about, &tick, name) && about == player_id;
    }
    // Types not named above are refused, among them sync, game information, player information,
    // player silence and server commands. A new packet type stays refused until it gets a case
    // here.
    default:
        return false;
    }
}

} // namespace vask
