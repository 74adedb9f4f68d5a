// The matchmaking service's wire protocol: the 8-byte packet header, the message
// types, the builders of every message the client sends, the readers of the records
// servers send (player data blocks, game descriptions, chat records, list entries,
// player information) and the mapping of each incoming type to an event. Every field
// is written and read big-endian where it lies, so no record is converted as a whole.
// The connection (service_connection) sends and dispatches through it; the stand-in
// server and the fuzz targets read the same layouts.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "interface/game_list_controls.h"
#include "shell/new_game_parameters.h"

namespace vask {

struct game_entry_data;

constexpr uint16 service_packet_magic = 0xDEAD;
constexpr int32 service_packet_header_size = 8;
constexpr int32 service_packet_buffer_size = 16384;
constexpr uint16 service_port = 6330;
constexpr uint16 service_game_port = 3453;

// The packet header, as it lies on the wire.
struct matchmaking_packet_header {
    uint16 magic;
    uint16 type;
    uint32 length;   // header included
};
static_assert(sizeof(matchmaking_packet_header) == service_packet_header_size);
extern const byte_swap_code matchmaking_packet_header_definition[];

enum service_message_type : uint16 {
    // Servers.
    _room_list_message = 0,
    _player_list_message = 1,
    _game_list_message = 2,
    _status_message = 3,
    _ignored_record_message = 5,
    _authentication_challenge_message = 6,
    _login_accepted_message = 7,
    _own_player_data_message = 8,
    _room_joined_message = 9,
    _server_text_message = 10,
    _version_query_message = 12,
    _online_game_list_message = 13,
    _player_search_results_message = 14,
    _buddy_list_message = 15,
    _ordered_player_list_message = 16,
    _player_info_message = 17,
    _update_available_message = 18,
    _buddy_table_message = 19,
    _player_order_table_message = 20,
    _removed_from_room_message = 21,
    // Clients.
    _login_message = 100,
    _room_login_message = 101,
    _player_data_message = 103,
    _game_listing_message = 104,
    _remove_game_listing_message = 105,
    _game_state_message = 107,
    _authentication_response_message = 109,
    _back_in_room_message = 110,
    _game_players_message = 111,
    _game_results_message = 112,
    _game_started_message = 113,
    _game_status_message = 114,
    _client_version_message = 115,
    _game_search_message = 116,
    _player_search_message = 117,
    _buddy_list_request_message = 118,
    _ordered_player_list_request_message = 119,
    _buddy_change_message = 120,
    _player_info_request_message = 121,
    _info_texts_message = 122,
    // Both ways.
    _chat_message = 200,
    _private_chat_message = 201,
    _keep_alive_message = 202,
};

// The events the connection raises to its callback.
enum service_event : int16 {
    _service_logged_in = 0,
    _service_wrong_version = 1,
    _service_games_not_allowed = 2,
    _service_bad_user = 3,
    _service_already_logged_in = 4,
    _service_room_full = 5,
    _service_account_locked = 6,
    _service_shut_down = 7,
    _service_ignored_record = 11,
    _service_room_connection_lost = 13,
    _service_room_chat = 14,
    _service_private_chat = 15,
    _service_player_list = 16,
    _service_room_list = 17,
    _service_game_list = 18,
    _service_own_player_data = 19,
    _service_room_joined = 20,
    _service_unknown_message = 21,
    _service_server_text = 22,
    _service_version_query = 24,
    _service_online_game_list = 25,
    _service_player_search_results = 26,
    _service_buddy_list = 27,
    _service_ordered_player_list = 28,
    _service_player_info = 29,
    _service_update_available = 30,
    _service_buddy_table = 31,
    _service_player_order_table = 32,
    _service_removed_from_room = 33,
};

enum service_status_code : uint32 {
    _status_logged_in = 8,
    _status_user_already_logged_in = 6,
    _status_account_already_logged_in = 12,
    _status_room_full = 13,
    _status_account_locked = 14,
    _status_product_shut_down = 15,
};
constexpr int32 service_status_code_count = 16;
// The server's text of each status code, and the event it raises.
extern const char *const service_error_table[service_status_code_count];
int16 service_status_event(uint32 code);

// ---- Framing: every builder works in a buffer of service_packet_buffer_size bytes.

void begin_service_packet(uint8 *buffer, uint16 type);
// False, and nothing appended, when the bytes would not fit the buffer.
bool append_service_packet(uint8 *buffer, const void *data, int32 count);
uint16 service_packet_type(const uint8 *packet);
uint32 service_packet_length(const uint8 *packet);
// Does nothing: every field is written and read big-endian in place.
void swap_service_packet(uint8 *buffer);

// Whether a header may start a packet this client reads: the magic, and a total
// length of 8 to 16384 bytes. Anything else means the stream is damaged.
bool service_header_acceptable(const uint8 *header);

// ---- Records carried in messages.

enum player_block_state : uint16 {
    _player_in_room = 0,
    _player_in_game = 1,
};

constexpr int32 player_data_block_fixed_size = 38;
constexpr int32 maximum_player_data_block_size = 128;

// Answers the block's length (at most 128 bytes, names cut to 31 characters).
int32 build_player_data_block(const player_appearance_data *appearance, uint16 state, uint8 *block);
// True when the names end inside their fields and the computed length is the given
// one; the frames are read back sign-extended.
bool parse_player_data_block(const uint8 *block, int32 length, player_appearance_data *appearance, uint16 *state);

constexpr int32 game_description_fixed_size = 568;
constexpr int32 maximum_game_description_size = game_description_fixed_size + 32 + 64;
constexpr int32 game_description_room_offset = 40;

// Builds the description of a hosted game: its parameters with the room slot in place
// of the word at 40, the data checksum given, the entry's service word, flags (bit 1
// for a password) and player count, then its two names. Answers the length.
int32 build_game_description(const game_entry_data *entry, int16 room_slot, uint32 data_checksum, uint8 *description);

// The game entry header of a game list entry.
struct game_list_entry_header {
    uint32 service_game_id;
    uint32 host_address;
    uint16 host_port;
    uint8 action;
    uint16 countdown;
    uint16 description_length;
};
constexpr int32 game_list_entry_header_size = 32;
void read_game_list_entry_header(const uint8 *bytes, game_list_entry_header *header);

// A description parsed into a zeroed, stored (big-endian) 712-byte entry, with the
// header's fields; a protected game gets a placeholder password. The checksum of a
// game of an older minor version is brought to this build's. False when a name does
// not end inside the description and its field.
bool parse_game_description(const uint8 *description, int32 length, const game_list_entry_header *header,
                            game_entry *stored);
// The room slot a description names (its parameter word at 40).
int16 game_description_room(const uint8 *description);
// The data checksum a game of an older version would have in this build.
uint32 local_data_checksum_for_version(uint32 checksum, int16 game_version);

// The chat record of messages 200 and 201.
constexpr int32 chat_record_fixed_size = 24;
constexpr int32 maximum_chat_text = 256;
constexpr int32 maximum_chat_record_size = chat_record_fixed_size + 32 + maximum_chat_text;
enum : uint16 { _chat_record_addressed = 0x1 };

struct chat_record_fields {
    player_color color;
    uint16 flags;
    uint32 sender_id;
    int32 addressed_id;
    char sender_name[32];
    char text[maximum_chat_text];
};
// Answers the record's length (names and texts cut to their fields).
int32 build_chat_record(const chat_record_fields *fields, uint8 *record);
// False for a record type other than 0, a record length other than the data's, or a
// string that does not end inside the record and its field.
bool parse_chat_record(const uint8 *record, int32 length, chat_record_fields *fields);

// The 24-byte header of the player lists' entries.
struct list_entry_header {
    uint16 action;        // 0 add, 1 remove, 2 change
    uint16 flags;         // bit 0 maker mark, bit 2 top rank
    uint32 player_id;
    uint32 value;
    uint16 rank_frame;
    uint16 block_length;
    uint16 entry_word;
};
constexpr int32 list_entry_header_size = 24;
enum : uint16 {
    _list_entry_add = 0,
    _list_entry_remove = 1,
    _list_entry_change = 2,
};
enum : uint16 {
    _list_entry_maker_mark = 0x1,
    _list_entry_top_rank = 0x4,
};
constexpr int16 top_rank_frame = 800;
void read_list_entry_header(const uint8 *bytes, list_entry_header *header);

// Walks the entries of a list message: each next call answers the next entry whose
// header and data lie inside the packet, and stops at the first that does not.
enum service_list_kind : int16 {
    _player_entries = 0,        // messages 1
    _tagged_player_entries = 1, // 14, 15, 16: a leading u32, then as 1
    _game_entries = 2,          // 2, 13
};
struct service_list_walker {
    const uint8 *packet;
    int32 length;
    int32 offset;
    int16 kind;
    int16 index;
};
struct service_list_entry {
    int16 index;
    uint32 leading_word;          // tagged entries
    list_entry_header player;     // player entries
    game_list_entry_header game;  // game entries
    const uint8 *data;            // the block or description
    int32 data_length;
};
void begin_service_list(service_list_walker *walker, const uint8 *packet, int16 kind);
bool next_service_list_entry(service_list_walker *walker, service_list_entry *entry);

// Room list entries (message 0).
struct room_list_entry {
    uint16 slot;
    uint16 player_count;
    uint32 address;
    uint16 port;
    uint16 game_count;
    uint16 flags;
};
constexpr int32 room_list_entry_size = 24;
constexpr int16 room_slot_count = 128;
int32 count_room_list_entries(const uint8 *packet);
void read_room_list_entry(const uint8 *packet, int32 index, room_list_entry *entry);

// Buddy and player order tables (messages 19 and 20).
constexpr int16 buddy_table_size = 8;
struct buddy_table_entry {
    int32 player_id;   // -1 ends the table
    uint8 state;
};
// From the message's body: false when it is too short for its eight entries.
bool read_buddy_table(const uint8 *body, int32 length, buddy_table_entry *entries);
constexpr int16 maximum_player_order_entries = 50;
struct player_order_entry {
    int32 player_id;
    int32 flag;
};
// False (nothing read) for a count over 50 or one that runs past the packet.
bool read_player_order_table(const uint8 *packet, int16 *count, player_order_entry *entries);

// Message 18.
struct update_record {
    uint32 total_size;
    uint32 address;
    uint16 port;
};
bool read_update_available(const uint8 *packet, update_record *update);

// Message 9.
bool read_room_joined(const uint8 *packet, uint32 *room_player_id, uint16 *player_limit);

// Message 17, the player information, and the record the client keeps of it.
constexpr int32 player_info_fixed_size = 4364;
constexpr int32 statistics_entry_size = 48;
constexpr int32 reference_entry_size = 72;
constexpr int16 player_info_game_slots = 16;
struct player_info_record {
    uint8 fixed[player_info_fixed_size - service_packet_header_size];   // packet offsets 8 to 4363
    char first_text[16];
    char player_name[32];
    char ranked_text[32];
    char info_texts[432];   // four strings back to back, terminators included
};
enum player_info_offset : int32 {
    _player_info_ranked = 16,
    _player_info_icon = 18,
    _player_info_primary_color = 20,
    _player_info_secondary_color = 28,
    _player_info_unranked_all = 84,
    _player_info_unranked_slots = 132,
    _player_info_ranked_all = 948,
    _player_info_ranked_slots = 996,
    _player_info_reference = 1764,
};
// False when the packet is shorter than its fixed part or a string does not end
// inside the packet and its field (16, 32, 32, and 432 for the four together).
bool read_player_info(const uint8 *packet, player_info_record *record);
// A field of the record by its packet offset.
const uint8 *player_info_field(const player_info_record *record, int32 packet_offset);
// The n-th (0..3) of the record's four info texts.
const char *player_info_text(const player_info_record *record, int16 n);

// ---- The game search query (message 116, kept by the rooms and the preferences).
struct game_search_query {
    int16 query_word;
    int16 game_type;
    int16 option_word;
    int16 filters[4];
    int16 reserved;
    char game_name[32];
    char map_name[64];
};
// An empty query: no game name, no map name and game type -1.
bool game_search_query_empty(const game_search_query *query);

// ---- Builders of the client's messages: each begins the packet in the buffer and
// answers its total length.

constexpr int32 login_record_size = 276;
int32 build_login_message(uint8 *buffer, const uint8 *login_record);
int32 build_room_login_message(uint8 *buffer, const uint8 *room_ticket, const char *user_name);
int32 build_player_data_message(uint8 *buffer, const uint8 *block, int32 length);
int32 build_game_listing_message(uint8 *buffer, uint16 port, uint16 flag, const uint8 *description, int32 length);
int32 build_remove_game_listing_message(uint8 *buffer);
int32 build_game_state_message(uint8 *buffer, uint16 in_game);
int32 build_authentication_response_message(uint8 *buffer, const uint8 *response);
int32 build_back_in_room_message(uint8 *buffer);
int32 build_game_players_message(uint8 *buffer, uint32 game_id, const uint32 *player_ids, int16 count);
int32 build_game_results_message(uint8 *buffer, uint32 game_id, const void *stored_results);
int32 build_game_started_message(uint8 *buffer);
int32 build_game_status_message(uint8 *buffer, uint32 status);
int32 build_client_version_message(uint8 *buffer, uint32 patch_level);
int32 build_game_search_message(uint8 *buffer, const game_search_query *query);
int32 build_player_search_message(uint8 *buffer, const char *name);
int32 build_buddy_list_request_message(uint8 *buffer);
int32 build_ordered_player_list_request_message(uint8 *buffer);
int32 build_buddy_change_message(uint8 *buffer, uint32 player_id, bool add);
int32 build_player_info_request_message(uint8 *buffer, uint32 player_id);
constexpr int32 info_texts_size = 432;
int32 build_info_texts_message(uint8 *buffer, const char *const texts[4]);
int32 build_chat_message(uint8 *buffer, const uint8 *record, int32 length);
int32 build_private_chat_message(uint8 *buffer, uint32 player_id, const uint8 *record, int32 length);
int32 build_keep_alive_message(uint8 *buffer);

// ---- Incoming packets: the event each raises, with its data and length.
struct service_packet_event {
    int16 event;          // NONE: nothing is raised
    const void *data;
    int32 length;
};
void classify_service_packet(const uint8 *packet, service_packet_event *out);

} // namespace vask
