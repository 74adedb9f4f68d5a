// The network game's own packets over the transport (chat, commands, configuration,
// player data, synchronisation, server commands, game information, player
// information): their wire formats, builders, senders and readers, the dispatcher the
// transport hands every game and status packet to, and the game entry, the 712-byte
// listing of one hosted game shared with the set-up, the game lists and the
// "networking" preference record.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "shell/new_game_parameters.h"
#include "interface/game_list_controls.h"
#include "networking/transport.h"

namespace vask {

enum game_packet_type : uint16 {
    _chat_packet = 0,
    _command_packet = 1,
    _configuration_packet = 2,
    _player_data_packet = 3,
    _sync_packet = 4,
    _server_command_packet = 5,
    _game_information_packet = 6,
    _player_information_packet = 7,
    // A machine out of step with the host's game: from a player to the host (naming
    // itself), and from the host to everybody (naming the player who leaves).
    _out_of_step_packet = 8,
    // From the host to everybody: a player has not been heard for some seconds, or is
    // heard again (version 5).
    _player_silence_packet = 9,
    number_of_game_packet_types
};

enum server_command_verb : uint16 {
    _start_command_clock = 0,
    _stop_command_clock = 1,
};

// The game entry (interface/game_list_controls.h keeps it as its stored bytes for the
// game lists) in this machine's order; the parameter header is the first 556 bytes of
// a new_game_parameters record, in this machine's order too.
struct game_entry_data {
    char game_name[32];          // 0: at most 31 characters
    char map_name[64];           // 32: the map tag's entry-point name
    char password[32];           // 96: empty = none; never sent
    uint8 parameters[new_game_parameters_header_size]; // 128
    uint32 host_address;         // 684: IPv4 as a number; 0 when this machine hosts
    int32 round_trip_time;       // 688: milliseconds; 0x7FFFFFFF = not measured
    uint16 port;                 // 692
    uint16 flags;                // 694: game_entry_flags
    int32 service_game_id;       // 696
    uint32 data_checksum;        // 700
    uint32 service_word;         // 704
    uint8 player_count;          // 708
    uint8 zero;                  // 709
    int16 seconds_to_start;      // 710: -1 none
};
static_assert(sizeof(game_entry_data) == game_entry_bytes);
extern const byte_swap_code game_entry_definition[];
// The stored, big-endian entry and back.
void store_game_entry(const game_entry_data *entry, game_entry *stored);
void load_game_entry(const game_entry *stored, game_entry_data *entry);

constexpr int32 round_trip_not_measured = 0x7FFFFFFF;
// The network game's version, the game's own: raised with every change to what peers
// send one another or to how their worlds play a game (version 4: the end-of-game
// command; 5: units keep to the field, and the players' word that they are there and
// the host's word of a player not answering), so that machines of two versions part at
// the join instead of mid-game. A game names the version of the build that announced it
// in its option bits 18 and 19 (the version less 2), and a joining machine sends its
// own after its player entry (join_player_data_size).
constexpr int16 local_game_version = current_game_version;
constexpr uint32 game_version_options = 0xC0000;
// The options with their version bits naming this build's version.
uint32 options_of_local_game_version(uint32 options);

// Clears the entry, copies the name, password and parameter header, sets the flags
// (bit 1 exactly when there is a password) and the map name from the map tag.
void init_game_entry(game_entry_data *entry, const char *game_name, const char *password,
                     const new_game_parameters *parameters, uint16 port, uint16 flags, int16 player_count);
// The entry's parameter header into a whole record (the players untouched), and back.
void get_game_entry_parameters(const game_entry_data *entry, new_game_parameters *parameters);
void set_game_entry_parameters(game_entry_data *entry, const new_game_parameters *parameters);
// (option flags bits 18 and 19) + 2 of the announcing build.
int16 get_game_entry_version(const game_entry_data *entry);
int16 get_local_game_version();

// Chat (type 0): the sender block, then flags, recipient kind and recipient.
struct chat_sender {
    char name[32];
    uint16 color[3];
    uint16 unused;
};
static_assert(sizeof(chat_sender) == 40);

enum chat_recipient_kind : uint16 {
    _chat_to_team = 0,
    _chat_to_player = 1,
    _chat_to_everybody = 2,
};

constexpr int32 chat_text_offset = 56;
constexpr uint16 request_to_host_flag = 1;
constexpr int32 maximum_player_data_packet_data = 512;
constexpr int16 team_request_kind = 11;
constexpr int16 start_game_kind = 100;
constexpr int32 game_information_name_offset = 580;

// Builders: each starts with {type, length 8, destination, source 0}.
void build_game_packet_header(void *packet, uint16 type, uint8 destination);
void build_chat_packet(void *packet, uint8 destination, const char *text, const chat_sender *sender, uint16 flags,
                       uint16 recipient_kind, int16 recipient);
// False when the command does not fit a packet.
bool build_command_packet(void *packet, uint8 destination, const void *command);
void build_configuration_packet(void *packet, uint8 destination, uint16 flags, int16 kind, uint32 value);
void build_player_data_packet(void *packet, uint8 destination, int16 player_id, uint16 flags, const void *data,
                              int32 length);
void build_sync_packet(void *packet, uint8 destination);
void build_server_command_packet(void *packet, uint8 destination, uint16 verb);
void build_game_information_packet(void *packet, uint8 destination, const game_entry_data *entry);
void build_player_information_packet(void *packet, uint8 destination, int16 player_id, const player_entry *entry);

// Readers: false when the packet is not whole (a string running past its end or its
// field, a length that does not match its kind). A game packet from the host that
// fails its reader disconnects this machine.
struct chat_packet_fields {
    chat_sender sender;
    uint16 flags;
    uint16 recipient_kind;
    int16 recipient;
    char text[maximum_packet_size - chat_text_offset];
};
bool read_chat_packet(const void *packet, chat_packet_fields *fields);
// The command inside a command packet, when its size is whole and it is a command.
const void *read_command_packet(const void *packet);
bool read_configuration_packet(const void *packet, uint16 *flags, int16 *kind, uint32 *value);
bool read_player_data_packet(const void *packet, int16 *player_id, uint16 *flags, const uint8 **data, int32 *length);
bool read_server_command_packet(const void *packet, uint16 *verb);
// The player's id, the tick it parted at, and its name as the host lists it (a
// player's own report carries its own name; the host's word names it for everybody,
// who may have removed the player from their lists by the time the word arrives).
constexpr int32 out_of_step_name_size = 32;
void build_out_of_step_packet(void *packet, uint8 destination, int16 player_id, int32 tick, const char *name);
bool read_out_of_step_packet(const void *packet, int16 *player_id, int32 *tick, char *name);
// The player's id and whether it is silent (1) or heard again (0).
void build_player_silence_packet(void *packet, uint8 destination, int16 player_id, bool silent);
bool read_player_silence_packet(const void *packet, int16 *player_id, bool *silent);
// Rebuilds the entry: keeps its password (at most 31 characters), clears the rest,
// takes the parameters, flags, the two service values, the player count, the game
// name and the map name.
bool read_game_information_packet(const void *packet, game_entry_data *entry);
bool read_player_information_packet(const void *packet, int16 *player_id, player_entry *entry);

// Senders over the network game's connection.
bool send_chat(const char *text, const chat_sender *sender, uint8 destination, uint16 flags, uint16 recipient_kind,
               int16 recipient);
bool send_command_packet(const void *command, uint8 destination);
bool send_configuration(uint8 destination, uint16 flags, int16 kind, uint32 value);
// answer: to player 0 with flags bit 0; else to everybody.
bool send_player_data(int16 player_id, const void *data, int32 length, bool answer);
bool send_sync();
bool send_server_command(uint16 verb);
bool send_out_of_step(uint8 destination, int16 player_id, int32 tick, const char *name);
bool send_player_silence(int16 player_id, bool silent);
// Stamps the entry's random seed with the millisecond clock and announces the entry.
bool send_game_information(game_entry_data *entry);
bool send_player_information(uint8 destination, int16 player_id, const player_entry *entry);

// The connection's packet handler: every game packet and status packet.
void process_game_packet(net_connection *connection, void *packet);
// Packets of an undefined type seen so far (a host sending more than 51 is left).
int32 get_undefined_packet_count();
void reset_undefined_packet_count();

// The host's check of a game packet from a remote, joined player: the kinds such a
// player may send, each whole and addressed to the host; a chat's sender block is
// filled in here from the player's entry. False drops the player.
bool check_game_packet_from_player(net_connection *connection, int16 player_id, void *packet);

} // namespace vask
