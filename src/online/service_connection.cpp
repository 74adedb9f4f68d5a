// The online client's connection to the matchmaking service: the endpoint and its
// notifier on the select thread, the incoming queue, the send path, authentication,
// the keep-alive and the orderly close. The rooms' event procedure receives what it
// reads; the login and room dialogs drive it.
#include "online/service_connection.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "networking/circular_queue.h"
#include "online/online_hooks.h"
#include "online/online_settings.h"
#include "tag_files/tag_files.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace vask {

namespace {

struct service_connection {
    std::atomic<uint32> endpoint_open{0};
    service_event_procedure callback = nullptr;
    circular_queue incoming = {};
    // The reader and the notifier's discard of whole packets from the queue's head
    // both move the read index: they take this lock.
    std::mutex queue_lock;
    uint8 *receive_buffer = nullptr;
    uint8 *send_buffer = nullptr;
    std::atomic<uint32> game_listed{0};
    char password[16] = {};
    std::atomic<endpoint *> ep{nullptr};
    void *context = nullptr;
    uint8 login_record[login_record_size] = {};
    std::atomic<uint32> closing{0};
    std::atomic<uint32> room_accepted{0};
    std::atomic<uint32> pending_disconnect{0};
    std::atomic<uint32> failure{0};
    std::atomic<uint32> peer_gone{0};   // the stream ended from the far side
    std::atomic<uint32> room_answered{0};   // the room accepted this login (kept when it then dies)
    std::atomic<uint32> login_accepted{0};
    // Set on the main thread when the stream cannot be read further.
    bool stream_damaged = false;
    uint8 room_ticket[32] = {};
    uint16 login_word = 0;
    uint32 service_user_id = 0;
    uint32 last_send = 0;
    // Set while an endpoint is being opened: its end, reported before the open
    // returned, is kept here and acted on once it has.
    std::atomic<uint32> opening{0};
    std::atomic<uint32> died_while_opening{0};
    // Bytes that did not fit into the queue (never dropped: the connection closes):
    // 1 until the main thread has given the connection up, then 2.
    std::atomic<uint32> overflowed{0};
    // The notifier found no room and asked the layer to stop reporting data.
    std::atomic<uint32> reading_held{0};
    // The main thread's clocks of the limits: when the last whole packet was read (or
    // the connection made), and when the packet now at the queue's head was first seen
    // begun and not finished. A byte that does not finish a packet restarts neither.
    uint32 last_whole_packet = 0;
    bool partial_seen = false;
    uint32 partial_since = 0;
    // The send limit's clock: it runs from the first byte the server has not taken
    // (sent while nothing of ours waited) and restarts whenever the server acknowledges
    // more; the count of bytes it had acknowledged when last looked at.
    bool nothing_waiting = true;
    uint32 waiting_since = 0;
    uint32 acknowledged_seen = 0;
    int16 failure_reason = _no_service_failure;
    bool choice_cancelled = false;
    // The endpoint's connection is under way (main thread): the polls complete it and
    // then send what opens the conversation.
    bool connecting = false;
    uint32 connect_start = 0;
    int16 first_sends = 0;
};

enum first_sends : int16 {
    _nothing_to_send = 0,
    _send_service_login = 1,
    _send_room_login = 2,
};

service_connection connection;

constexpr int32 login_block_offset = 144;
constexpr int32 login_block_size = 128;

uint32 now() { return get_online_hooks().milliseconds(); }

void pause_briefly()
{
    get_online_hooks().process_system_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void wipe_password() { wipe_memory(connection.password, sizeof connection.password); }

// A new stream (or one just made): nothing of it read yet, nothing begun.
void restart_packet_clocks()
{
    connection.last_whole_packet = now();
    connection.partial_seen = false;
    connection.nothing_waiting = true;
    connection.acknowledged_seen = 0;
}

bool default_wait_pass()
{
    pause_briefly();
    return false;
}

service_wait_procedure wait_pass = default_wait_pass;

// ---- The queue, read under its lock.

void peek_queue(const circular_queue *queue, int32 count, uint8 *out)
{
    int32 index = queue->read.load(std::memory_order_acquire);
    for (int32 i = 0; i < count; ++i) {
        out[i] = queue->buffer[index];
        index = index + 1 == queue->size ? 0 : index + 1;
    }
}

enum queued_packet : int16 {
    _nothing_whole = 0,
    _whole_packet = 1,
    _damaged_stream = 2,
};

// The total length of the packet at the queue's head when it is whole.
queued_packet whole_packet_at_head(const circular_queue *queue, uint32 *length)
{
    const int32 used = circular_queue_used(queue);
    if (used < service_packet_header_size)
        return _nothing_whole;
    uint8 header[service_packet_header_size];
    peek_queue(queue, service_packet_header_size, header);
    if (!service_header_acceptable(header))
        return _damaged_stream;
    *length = service_packet_length(header);
    return uint32(used) < *length ? _nothing_whole : _whole_packet;
}

void take_from_queue(circular_queue *queue, uint32 count, uint8 *out)
{
    uint32 taken = 0;
    while (taken < count) {
        const uint8 *run = nullptr;
        const int32 n = min_of(circular_queue_contiguous_run(queue, &run), int32(count - taken));
        if (n <= 0)
            return;
        if (out)
            std::memcpy(out + taken, run, size_t(n));
        circular_queue_consume(queue, n);
        taken += uint32(n);
    }
}

// One whole packet into the buffer; a header that no packet of this service can have
// marks the stream damaged.
bool read_service_packet(circular_queue *queue, uint8 *buffer)
{
    std::lock_guard<std::mutex> hold(connection.queue_lock);
    if (!queue->buffer)
        return false;
    uint32 length = 0;
    const queued_packet head = whole_packet_at_head(queue, &length);
    if (head == _damaged_stream)
        connection.stream_damaged = true;
    if (head != _whole_packet)
        return false;
    take_from_queue(queue, length, buffer);
    connection.last_whole_packet = now();
    connection.partial_seen = false;
    return true;
}

// ---- The endpoint.

// The connection is gone: from the notifier (the peer went away) or from the main
// thread (the stream cannot be read further).
void connection_died(endpoint *ep)
{
    if (connection.closing.load())
        return;
    connection.failure = 1;
    connection.closing = 1;
    connection.peer_gone = 1;
    ProtocolCloseEndpoint(ep, 0);
    if (connection.room_accepted.exchange(0))
        connection.pending_disconnect = 1;
}

// The room "ms incoming" has for the notifier's next piece.
int32 queue_room()
{
    std::lock_guard<std::mutex> hold(connection.queue_lock);
    return connection.incoming.buffer ? circular_queue_free_space(&connection.incoming) : -1;
}

// Reads what waits into the queue, no more than it has room for; a full queue holds
// the reading until the main thread has drained it (the server's bytes wait in the
// network meanwhile: nothing is dropped).
void receive_into_queue(endpoint *ep)
{
    for (;;) {
        const int32 room = queue_room();
        if (room < 0)
            return;
        if (room == 0) {
            ProtocolEndpointPassThrough(ep, kTCPHoldReadingSelector, 1);
            connection.reading_held = 1;
            return;
        }
        uint8 piece[service_receive_piece];
        uint32 size = uint32(min_of<int32>(room, service_receive_piece)), flags = 0;
        if (ProtocolReceive(ep, piece, &size, &flags) != kNMNoError || size == 0)
            return;
        queue_service_bytes(piece, int32(size));
    }
}

void service_endpoint_notifier(endpoint *ep, void *, int32 event, intptr_t, endpoint *)
{
    if (!ep)
        return;
    if (ep != connection.ep.load()) {
        // The endpoint being opened: its data is reported again on the layer's next
        // pass, its end only once.
        if (event == kNMEndpointDied && connection.opening.load() && !connection.ep.load())
            connection.died_while_opening = 1;
        return;
    }
    switch (event) {
    case kNMStreamData:
        receive_into_queue(ep);
        break;
    case kNMEndpointDied:
        connection_died(ep);
        break;
    case kNMCloseComplete:
        connection.ep = nullptr;
        connection.endpoint_open = 0;
        break;
    default:
        break;
    }
}

// Starts the connection without waiting for it: the polls complete it (or give it up)
// and then send what the kind says.
bool open_endpoint_to(const char *host, uint16 port, int16 first)
{
    protocol_config *config = create_service_config(host, port, kTCPStreamMode | kTCPOpenWithoutWaitMode);
    if (!config)
        return false;
    endpoint *ep = nullptr;
    // The notifier ignores events until the endpoint is the current one; the layer
    // reports waiting data again on its next pass, but the stream's end only once.
    connection.died_while_opening = 0;
    connection.opening = 1;
    const int32 result = ProtocolOpenEndpoint(config, service_endpoint_notifier, &connection, &ep, kNMConnectFlag);
    ProtocolDisposeConfig(config);
    if (result != kNMNoError || !ep) {
        connection.opening = 0;
        return false;
    }
    connection.connecting = true;
    connection.connect_start = now();
    connection.first_sends = first;
    connection.endpoint_open = 1;
    connection.ep = ep;
    connection.opening = 0;
    restart_packet_clocks();
    if (connection.died_while_opening.exchange(0)) {
        // What the server sent before it closed is read now (its data is no longer
        // reported), then its end is acted on.
        receive_into_queue(ep);
        connection_died(ep);
    }
    return true;
}

void close_service_endpoint()
{
    connection.connecting = false;
    connection.first_sends = _nothing_to_send;
    connection.room_accepted = 0;
    endpoint *ep = connection.ep.load();
    if (ep) {
        if (!connection.closing.exchange(1))
            ProtocolCloseEndpoint(ep, 0);
        const uint32 start = now();
        while (connection.endpoint_open.load() && now() - start <= service_close_limit)
            pause_briefly();
    }
    connection.ep = nullptr;
    connection.endpoint_open = 0;
}

void reset_incoming_queue()
{
    std::lock_guard<std::mutex> hold(connection.queue_lock);
    if (connection.incoming.buffer)
        reset_circular_queue(&connection.incoming);
    connection.stream_damaged = false;
    connection.partial_seen = false;
}

void free_connection_storage()
{
    {
        std::lock_guard<std::mutex> hold(connection.queue_lock);
        free_circular_queue(&connection.incoming);
    }
    free_memory_and_clear(&connection.receive_buffer);
    free_memory_and_clear(&connection.send_buffer);
}

// The client ends the connection itself and keeps why for the dialogs: as if it had
// died (a room that had accepted the player owes event 13).
void give_up_connection(int16 reason)
{
    if (connection.failure_reason == _no_service_failure)
        connection.failure_reason = reason;
    connection.failure = 1;
    if (endpoint *ep = connection.ep.load())
        connection_died(ep);
}

// ---- Sending.

bool send_built(int32 length)
{
    // Nothing goes out before the connection is made (its first messages wait for it).
    if (!connection.send_buffer || connection.connecting)
        return false;
    swap_service_packet(connection.send_buffer);
    // Everything is sent or nothing (a packet sent in part would leave the stream
    // unreadable for the server), and the main thread never waits: what the socket
    // does not take at once is sent by the select thread as the server reads.
    endpoint *ep = connection.ep.load();
    if (connection.nothing_waiting) {
        connection.nothing_waiting = false;
        connection.waiting_since = now();
    }
    const int32 sent = ProtocolSend(ep, connection.send_buffer, uint32(length), kNMSendQueueFlag);
    connection.last_send = now();
    if (sent == kTCPSendQueueFull && ep)
        give_up_connection(_service_stopped_reading);
    return sent == length;
}

bool endpoint_is_open() { return connection.endpoint_open.load() != 0 && connection.send_buffer; }

void build_login_record(const login_settings *settings)
{
    uint8 *r = connection.login_record;
    std::memset(r, 0, login_record_size);
    write_big_endian<uint16>(r, 0);
    write_big_endian<uint16>(r + 2, settings->version_word);
    write_big_endian<uint32>(r + 4, (settings->flags & 1) ? 1 : 0);
    write_big_endian<uint32>(r + 8, settings->saved_user_id);
    write_big_endian<uint16>(r + 12, 1);
    const int32 block_length = min_of<int32>(settings->player_block_length, login_block_size);
    write_big_endian<uint16>(r + 14, uint16(block_length));
    string_format(reinterpret_cast<char *>(r + 16), 32, "%s", settings->product_code);
    string_format(reinterpret_cast<char *>(r + 48), 32, "%s", settings->build_date);
    string_format(reinterpret_cast<char *>(r + 80), 32, "%s", settings->build_time);
    string_format(reinterpret_cast<char *>(r + 112), 32, "%s", settings->user_name);
    if (settings->player_block && block_length > 0)
        std::memcpy(r + login_block_offset, settings->player_block, size_t(block_length));
    write_big_endian<uint16>(r + 272, settings->region_code);
}

// Message 6: the challenge is answered with 109, and the password is wiped once
// answered. A server asking for the password itself is refused unless allowed: the
// connection closes and the login ends without a connection.
void answer_challenge(const uint8 *packet)
{
    if (service_packet_length(packet) < 26)
        return;
    const int16 type = read_big_endian<int16>(packet + 8);
    online_settings settings;
    read_online_settings(&settings);
    uint8 response[16];
    if (!encode_service_password(connection.password, packet + 10, response, type, settings.plain_password_allowed)) {
        std::fprintf(stderr,
                     "the login server asked for the password itself (authentication type 0), which would cross "
                     "the network readable; the login is refused (the setting service-plain-password allows it)\n");
        wipe_password();
        connection.failure_reason = _service_wants_plain_password;
        close_service_endpoint();
        return;
    }
    send_built(build_authentication_response_message(connection.send_buffer, response));
    wipe_memory(response, sizeof response);
    wipe_password();
}

void raise_event(int16 event, const void *data, int32 length)
{
    if (connection.callback)
        connection.callback(event, data, length, connection.context);
}

// One packet: side effects on the connection, then its event. True when the packet
// may switch the connection, so that nothing more is read from the old stream.
bool dispatch_service_packet(const uint8 *packet)
{
    const uint32 length = service_packet_length(packet);
    switch (service_packet_type(packet)) {
    case _authentication_challenge_message:
        answer_challenge(packet);
        return !connection.endpoint_open.load();
    case _login_accepted_message:
        if (length >= 48) {
            connection.service_user_id = read_big_endian<uint32>(packet + 8);
            connection.login_word = read_big_endian<uint16>(packet + 12);
            std::memcpy(connection.room_ticket, packet + 16, sizeof connection.room_ticket);
            connection.login_accepted = 1;
        }
        return false;
    case _keep_alive_message:
        send_built(build_keep_alive_message(connection.send_buffer));
        return false;
    case _room_list_message: {
        const bool switching = !connection.room_accepted.load();
        service_packet_event e;
        classify_service_packet(packet, &e);
        raise_event(e.event, e.data, e.length);
        return switching;
    }
    case _status_message: {
        if (length < 12)
            return false;
        const uint32 code = read_big_endian<uint32>(packet + 8);
        if (code == _status_logged_in) {
            connection.room_answered = 1;
            connection.room_accepted = 1;
            // A room that accepted and then closed at once: the acceptance was read
            // from what the stream left, and the loss is reported after it. Whichever
            // side takes the acceptance back (here or the notifier) reports it, once.
            if (connection.peer_gone.load() && connection.room_accepted.exchange(0))
                connection.pending_disconnect = 1;
        }
        if (code == _status_user_already_logged_in || code == _status_account_already_logged_in ||
            code == _status_room_full || code == _status_account_locked || code == _status_product_shut_down)
            connection.failure = 1;
        service_packet_event e;
        classify_service_packet(packet, &e);
        raise_event(e.event, e.data, e.length);
        return code == _status_logged_in || code == _status_room_full;
    }
    case _own_player_data_message: {
        if (length < 32)
            return false;
        list_entry_header header;
        read_list_entry_header(packet + 8, &header);
        if (header.block_length > login_block_size || 32 + uint32(header.block_length) > length)
            return false;
        std::memset(connection.login_record + login_block_offset, 0, login_block_size);
        std::memcpy(connection.login_record + login_block_offset, packet + 32, header.block_length);
        write_big_endian<uint16>(connection.login_record + 14, header.block_length);
        break;
    }
    default:
        break;
    }
    service_packet_event e;
    classify_service_packet(packet, &e);
    if (e.event != NONE)
        raise_event(e.event, e.data, e.length);
    return false;
}

// Whether the queue holds the start of a packet and not all of it.
bool partial_packet_queued()
{
    std::lock_guard<std::mutex> hold(connection.queue_lock);
    uint32 length = 0;
    return connection.incoming.buffer && !circular_queue_is_empty(&connection.incoming) &&
           whole_packet_at_head(&connection.incoming, &length) == _nothing_whole;
}

// Whether the server has taken none of our bytes for the limit: counted from the
// first byte it did not take, not from when the socket's buffer (megabytes) filled.
bool server_stopped_taking(endpoint *ep, uint32 t, uint32 limit)
{
    tcp_queued_send queued = {};
    if (ProtocolEndpointPassThrough(ep, kTCPQueuedSendSelector, reinterpret_cast<intptr_t>(&queued)) != kNMNoError)
        return false;
    if (!queued.bytes && !queued.unacknowledged) {
        connection.nothing_waiting = true;
        connection.acknowledged_seen = queued.acknowledged;
        return false;
    }
    if (queued.acknowledged != connection.acknowledged_seen || connection.nothing_waiting) {
        connection.acknowledged_seen = queued.acknowledged;
        connection.nothing_waiting = false;
        connection.waiting_since = t;
    }
    return t - connection.waiting_since > limit;
}

// Once per poll: the reading held for room resumed once there is room; and the
// connection given up, with its reason, when its bytes did not fit, when the server
// has taken nothing of ours for the send limit, when a packet stays unfinished for the
// packet limit from when it was first seen begun, or when the login server has sent
// no whole packet for the answer limit. A server that trickles its bytes is given up
// as one that stopped: only a whole packet counts as an answer.
void check_service_limits()
{
    // Every whole packet before the bytes that did not fit was read; nothing after them
    // can be.
    if (connection.overflowed.load() == 1) {
        connection.overflowed = 2;   // told; the queue takes nothing more until the next connection
        give_up_connection(_service_overflowed);
        reset_incoming_queue();
        return;
    }
    endpoint *ep = connection.ep.load();
    if (!ep || connection.closing.load() || connection.connecting)
        return;
    if (connection.reading_held.load() && queue_room() >= service_receive_piece) {
        connection.reading_held = 0;
        ProtocolEndpointPassThrough(ep, kTCPHoldReadingSelector, 0);
    }
    online_settings settings;
    read_online_settings(&settings);
    const uint32 t = now();
    if (!partial_packet_queued()) {
        connection.partial_seen = false;
    } else if (!connection.partial_seen) {
        connection.partial_seen = true;
        connection.partial_since = t;
    }
    if (server_stopped_taking(ep, t, settings.send_limit))
        give_up_connection(_service_stopped_reading);
    else if (connection.partial_seen && t - connection.partial_since > settings.packet_limit)
        give_up_connection(_service_packet_cut_off);
    else if (t - connection.last_whole_packet > settings.answer_limit && !connection.login_accepted.load())
        give_up_connection(_service_went_silent);
}

// Once per poll while the connection is under way: made, it sends its first
// messages; refused, failed or not made within the connect limit, it is given up as a
// connection that died (the login is told the service cannot be reached).
void advance_connection()
{
    endpoint *ep = connection.ep.load();
    if (!connection.connecting || !ep || connection.closing.load())
        return;
    const int32 state = ProtocolEndpointPassThrough(ep, kTCPConnectStateSelector, 0);
    online_settings settings;
    read_online_settings(&settings);
    if (state == kTCPStillConnecting && now() - connection.connect_start <= settings.connect_limit)
        return;
    connection.connecting = false;
    const int16 first = connection.first_sends;
    connection.first_sends = _nothing_to_send;
    if (state != kNMNoError) {
        connection_died(ep);
        return;
    }
    restart_packet_clocks();
    if (first == _send_service_login) {
        send_built(build_login_message(connection.send_buffer, connection.login_record));
    } else if (first == _send_room_login) {
        send_built(build_room_login_message(connection.send_buffer, connection.room_ticket,
                                            reinterpret_cast<const char *>(connection.login_record + 112)));
        if (endpoint_is_open()) {
            const int32 block_length = read_big_endian<uint16>(connection.login_record + 14);
            send_built(build_player_data_message(connection.send_buffer,
                                                 connection.login_record + login_block_offset, block_length));
        }
    }
}

void discard_queued_packets()
{
    if (!connection.receive_buffer)
        return;
    while (read_service_packet(&connection.incoming, connection.receive_buffer)) {
    }
}

} // namespace

// ---- Configuration.

protocol_config *create_service_config(const char *host, uint16 port, uint32 mode)
{
    char text[512];
    string_format(text, sizeof text, "type=%d\tversion=256\tgameID=%d\tgameName=<unused>\tmode=%d\tIPaddr=%s\tIPport=%d\t",
                  int32(kTCPModuleType), int32(four_cc("vask")), int32(mode), host ? host : "", int32(port));
    protocol_config *config = nullptr;
    if (ProtocolCreateConfig(kTCPModuleType, four_cc("vask"), "", 0, 0, text, &config) != kNMNoError)
        return nullptr;
    return config;
}

void format_ipv4_address(uint32 address, char *text)
{
    string_format(text, 16, "%d.%d.%d.%d", int32(address >> 24 & 0xFF), int32(address >> 16 & 0xFF),
                  int32(address >> 8 & 0xFF), int32(address & 0xFF));
}

bool encode_service_password(const char *password, const uint8 *salt, uint8 *response, int16 type,
                             bool plain_allowed)
{
    std::memset(response, 0, 16);
    const int32 length = bounded_string_length(password ? password : "", 15);
    switch (type) {
    case _password_in_clear:
        if (!plain_allowed)
            return false;
        std::memcpy(response, password, size_t(length));
        return true;
    case _salted_password: {
        uint8 block[16];
        std::memset(block, authentication_pad_byte, sizeof block);
        std::memcpy(block, password, size_t(length));
        block[length] = 0;
        for (int32 i = 0; i < 16; ++i)
            response[i] = uint8(block[i] ^ salt[i]);
        for (int32 i = 1; i < 16; ++i)
            response[i] = uint8(response[i] ^ response[i - 1]);
        for (int32 i = 1; i < 16; ++i)
            response[i] = uint8(~uint8(response[i] * response[i - 1]));
        wipe_memory(block, sizeof block);
        return true;
    }
    default:
        std::fprintf(stderr, "Unknown authentication type: %d\n", int(type));
        return true;
    }
}

// ---- Connecting.

bool begin_service_connection(service_event_procedure callback, const login_settings *settings, void *context)
{
    close_service_connection();
    connection.endpoint_open = 0;
    connection.game_listed = 0;
    connection.closing = 0;
    connection.room_accepted = 0;
    connection.pending_disconnect = 0;
    connection.failure = 0;
    connection.peer_gone = 0;
    connection.login_accepted = 0;
    connection.stream_damaged = false;
    connection.opening = 0;
    connection.died_while_opening = 0;
    connection.overflowed = 0;
    connection.reading_held = 0;
    connection.connecting = false;
    connection.first_sends = _nothing_to_send;
    connection.failure_reason = _no_service_failure;
    restart_packet_clocks();
    connection.ep = nullptr;
    std::memset(connection.room_ticket, 0, sizeof connection.room_ticket);
    connection.login_word = 0;
    connection.last_send = now();
    build_login_record(settings);
    string_format(connection.password, sizeof connection.password, "%s", settings->password);
    connection.service_user_id = settings->saved_user_id;
    connection.context = context;
    if (!new_circular_queue("ms incoming", &connection.incoming, service_queue_size))
        return false;
    connection.receive_buffer = static_cast<uint8 *>(allocate_memory(service_packet_buffer_size));
    connection.send_buffer = static_cast<uint8 *>(allocate_memory(service_packet_buffer_size));
    if (!connection.receive_buffer || !connection.send_buffer) {
        free_connection_storage();
        wipe_password();
        return false;
    }
    connection.callback = callback;
    return true;
}

bool connect_to_service(const char *host, service_event_procedure callback, const login_settings *settings,
                        void *context)
{
    if (!begin_service_connection(callback, settings, context))
        return false;
    connection.closing = 0;
    if (!open_endpoint_to(host, service_port, _send_service_login)) {
        free_connection_storage();
        wipe_password();
        return false;
    }
    return true;
}

bool connect_to_room(uint32 address, uint16 port, uint32 answer_limit)
{
    if (!connection.login_accepted.load() || !connection.send_buffer)
        return false;
    close_service_endpoint();
    reset_incoming_queue();
    char host[16];
    format_ipv4_address(address, host);
    connection.closing = 0;
    // Cleared before the open: a room that closes at once is known by its end.
    connection.pending_disconnect = 0;
    connection.room_accepted = 0;
    connection.failure = 0;
    connection.peer_gone = 0;
    connection.room_answered = 0;
    connection.overflowed = 0;
    connection.reading_held = 0;
    connection.failure_reason = _no_service_failure;
    if (!open_endpoint_to(host, port, _send_room_login))
        return false;
    const uint32 start = now();
    while (connection.ep.load() && !connection.room_answered.load() && !connection.failure.load() &&
           now() - start <= answer_limit) {
        poll_service_connection();
        if (!connection.room_answered.load() && wait_pass()) {
            connection.choice_cancelled = true;
            break;
        }
    }
    // The room may have answered and closed before the answer was read; one that
    // answered is entered even when its loss is already known (reported after it).
    if (!connection.room_answered.load())
        poll_service_connection();
    return connection.room_answered.load() != 0;
}

void close_service_connection()
{
    close_service_endpoint();
    free_connection_storage();
    wipe_password();
    connection.callback = nullptr;
    connection.game_listed = 0;
}

void drain_service_packets()
{
    if (!connection.receive_buffer)
        return;
    while (read_service_packet(&connection.incoming, connection.receive_buffer)) {
        swap_service_packet(connection.receive_buffer);
        if (dispatch_service_packet(connection.receive_buffer))
            break;
        if (!connection.receive_buffer)
            return;
    }
    // A total length outside 8..16384 or another magic: nothing after it can be
    // found again, so the connection is given up as if it had died.
    if (connection.stream_damaged) {
        connection.stream_damaged = false;
        give_up_connection(_service_stream_damaged);
        reset_incoming_queue();
    }
}

void poll_service_connection()
{
    advance_connection();
    if (connection.incoming.buffer && !circular_queue_is_empty(&connection.incoming))
        drain_service_packets();
    check_service_limits();
    if (connection.pending_disconnect.exchange(0))
        raise_event(_service_room_connection_lost, nullptr, 0);
}

void queue_service_bytes(const void *bytes, int32 count)
{
    std::lock_guard<std::mutex> hold(connection.queue_lock);
    circular_queue *queue = &connection.incoming;
    if (!queue->buffer || count <= 0)
        return;
    if (!connection.overflowed.load() && !circular_queue_write(bytes, count, queue))
        connection.overflowed = 1;
}

int16 service_failure_reason() { return connection.failure_reason; }
int32 service_queue_room() { return queue_room(); }

void set_service_wait_procedure(service_wait_procedure procedure) { wait_pass = procedure; }
void reset_service_wait_procedure() { wait_pass = default_wait_pass; }
bool service_choice_cancelled() { return connection.choice_cancelled; }
void clear_service_choice_cancel() { connection.choice_cancelled = false; }

uint32 get_service_user_id() { return connection.service_user_id; }
uint16 get_service_login_word() { return connection.login_word; }
bool service_endpoint_open() { return connection.endpoint_open.load() != 0; }
bool service_game_listed() { return connection.game_listed.load() != 0; }
bool service_connection_failed() { return connection.failure.load() != 0; }
bool service_room_accepted() { return connection.room_accepted.load() != 0; }

const uint8 *service_player_block(int32 *length)
{
    *length = read_big_endian<uint16>(connection.login_record + 14);
    return connection.login_record + login_block_offset;
}

void send_keep_alive_if_idle()
{
    if (endpoint_is_open() && now() - connection.last_send > keep_alive_interval)
        send_built(build_keep_alive_message(connection.send_buffer));
}

// ---- Wrappers.

bool send_room_chat(const uint8 *record, int32 length)
{
    return endpoint_is_open() && send_built(build_chat_message(connection.send_buffer, record, length));
}

bool send_room_private_chat(uint32 player_id, const uint8 *record, int32 length)
{
    return endpoint_is_open() &&
           send_built(build_private_chat_message(connection.send_buffer, player_id, record, length));
}

void send_room_player_data(const uint8 *block, int32 length)
{
    if (!endpoint_is_open())
        return;
    length = min_of(length, login_block_size);
    std::memset(connection.login_record + login_block_offset, 0, login_block_size);
    std::memcpy(connection.login_record + login_block_offset, block, size_t(length));
    write_big_endian<uint16>(connection.login_record + 14, uint16(length));
    send_built(build_player_data_message(connection.send_buffer, block, length));
}

void send_game_state(bool in_game)
{
    if (!endpoint_is_open())
        return;
    if (!in_game)
        discard_queued_packets();
    send_built(build_game_state_message(connection.send_buffer, in_game ? 1 : 0));
}

void send_create_game_listing(uint16 port, uint16 flag, const uint8 *description, int32 length)
{
    if (!endpoint_is_open())
        return;
    send_built(build_game_listing_message(connection.send_buffer, port, flag, description, length));
    connection.game_listed = 1;
}

void send_update_game_listing(uint16 port, uint16 flag, const uint8 *description, int32 length)
{
    if (endpoint_is_open() && connection.game_listed.load())
        send_built(build_game_listing_message(connection.send_buffer, port, flag, description, length));
}

void send_game_started()
{
    if (endpoint_is_open() && connection.game_listed.load())
        send_built(build_game_started_message(connection.send_buffer));
}

void send_remove_game_listing()
{
    if (!endpoint_is_open() || !connection.game_listed.load())
        return;
    send_built(build_remove_game_listing_message(connection.send_buffer));
    connection.game_listed = 0;
}

void send_game_status(uint32 status)
{
    if (endpoint_is_open() && connection.game_listed.load())
        send_built(build_game_status_message(connection.send_buffer, status));
}

void send_game_players(uint32 game_id, const uint32 *player_ids, int16 count)
{
    if (endpoint_is_open())
        send_built(build_game_players_message(connection.send_buffer, game_id, player_ids, count));
}

void send_game_results(uint32 game_id, const void *stored_results)
{
    if (endpoint_is_open())
        send_built(build_game_results_message(connection.send_buffer, game_id, stored_results));
}

void send_back_in_room()
{
    if (endpoint_is_open())
        send_built(build_back_in_room_message(connection.send_buffer));
}

void send_client_version(uint32 value, uint32 patch_level)
{
    if (!endpoint_is_open())
        return;
    const int32 length = build_client_version_message(connection.send_buffer, patch_level);
    write_big_endian(connection.send_buffer + 20, value);
    send_built(length);
}

void send_game_search_query(const game_search_query *query)
{
    if (endpoint_is_open() && !game_search_query_empty(query))
        send_built(build_game_search_message(connection.send_buffer, query));
}

// The wrappers below go out whether or not an endpoint is open: without one the
// net-module layer refuses the send and nothing else happens.
void send_player_search(const char *name)
{
    if (connection.send_buffer)
        send_built(build_player_search_message(connection.send_buffer, name));
}

void request_buddy_list()
{
    if (connection.send_buffer)
        send_built(build_buddy_list_request_message(connection.send_buffer));
}

void request_player_order_list()
{
    if (connection.send_buffer)
        send_built(build_ordered_player_list_request_message(connection.send_buffer));
}

void send_buddy_change(uint32 player_id, bool add)
{
    if (connection.send_buffer)
        send_built(build_buddy_change_message(connection.send_buffer, player_id, add));
}

void request_player_info(uint32 player_id)
{
    if (connection.send_buffer)
        send_built(build_player_info_request_message(connection.send_buffer, player_id));
}

void send_info_texts(const char *const texts[4])
{
    if (connection.send_buffer)
        send_built(build_info_texts_message(connection.send_buffer, texts));
}

} // namespace vask
