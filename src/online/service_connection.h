// The one connection of the online client to the matchmaking service: first to the
// login server, then to the server of the room the player is in. Owns the endpoint and
// its notifier (select thread), the "ms incoming" queue the notifier fills and the main
// thread drains, the send path, the authentication answer, the keep-alive and the
// close. Every incoming message goes to one event callback (the rooms' event
// procedure); the dialogs drive the connection and poll it once per pass.
#pragma once

#include "cseries/cseries.h"
#include "networking/netmodule/net_modules.h"
#include "online/service_protocol.h"

namespace vask {

using service_event_procedure = void (*)(int16 event, const void *data, int32 length, void *context);

// What the login entry hands the connection (filled from the "corvelnet" record).
struct login_settings {
    char product_code[32];
    uint16 version_word;
    char user_name[32];
    char password[16];
    char build_date[32];
    char build_time[32];
    uint32 flags;            // bit 0: the player settings were changed
    uint32 saved_user_id;
    const uint8 *player_block;
    uint16 player_block_length;
    uint16 region_code;
};

constexpr int32 service_receive_piece = 512;
// "ms incoming" holds the largest packet the reader accepts and one receive piece
// besides (a ring keeps one byte free): a whole packet always fits behind a piece.
constexpr int32 service_queue_size = service_packet_buffer_size + service_receive_piece + 1;
constexpr uint32 keep_alive_interval = 180000;
constexpr uint32 room_answer_limit = 4999;
constexpr uint32 service_close_limit = 6999;
// Fills the block of authentication type 1 behind the password; the servers use the
// same byte.
constexpr uint8 authentication_pad_byte = 0xA5;

// Why the client gave up a connection itself; the dialogs tell the player.
enum service_failure : int16 {
    _no_service_failure = 0,
    _service_stopped_reading,       // the server took none of the client's bytes for the send limit
    _service_went_silent,           // the login server answered nothing within the answer limit
    _service_packet_cut_off,        // a packet begun and not finished within the packet limit
    _service_stream_damaged,        // a header no packet of the service has
    _service_overflowed,            // more bytes than "ms incoming" holds
    _service_wants_plain_password,  // the login server asked for the password itself
};

// What a wait of the connection runs once per pass (a room's answer, the room
// choice): true when the player cancelled. The login progress dialog sets its own;
// the default pumps the system's events and sleeps briefly.
using service_wait_procedure = bool (*)();
void set_service_wait_procedure(service_wait_procedure procedure);
void reset_service_wait_procedure();
// Whether the player cancelled within the present room choice; the choice clears it
// when it begins.
bool service_choice_cancelled();
void clear_service_choice_cancel();

enum authentication_type : int16 {
    _password_in_clear = 0,
    _salted_password = 1,
};

// Starts connecting to the login server at the service port; the polls complete the
// connection (within the setting service-connect-limit) and send the login. False,
// with nothing left allocated, when the queue, a buffer or the endpoint cannot be had.
// The main thread never waits for the connection: one never made closes the endpoint.
bool connect_to_service(const char *host, service_event_procedure callback, const login_settings *settings,
                        void *context);
// Steps 1 to 3 of connecting: the record, queue and buffers, without an endpoint.
// The fuzz targets feed such a connection through queue_service_bytes.
bool begin_service_connection(service_event_procedure callback, const login_settings *settings, void *context);
// Switches to a room server; true when it accepted the login within the time limit
// (a room choice near its own bound gives a shorter one).
bool connect_to_room(uint32 address, uint16 port, uint32 answer_limit = room_answer_limit);
// Closes the endpoint, frees the queue and both buffers, and wipes the password.
void close_service_connection();
// Every dialog loop of the client, once per pass: drains the queue and raises a
// pending event 13.
void poll_service_connection();
void drain_service_packets();
// What the notifier does with bytes it read: into the queue. The notifier reads no
// more than the queue has room for; bytes that still do not fit are never dropped:
// the connection closes at the next poll (_service_overflowed).
void queue_service_bytes(const void *bytes, int32 count);
// The room "ms incoming" has for the notifier's next read (-1 without a queue).
int32 service_queue_room();
// Why the client gave up the last connection, or _no_service_failure.
int16 service_failure_reason();

uint32 get_service_user_id();
uint16 get_service_login_word();
bool service_endpoint_open();
bool service_game_listed();
bool service_connection_failed();
bool service_room_accepted();

// The 'Inet' configuration of a TCP endpoint to a host and port, or none (mode: the
// configuration's mode bits).
protocol_config *create_service_config(const char *host, uint16 port, uint32 mode = kTCPStreamMode);
// "%d.%d.%d.%d", highest byte first (16 bytes).
void format_ipv4_address(uint32 address, char *text);

// The 16-byte answer to an authentication challenge. Type 0 (the password itself) is
// answered only when allowed; false then means nothing may be sent.
bool encode_service_password(const char *password, const uint8 *salt, uint8 *response, int16 type,
                             bool plain_allowed);

// Sends message 202 when the endpoint is open and more than 180 s passed since the
// last send.
void send_keep_alive_if_idle();

// Sending wrappers: each builds its message in the send buffer and sends it.
bool send_room_chat(const uint8 *record, int32 length);
bool send_room_private_chat(uint32 player_id, const uint8 *record, int32 length);
// The block also replaces the login record's player data.
void send_room_player_data(const uint8 *block, int32 length);
// Leaving a game (0) first reads and discards every whole packet still queued.
void send_game_state(bool in_game);
void send_create_game_listing(uint16 port, uint16 flag, const uint8 *description, int32 length);
void send_update_game_listing(uint16 port, uint16 flag, const uint8 *description, int32 length);
void send_game_started();
void send_remove_game_listing();
void send_game_status(uint32 status);
void send_game_players(uint32 game_id, const uint32 *player_ids, int16 count);
// The results record in stored (big-endian) order.
void send_game_results(uint32 game_id, const void *stored_results);
void send_back_in_room();
void send_client_version(uint32 value, uint32 patch_level);
void send_game_search_query(const game_search_query *query);
void send_player_search(const char *name);
void request_buddy_list();
void request_player_order_list();
void send_buddy_change(uint32 player_id, bool add);
void request_player_info(uint32 player_id);
void send_info_texts(const char *const texts[4]);

// The login record's player data block (the last one sent).
const uint8 *service_player_block(int32 *length);

} // namespace vask
