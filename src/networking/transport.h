// The transport of a network game: the 8-byte packet header, the connection with its
// queues, the host's player list and slots, routing to the host, a player or
// everybody, the pump (net_idle), the transport packets (joining, player entries,
// leaving, shared game data) and the status packets it hands the game. Joining,
// hosting and leaving are in connections.cpp. The network game (network_game.cpp)
// owns the one connection and pumps it every frame and in every waiting loop.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "networking/circular_queue.h"

#include <atomic>
#include <cstdint>

namespace vask {

struct endpoint;
struct protocol_config;

// ---- The packet header: the first 8 bytes of every packet, big-endian ----

struct packet_header {
    uint16 type;          // 0..7 game packets; 0x8000 + n transport and status packets
    uint16 length;        // of the whole packet, header included: 8 to 4096
    uint8 destination;    // a player id, 254 the host, 255 everybody
    uint8 source;         // the sender's id; 254 for the host's transport and for status packets
    uint16 reserved;      // 0
};
static_assert(sizeof(packet_header) == 8);
extern const byte_swap_code packet_header_definition[];

constexpr int32 packet_header_size = 8;
constexpr int32 maximum_packet_size = 4096;
constexpr uint8 host_destination = 254;
constexpr uint8 everybody_destination = 255;
constexpr uint8 transport_source = 254;
constexpr uint16 transport_packet_flag = 0x8000;
constexpr int16 maximum_net_players = 16;
// Connections accepted that have not yet joined are held apart from the players'
// places, at most this many at once (every player of a game may connect at the same
// moment): a newcomer past them closes the one that has waited longest, so that idle
// connections never keep a player from an open place.
constexpr int16 maximum_waiting_connections = maximum_net_players;
// The host's list and slots: its players and the connections waiting to join.
constexpr int16 maximum_host_slots = maximum_net_players + maximum_waiting_connections;
constexpr int32 transport_queue_size = 16384;
constexpr int16 network_player_data_size = 124;
constexpr int32 maximum_player_data_size = 128;
constexpr int32 maximum_shared_game_data_size = 480;
constexpr int32 net_name_size = 32;
constexpr int32 join_text_size = 64;
constexpr uint16 default_host_port = 3453;

enum transport_packet_type : uint16 {
    _join_request_packet = 0x8000,       // client to host: name, password, player data
    _player_data_update_packet = 0x8001, // to host: i16 player id, player data
    _game_data_packet = 0x8002,          // client to host: up to 480 bytes
    _player_entry_packet = 0x8003,       // host to one player: i16 id, u16 flags (bit 0 acceptance), name, data
    _join_refused_packet = 0x8004,       // host to the joining player: reason text
    _player_left_packet = 0x8005,        // host to one player: i16 id
    _host_game_data_packet = 0x8006,     // host to one player: game data
    _game_ended_packet = 0x8007,         // host to a player: empty; nothing sends it
    _still_here_packet = 0x8008,         // a joined player to the host: empty, once a second
};

// Made here and handed to the game's packet handler (destination own id, source 254).
enum status_packet_type : uint16 {
    _player_joined_status = 0x8000,     // name (32 bytes), i16 id, player data
    _player_left_status = 0x8001,       // i16 id
    _disconnected_status = 0x8002,      // empty
    _player_changed_status = 0x8003,    // i16 id, i16 data length, player data
    _game_data_status = 0x8004,         // i16 length, game data
};

// The header's fields read from and written to packet bytes.
uint16 packet_type(const void *packet);
int32 packet_length(const void *packet);
uint8 packet_destination(const void *packet);
uint8 packet_source(const void *packet);
void set_packet_source(void *packet, uint8 source);
void set_packet_destination(void *packet, uint8 destination);

// Builds a packet in a buffer of maximum_packet_size bytes: the header {type, length 8,
// destination, source 0}, then appended fields, each growing the length. An append
// that would pass 4096 bytes answers false and leaves the packet as it was.
void start_packet(void *packet, uint16 type, uint8 destination);
bool append_packet_data(void *packet, const void *data, int32 size);
bool append_packet_u16(void *packet, uint16 value);
bool append_packet_u32(void *packet, uint32 value);
// The characters and their NUL.
bool append_packet_string(void *packet, const char *text);

// Reads a packet's fields in order, bounded by its length: a read past the end
// answers false and fails the reader, and every later read fails too.
struct packet_reader {
    const uint8 *packet;
    int32 length;
    int32 offset;
    bool failed;
};
void begin_reading_packet(packet_reader *reader, const void *packet, int32 offset = packet_header_size);
bool read_packet_u16(packet_reader *reader, uint16 *value);
bool read_packet_i16(packet_reader *reader, int16 *value);
bool read_packet_u32(packet_reader *reader, uint32 *value);
bool read_packet_bytes(packet_reader *reader, int32 size, const uint8 **bytes);
// A NUL-terminated string that ends inside the packet and has at most maximum_length
// characters; copied with its NUL into text (maximum_length + 1 bytes).
bool read_packet_string(packet_reader *reader, int32 maximum_length, char *text);
int32 packet_bytes_left(const packet_reader *reader);

// ---- The connection ----

struct net_connection;

using packet_handler = void (*)(net_connection *connection, void *packet);
// The progress dialog's messages (0 open ... 7 draw): the answer of message 4 is
// nonzero after a cancel.
using progress_procedure = int32 (*)(int16 message, const char *text, int32 value);
using message_procedure = const char *(*)(int16 index);
// Host side: true to accept a joining player's data; a refusal writes its text
// (join_text_size bytes).
using join_check_procedure = bool (*)(const void *data, int32 length, char *text);
// Host side: whether a game packet from a remote, joined player keeps to what such a
// player may send (it may be rewritten: the host fills in what the sender must not
// choose). A false answer drops the player.
using game_packet_check_procedure = bool (*)(net_connection *connection, int16 player_id, void *packet);
// Host: a remote player's data (its join request's, or its own update's) as the host
// takes it: the procedure rewrites in place what the player does not own. joining: the
// data of its join request.
using player_data_rules_procedure = void (*)(net_connection *connection, int16 player_id, void *data, bool joining);
// Client side: true when a packet from the host may not be taken yet (the game has no
// room for it); it stays first in the incoming queue, and the stream behind it waits
// in the socket, until a later pump.
using packet_wait_procedure = bool (*)(net_connection *connection, const void *packet);

enum connection_kind : uint32 {
    _connection_over_endpoints = 0,
    _connection_arranged_by_service = 1,   // 'ten ': no endpoint is opened, the pump does no endpoint work
};

enum connection_state : int16 {
    _connection_none = 0,
    _connection_created = 1,
    _connection_joined_or_hosting = 2,
    _connection_being_disposed = 4,
};

enum join_state : int16 {
    _joined_or_idle = 0,
    _waiting_for_acceptance = 2,
    _join_refused = 4,
};

// The endpoint records: one per client or accepted endpoint, the endpoint's context.
// The select thread's notifiers only raise flags on their own record and write into
// the incoming queue it is bound to; the main thread's pump acts on the flags.
enum endpoint_record_flags : uint16 {
    _record_in_use = 0x01,
    _record_closing = 0x02,
    _record_closed = 0x04,
    _record_accepted = 0x08,   // host: the connection was accepted; the pump lists its player
    _record_listed = 0x10,     // host: its player is on the list
    _record_broken = 0x20,     // the connection died or overflowed its queue: the pump closes it
    _record_refused = 0x40,    // host: its join was refused; it no longer counts against the limit
    _record_joined = 0x80,     // host: its player joined (it takes a place, no longer a waiting one)
};

struct endpoint_record {
    std::atomic<uint16> flags;
    net_connection *connection;
    // Host: the slot claimed for the connection when it was accepted; NONE on a client.
    std::atomic<int16> slot;
    std::atomic<endpoint *> ep;
    std::atomic<uint32> accepted_order;   // host: which connection this was, counting up
};

constexpr int16 maximum_endpoint_records = maximum_host_slots;

struct net_player_list_entry {
    char name[net_name_size];
    int16 player_id;
    uint16 reserved0;
    uint32 reserved1;
    uint16 reserved2;
};

enum player_slot_state : int16 {
    _slot_free = 0,
    _slot_claimed = 1,    // by the select thread, for an accepted connection not yet listed
    _slot_listed = 2,
};

enum player_slot_flags : uint16 {
    _slot_joined = 0x01,           // the player has completed its join
    _slot_join_requested = 0x02,   // its one join request was answered
    _slot_dropping = 0x04,         // being dropped: nothing more of it is routed
    _slot_close_when_sent = 0x08,  // refused: its endpoint closes once its refusal is sent
};

struct player_slot {
    std::atomic<int16> state;
    int16 player_id;               // NONE when free
    endpoint_record *record;       // null for the host's own player
    uint16 flags;
    uint32 listed_at;              // machine milliseconds, for the limit on joining
    uint32 last_heard;             // link milliseconds: when a packet of the player last came
    int32 budget;                  // command bytes the player may still send (see the lockstep)
    int64 budget_tick;
    uint8 data[maximum_player_data_size];
    circular_queue incoming;       // "s incoming %d"
    circular_queue outgoing;       // "s outgoing %d"
};

struct host_block {
    uint32 local_players;
    int32 next_player_id;
    std::atomic<bool> accepting;   // read by the select thread at every connect request
    endpoint *listener;            // null once closed
    std::atomic<bool> listener_closed;
    uint8 game_data[maximum_shared_game_data_size];
    int16 game_data_length;
    char password[join_text_size];
    int16 player_count;
    net_player_list_entry players[maximum_host_slots];
    player_slot slots[maximum_host_slots];
};

struct net_connection {
    uint32 kind;
    uint32 is_host;
    int16 state;
    packet_handler handle_packet;
    progress_procedure progress;
    message_procedure message;
    join_check_procedure join_check;
    game_packet_check_procedure check_game_packet;
    player_data_rules_procedure player_data_rules;   // takes the data as sent unless set
    packet_wait_procedure packet_waits;
    uint16 queue_size;
    int16 player_data_size;
    circular_queue client_incoming;
    circular_queue client_outgoing;
    circular_queue client_status;
    // From here on cleared by every join.
    int16 own_player_id;
    int16 join_state;
    char *error_text;              // join_text_size bytes: where join failures are written
    // The host took this machine out of its game (its Drop): it said so before closing.
    bool removed_by_host;
    endpoint_record *client_record;
    // Link milliseconds: when the host was last heard, and when this machine last told
    // the host that it is there.
    uint32 last_heard_from_host;
    uint32 last_still_here_sent;
    char player_name[join_text_size];
    char password[join_text_size];
    int16 player_list_count;
    net_player_list_entry player_list[maximum_net_players];
    host_block *host;
    // The endpoint records and how many may be in use at once (on a host: how many
    // joined players, the connections waiting to join counted apart).
    endpoint_record records[maximum_endpoint_records];
    std::atomic<int16> record_limit;
    std::atomic<uint32> accepted_count;
    std::atomic<bool> listener_broken;
    int16 pump_depth;
    uint32 last_pump;              // link milliseconds of the last pump; 0 before the first
};

// ---- Sending, the pump, lookups ----

// A game packet whose header is filled but for its source.
bool net_send(net_connection *connection, void *packet);
// host_flag: the source becomes 254, else the own player id. Nonzero on success.
bool net_send_packet(net_connection *connection, void *packet, bool host_flag);
// The pump: flush, the endpoints' idle calls, dispatch, the system events.
void net_idle(net_connection *connection);

int16 own_player_id(const net_connection *connection);
bool is_host_connection(const net_connection *connection);
bool connection_is_open(const net_connection *connection);
// Index in the host's player list, or NONE.
int16 find_host_player(const net_connection *connection, int16 player_id);
// Slot index by player id, or NONE.
int16 find_player_slot(const net_connection *connection, int16 player_id);
// A listed player on the host that has completed its join.
bool host_player_joined(const net_connection *connection, int16 player_id);

// Transport packet builders (buffer of maximum_packet_size bytes).
void build_join_request(void *packet, const char *name, const char *password, const void *data, int32 length);
void build_player_data_update(void *packet, int16 player_id, const void *data, int32 length);
void build_game_data_packet(void *packet, const void *data, int32 length);
void build_player_entry_packet(void *packet, uint8 destination, int16 player_id, uint16 flags, const char *name,
                               const void *data, int32 length);
void build_join_refused_packet(void *packet, uint8 destination, const char *reason);
void build_player_left_packet(void *packet, uint8 destination, int16 player_id);
void build_host_game_data_packet(void *packet, uint8 destination, const void *data, int32 length);
void build_game_ended_packet(void *packet, uint8 destination);

// Senders to the host.
bool send_join_request(net_connection *connection, const void *data, int32 length);
bool send_player_data_update(net_connection *connection, int16 player_id, const void *data);
bool send_game_data(net_connection *connection, const void *data, int32 length);

// Host senders (the host's transport as the source).
// flags bit 0: the entry is the receiver's acceptance.
bool send_player_entry(net_connection *connection, int16 to_index, int16 about_index, uint16 flags = 0);
void send_player_entry_to_all(net_connection *connection, int16 about_index);
bool send_player_left(net_connection *connection, int16 to_player_id, int16 player_id);
void send_player_left_to_all(net_connection *connection, int16 player_id);
bool send_host_game_data_to(net_connection *connection, int16 to_player_id);
void send_host_game_data_to_all(net_connection *connection);
bool send_join_refused(net_connection *connection, int16 to_player_id, const char *reason);

// The status writers: a status that does not fit disconnects this machine.
void queue_player_joined_status(net_connection *connection, const char *name, int16 player_id, const void *data,
                                int32 length);
void queue_player_left_status(net_connection *connection, int16 player_id);
void queue_disconnected_status(net_connection *connection);
void queue_player_changed_status(net_connection *connection, int16 player_id, const void *data, int32 length);
void queue_game_data_status(net_connection *connection, const void *data, int32 length);

// ---- Joining, hosting, leaving (connections.cpp) ----

net_connection *net_connection_new(uint32 kind, int32 incoming_size, int32 outgoing_size, packet_handler handler,
                                   int16 player_data_size, progress_procedure progress, message_procedure message,
                                   join_check_procedure join_check, game_packet_check_procedure check_game_packet);
void net_connection_dispose(net_connection *connection);
// error_text: join_text_size bytes. local: the host joining its own game.
bool net_join_game(net_connection *connection, protocol_config *config, const char *name, const char *password,
                   const void *data, int32 length, char *error_text, bool local);
bool net_host_game(net_connection *connection, protocol_config *config, const char *password, uint32 local_players,
                   char *error_text);
// A message from the data files (a transport message holding one "%d") written into
// error_text (join_text_size bytes) with the code in place of its first "%d"; the text
// is never used as a format. The join dialog words a failed host lookup with it too.
void write_text_with_code(char *error_text, const char *text, int32 code);
// "type=...\tIPaddr=...\t..." for the network type; address 0 and port 3453 to host.
// The game's connections are streams (mode 2); a datagram socket alone (mode 1) answers
// the local network's browsers for a hosted game.
protocol_config *create_tcpip_config(tag network_type, const char *game_name, uint32 address, uint16 port,
                                     uint32 socket_mode = 2);

void handle_join_request(net_connection *connection, int16 player_id, const void *packet);
// Host: the rules a remote player's data passes before it is stored and announced.
void set_player_data_rules(net_connection *connection, player_data_rules_procedure rules);
// Lists a player in the given slot (the first free one when NONE): a list entry with
// the name and id, the slot's id, record and cleared data.
bool add_host_player(net_connection *connection, const char *name, endpoint_record *record, int16 player_id,
                     int16 slot = NONE);
void remove_host_player(net_connection *connection, int16 player_id, bool notify);
// Stops routing the player, closes its endpoint and, outside the pump, pumps up to 5 s
// until it is gone; true when gone (or going, inside the pump).
bool drop_player(net_connection *connection, int16 player_id);
// Host: a remote player taken out of the game is told so (the player-left packet about
// itself) and dropped once that has gone out; nothing more of it is routed meanwhile. A
// player without an endpoint is dropped at once.
void remove_player_telling_it(net_connection *connection, int16 player_id);
bool shut_down_host(net_connection *connection);
void set_host_password(net_connection *connection, const char *password);
void set_max_connections(net_connection *connection, int16 player_limit);
// Whether the game takes players (the module-wide switch). A game closed to joining
// still answers a connection: the join request it brings is refused with 'inns'
// message 11, so that the player hears why.
void set_accepting_connections(bool accepting);
bool accepting_connections();
// Own id: closes the client endpoint; another: drops that player.
void disconnect_player(net_connection *connection, int16 player_id);
// Closes the client endpoint orderly and pumps up to 5 s until it has closed.
bool close_client_endpoint(net_connection *connection);

// A free endpoint record within the connection's limit, bound to the slot (NONE on a
// client), or none; a free player slot, claimed, or NONE. Either thread.
endpoint_record *claim_endpoint_record(net_connection *connection, int16 slot);
int16 claim_player_slot(host_block *host);
// Main thread, once no thread can write into it: the slot emptied and free again.
void release_player_slot(host_block *host, int16 slot);
// Main thread: closes a record's endpoint, once, whoever asks first.
void close_endpoint_record(endpoint_record *record, bool orderly);
// The next player id for an accepted connection: ids run up to 127 and come round
// again past those in use, so that one always fits a command's signed player byte
// and never reads as 254 (the host) or 255 (everybody) in a header.
int16 next_free_player_id(net_connection *connection);
constexpr int16 maximum_player_id = 127;
// A remote player that has not sent its join request this long after its connection
// was accepted is dropped. The profile key "joinwait" (milliseconds) sets it.
constexpr uint32 default_join_request_limit = 5000;
void set_join_request_limit(uint32 milliseconds);
uint32 join_request_limit();

// The endpoint notifiers (select thread).
void client_endpoint_notifier(endpoint *ep, void *context, int32 event, intptr_t value, endpoint *extra);
void server_endpoint_notifier(endpoint *ep, void *context, int32 event, intptr_t value, endpoint *extra);

// The milliseconds the transport's waits and limits count by (machine_tick_count).
uint32 transport_milliseconds();

// ---- Silences ----
// A joined player tells the host once a second that it is there; the host's time
// commands, in a game under way, tell its players as much. What was last heard is
// noted against the link's clock (the machine's, whatever a test's waits run by). A
// machine that did not pump for a while (stopped, or loading) heard nothing in that
// time through no fault of the others: everybody counts as heard as it pumps again.
constexpr uint32 still_here_interval = 1000;
constexpr uint32 pump_gap_forgiven = 1000;
uint32 link_milliseconds();
// Host: how long a listed remote player has not been heard (0 for its own player or
// one not listed). Client: how long its host has not been heard.
uint32 player_silence(const net_connection *connection, int16 player_id);
uint32 host_silence(const net_connection *connection);

} // namespace vask
