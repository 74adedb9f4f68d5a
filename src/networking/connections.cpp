// Client and host connections: creating and disposing of the transport's connection,
// joining a host within 30 seconds, hosting with slots for 16 players and for the
// connections still waiting to join, admitting or refusing joining players, dropping
// players and shutting a hosted game down in order. The network game calls these on
// the main thread; accepts and closes reach them through the flags the notifiers
// raise, which the pump acts on.
#include "networking/transport.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "networking/netmodule/config_strings.h"
#include "networking/netmodule/net_modules.h"
#include "networking/network_hooks.h"

#include <cstring>
#include <ctime>
#include <new>

namespace vask {

namespace {

// One flag for the whole process, not per connection: hosting raises it, shutting the listener
// down clears it, and handle_join_request turns remote newcomers away while it is down.
std::atomic<bool> connections_allowed{false};

// The values are the indices handed to the connection's message procedure, so they have to match
// the order in which it looks its texts up.
enum transport_message : int16 {
    _joining_message = 0,
    _join_cancelled_message = 1,
    _no_answer_message = 2,
    _open_failed_message = 3,
    _listen_failed_message = 4,
    _slot_queues_failed_message = 5,
    _host_block_failed_message = 6,
    _client_close_failed_message = 7,
    _host_shut_down_failed_message = 8,
    _password_needed_message = 9,
    _wrong_password_message = 10,
    _closed_to_joining_message = 11,
};

constexpr uint32 join_wait_limit = 30000;
constexpr uint32 progress_delay = 1000;
constexpr uint32 close_wait_limit = 5000;
constexpr uint32 listener_wait_limit = 10000;
constexpr uint32 player_shut_down_wait = 10000;

uint32 now() { return transport_milliseconds(); }

// The waiting loops pump without a break; a moment's sleep keeps them from taking a
// whole processor while they wait for the other machines.
void rest_between_pumps()
{
    const timespec moment = {0, 500000};
    nanosleep(&moment, nullptr);
}

const char *message_text(net_connection *connection, int16 index)
{
    const char *text = connection->message(index);
    return text ? text : "";
}

bool queues_created(circular_queue *queue) { return queue->buffer != nullptr; }

// Undoes net_host_game at whatever point it stopped: slots whose queues were never made hold null
// buffers, which free_circular_queue passes over. The block was built with placement new in
// allocated memory, hence the explicit destructor call before free_memory.
void free_host_block(net_connection *connection)
{
    host_block *host = connection->host;
    if (!host)
        return;
    for (player_slot &slot : host->slots) {
        free_circular_queue(&slot.incoming);
        free_circular_queue(&slot.outgoing);
    }
    wipe_memory(host->password, sizeof host->password);
    host->~host_block();
    free_memory(host);
    connection->host = nullptr;
    connection->is_host = 0;
}

// Passwords are compared without stopping at the first difference.
bool same_password(const char *a, const char *b)
{
    // Gathers the differences of all positions up to the first where both texts end. For "ab" and
    // "abc" position 2 gives 0 ^ 'c', which is not 0, so a prefix does not match. Reading goes on
    // past the shorter text's NUL, so both arrays must be join_text_size long.
    uint8 difference = 0;
    for (int32 i = 0; i < join_text_size; ++i) {
        difference |= uint8(a[i] ^ b[i]);
        if (!a[i] && !b[i])
            break;
    }
    return difference == 0;
}

// Sends the reason and leaves the connection open until it is out: _slot_close_when_sent has the
// pump close it afterwards. _record_refused keeps the record from counting as a joined player in
// take_place.
void refuse_join(net_connection *connection, int16 player_id, const char *reason)
{
    send_join_refused(connection, player_id, reason);
    const int16 slot = find_player_slot(connection, player_id);
    if (slot == NONE)
        return;
    player_slot &s = connection->host->slots[slot];
    s.flags |= _slot_close_when_sent;
    if (s.record)
        s.record->flags.fetch_or(_record_refused);
}

void take_player_data_as_sent(net_connection *, int16, void *, bool) {}

// Host: a place for a player whose join is being accepted. False when every place is
// taken, or when a newcomer has closed its waiting connection meanwhile.
bool take_place(net_connection *connection, endpoint_record *record)
{
    // The host's own player has no record and needs no place among the connections.
    if (!record)
        return true;
    int16 joined = 0;
    for (const endpoint_record &r : connection->records) {
        const uint16 flags = r.flags.load();
        if (&r != record && (flags & _record_in_use) && (flags & _record_joined) &&
            !(flags & (_record_refused | _record_broken | _record_closing | _record_closed)))
            ++joined;
    }
    // The newcomer is counted in: with a limit of 3, two others already joined make 3 and pass,
    // three make 4 and fail.
    if (joined + 1 > connection->record_limit.load())
        return false;
    // Sets the joined bit and reads the old flags in one atomic step, so a close or break raised
    // on another thread up to this moment is not missed.
    const uint16 before = record->flags.fetch_or(_record_joined);
    return !(before & (_record_broken | _record_closing | _record_closed));
}

} // namespace

// A message from the data files with an error code in place of its "%d": the text is
// never used as a format, so no other directive in it reads an argument.
void write_text_with_code(char *error_text, const char *text, int32 code)
{
    if (!error_text)
        return;
    int32 length = 0;
    bool placed = false;
    // Both loops keep the last byte for the NUL. Only the first "%d" is replaced: "Error %d (%d)"
    // with -5 becomes "Error -5 (%d)".
    for (const char *c = text ? text : ""; *c && length < join_text_size - 1; ++c) {
        if (!placed && c[0] == '%' && c[1] == 'd') {
            char number[16];
            string_format(number, sizeof number, "%d", int(code));
            for (const char *d = number; *d && length < join_text_size - 1; ++d)
                error_text[length++] = *d;
            placed = true;
            ++c;
        } else {
            error_text[length++] = *c;
        }
    }
    error_text[length] = 0;
}

net_connection *net_connection_new(uint32 kind, int32 incoming_size, int32 outgoing_size, packet_handler handler,
                                   int16 player_data_size, progress_procedure progress, message_procedure message,
                                   join_check_procedure join_check, game_packet_check_procedure check_game_packet)
{
    void *block = allocate_memory(uint32(sizeof(net_connection)));
    if (!block)
        return nullptr;
    net_connection *connection = new (block) net_connection{};
    connection->state = _connection_none;
    // The results are ignored here; a failure leaves a null buffer, and the test at the end finds
    // it for the three queues together.
    new_circular_queue("client incoming", &connection->client_incoming, incoming_size);
    new_circular_queue("client outgoing", &connection->client_outgoing, outgoing_size);
    new_circular_queue("client status", &connection->client_status, outgoing_size);
    connection->handle_packet = handler;
    connection->progress = progress;
    connection->message = message;
    connection->join_check = join_check;
    connection->check_game_packet = check_game_packet;
    connection->player_data_rules = take_player_data_as_sent;
    connection->packet_waits = [](net_connection *, const void *) { return false; };
    // handle_join_request copies at most this many bytes of join data into a slot, so the size is
    // held to 0..maximum_player_data_size here.
    connection->player_data_size = int16(pin(int32(player_data_size), int32(0), maximum_player_data_size));
    connection->queue_size = uint16(outgoing_size);
    connection->own_player_id = 0;
    connection->kind = kind;
    connection->record_limit.store(maximum_endpoint_records);
    connection->state = _connection_created;
    if (!queues_created(&connection->client_incoming) || !queues_created(&connection->client_outgoing) ||
        !queues_created(&connection->client_status)) {
        net_connection_dispose(connection);
        return nullptr;
    }
    return connection;
}

// Leaves the game and closes the endpoints first, while the queues still exist, because waiting
// for the closes pumps the connection and the notifiers may still write into the queues. Only then
// are the queues, the host block and the connection itself freed.
void net_connection_dispose(net_connection *connection)
{
    if (!connection)
        return;
    // On a host this call does nothing for its own player; shut_down_host below removes it with
    // the others.
    if (connection->state == _connection_joined_or_hosting)
        disconnect_player(connection, connection->own_player_id);
    connection->state = _connection_being_disposed;
    if (connection->kind == _connection_over_endpoints) {
        if (connection->host && !shut_down_host(connection))
            debug_print("%s %d!", message_text(connection, _host_shut_down_failed_message), 1);
        if (!close_client_endpoint(connection))
            debug_print("%s %d!", message_text(connection, _client_close_failed_message), 1);
    }
    free_circular_queue(&connection->client_incoming);
    free_circular_queue(&connection->client_outgoing);
    free_circular_queue(&connection->client_status);
    free_host_block(connection);
    wipe_memory(connection->password, sizeof connection->password);
    connection->state = _connection_none;
    connection->~net_connection();
    free_memory(connection);
}

// Prepares either a player in this machine's own game or an endpoint to a remote host, sends the
// join request and waits until the pump changes join_state, the player cancels, the connection
// closes or 30 seconds pass. It blocks its caller for that time, and net_idle does the receiving.
bool net_join_game(net_connection *connection, protocol_config *config, const char *name, const char *password,
                   const void *data, int32 length, char *error_text, bool local)
{
    // Everything of the last join goes; the queues, the host block and the records stay.
    connection->own_player_id = 0;
    connection->join_state = _joined_or_idle;
    // The connection keeps the caller's pointer, not a copy, so the buffer has to outlive the
    // join.
    connection->error_text = error_text;
    connection->removed_by_host = false;
    connection->player_list_count = 0;
    std::memset(connection->player_list, 0, sizeof connection->player_list);
    string_format(connection->player_name, join_text_size, "%s", name ? name : "");
    string_format(connection->password, join_text_size, "%s", password ? password : "");
    reset_circular_queue(&connection->client_incoming);
    reset_circular_queue(&connection->client_outgoing);
    reset_circular_queue(&connection->client_status);
    if (error_text)
        error_text[0] = 0;

    if (local) {
        // Needs a hosted game: without a host block there is no free id and the join fails. The
        // null record marks the player as local.
        const int16 player_id = next_free_player_id(connection);
        if (player_id == NONE || !add_host_player(connection, "", nullptr, player_id))
            return false;
        connection->own_player_id = player_id;
    } else if (connection->kind == _connection_over_endpoints) {
        endpoint_record *record = claim_endpoint_record(connection, int16(NONE));
        endpoint *ep = nullptr;
        // The record goes to the notifier as its context, so it has to be claimed before the
        // endpoint opens.
        const int32 result = record ? ProtocolOpenEndpoint(config, client_endpoint_notifier, record, &ep, kNMConnectFlag)
                                    : kNMEndpointOutOfMemory;
        if (result != 0 || !ep) {
            if (record)
                record->flags.store(0);
            write_text_with_code(error_text, message_text(connection, _open_failed_message), result);
            return false;
        }
        record->ep.store(ep);
        connection->client_record = record;
    } else {
        connection->own_player_id = int16(NONE);
    }

    // Set before the request goes out, so that an answer handled while it is being sent is not
    // overwritten.
    connection->join_state = _waiting_for_acceptance;
    send_join_request(connection, data, length);

    const uint32 start = now();
    bool progress_open = false;
    bool cancelled = false;
    while (connection->join_state == _waiting_for_acceptance) {
        const uint32 elapsed = now() - start;
        if (elapsed > join_wait_limit - 1)
            break;
        // A join answered within the first second shows no progress at all, and cannot be
        // cancelled during it.
        if (!progress_open && elapsed >= progress_delay) {
            connection->progress(0, message_text(connection, _joining_message), 0);
            progress_open = true;
        }
        if (progress_open) {
            // A fraction of 256: after 15000 of 30000 milliseconds the value is 128. The call
            // after it, with 4, asks whether to cancel.
            connection->progress(5, nullptr, int32(uint64(elapsed) * 256 / join_wait_limit));
            if (connection->progress(4, nullptr, 0)) {
                cancelled = true;
                break;
            }
        }
        net_idle(connection);
        // A connection that closed under the wait brings no answer any more.
        if (!local && connection->kind == _connection_over_endpoints && !connection->client_record)
            break;
        if (connection->join_state == _waiting_for_acceptance)
            rest_between_pumps();
    }
    if (progress_open)
        connection->progress(3, nullptr, 0);

    // The same value serves for idle and for joined. It was set to waiting above, so finding it
    // here means that the join was accepted.
    if (connection->join_state == _joined_or_idle) {
        connection->state = _connection_joined_or_hosting;
        return true;
    }
    // Still waiting means cancelled, timed out or closed meanwhile, and only these get a text
    // here; after any other outcome error_text stays as the pump left it.
    if (connection->join_state == _waiting_for_acceptance && error_text)
        string_format(error_text, join_text_size, "%s",
                      message_text(connection, cancelled ? _join_cancelled_message : _no_answer_message));
    connection->join_state = _joined_or_idle;
    if (!local)
        close_client_endpoint(connection);
    return false;
}

// Builds the host block with its slots, then opens the listener. A failure after the block exists
// writes its text and frees the block, so the connection is without a host again. No player is
// listed here: the host's own joins through net_join_game with local set.
bool net_host_game(net_connection *connection, protocol_config *config, const char *password, uint32 local_players,
                   char *error_text)
{
    void *block = allocate_memory(uint32(sizeof(host_block)));
    if (!block) {
        if (error_text)
            string_format(error_text, join_text_size, "%s", message_text(connection, _host_block_failed_message));
        return false;
    }
    host_block *host = new (block) host_block{};
    connection->host = host;
    char name[circular_queue_name_size];
    for (int16 i = 0; i < maximum_host_slots; ++i) {
        player_slot &slot = host->slots[i];
        slot.state.store(_slot_free);
        slot.player_id = int16(NONE);
        if (!new_circular_queue(string_format(name, sizeof name, "s incoming %d", int(i)), &slot.incoming,
                                connection->queue_size) ||
            !new_circular_queue(string_format(name, sizeof name, "s outgoing %d", int(i)), &slot.outgoing,
                                connection->queue_size)) {
            if (error_text)
                string_format(error_text, join_text_size, "%s", message_text(connection, _slot_queues_failed_message));
            free_host_block(connection);
            return false;
        }
    }
    host->local_players = local_players;
    host->next_player_id = 0;
    host->accepting.store(false);
    string_format(host->password, join_text_size, "%s", password ? password : "");
    host->player_count = 0;
    connection->is_host = 1;
    // The host's own player has no endpoint record, so one place less is left for remote players.
    connection->record_limit.store(maximum_net_players - 1);

    if (connection->kind == _connection_over_endpoints) {
        // Accepting from the start: a connection may wait on the listener before its
        // open has returned.
        host->accepting.store(true);
        set_accepting_connections(true);
        endpoint *listener = nullptr;
        const int32 result = ProtocolOpenEndpoint(config, server_endpoint_notifier, connection, &listener, 0);
        if (result != 0 || !listener) {
            set_accepting_connections(false);
            write_text_with_code(error_text, message_text(connection, _listen_failed_message), result);
            free_host_block(connection);
            return false;
        }
        host->listener = listener;
    }
    connection->state = _connection_joined_or_hosting;
    return true;
}

// Turns the arguments into a configuration text of named entries and has ProtocolCreateConfig make
// the configuration from it. Null when an entry cannot be written or the call fails.
protocol_config *create_tcpip_config(tag network_type, const char *game_name, uint32 address, uint16 port,
                                     uint32 socket_mode)
{
    char address_text[32];
    string_format(address_text, sizeof address_text, "%ld.%ld.%ld.%ld", long(address >> 24), long((address >> 16) & 0xFF),
                  long((address >> 8) & 0xFF), long(address & 0xFF));
    // Every value goes through the configuration writer, which bounds the text and
    // keeps a TAB in the game's name from ending its entry early.
    char name[net_name_size];
    string_format(name, sizeof name, "%s", game_name ? game_name : "");
    char text[1024] = "";
    const int32 type = int32(network_type), version = 256, game = int32(four_cc("vask")), mode = int32(socket_mode),
                ip_port = int32(port);
    // The chain stops at the first entry that fails, and no configuration is made from a partial
    // text.
    const bool written = config_string_set(text, sizeof text, "type", _config_long_value, &type, 4) &&
                         config_string_set(text, sizeof text, "version", _config_long_value, &version, 4) &&
                         config_string_set(text, sizeof text, "gameID", _config_long_value, &game, 4) &&
                         config_string_set(text, sizeof text, "gameName", _config_string_value, name, 0) &&
                         config_string_set(text, sizeof text, "mode", _config_long_value, &mode, 4) &&
                         config_string_set(text, sizeof text, "IPaddr", _config_string_value, address_text, 0) &&
                         config_string_set(text, sizeof text, "IPport", _config_long_value, &ip_port, 4);
    if (!written)
        return nullptr;
    protocol_config *config = nullptr;
    const int32 result = ProtocolCreateConfig(network_type, four_cc("vask"), "", 0, 0, text, &config);
    if (result != 0) {
        debug_print("Err %d on ProtocolCreateConfig! (%s)", int(result), text);
        return nullptr;
    }
    return config;
}

// Runs the checks in order: whole strings, game open, password, the game's own join_check, a free
// place. The place comes last, so a newcomer refused earlier never takes one. After that the
// player's name and data are stored, and the joined players and the newcomer learn of each other.
void handle_join_request(net_connection *connection, int16 player_id, const void *packet)
{
    const int16 index = find_host_player(connection, player_id);
    const int16 slot = find_player_slot(connection, player_id);
    if (index == NONE || slot == NONE)
        return;
    host_block *host = connection->host;
    packet_reader reader;
    begin_reading_packet(&reader, packet);
    char name[join_text_size];
    char password[join_text_size] = {};
    if (!read_packet_string(&reader, join_text_size - 1, name) ||
        !read_packet_string(&reader, join_text_size - 1, password)) {
        // Names that run past the packet: no machine of ours sends them.
        drop_player(connection, player_id);
        return;
    }
    const int32 length = packet_bytes_left(&reader);
    const uint8 *data = reader.packet + reader.offset;

    // A game closed to joining answers a remote player with the reason rather than a
    // reset connection, which reads as a host that cannot be reached.
    if (host->slots[slot].record && !accepting_connections()) {
        wipe_memory(password, sizeof password);
        refuse_join(connection, player_id, message_text(connection, _closed_to_joining_message));
        return;
    }
    if (host->password[0] && !same_password(host->password, password)) {
        refuse_join(connection, player_id,
                    message_text(connection, password[0] ? _wrong_password_message : _password_needed_message));
        // Wiped after the refusal, because its first character has just chosen between the
        // wrong-password and the password-needed message.
        wipe_memory(password, sizeof password);
        return;
    }
    wipe_memory(password, sizeof password);
    char reason[join_text_size] = "";
    if (!connection->join_check(data, length, reason)) {
        refuse_join(connection, player_id, reason);
        return;
    }
    if (!take_place(connection, host->slots[slot].record)) {
        drop_player(connection, player_id);
        return;
    }
    string_format(host->players[index].name, net_name_size, "%s", name);
    player_slot &s = host->slots[slot];
    // Cleared first, so data shorter than player_data_size ends in zeros; longer data is cut.
    std::memset(s.data, 0, sizeof s.data);
    std::memcpy(s.data, data, size_t(min_of(length, int32(connection->player_data_size))));
    connection->player_data_rules(connection, player_id, s.data, true);
    send_host_game_data_to(connection, player_id);

    // Every joined player and the newcomer, in list order: that player's entry to the
    // newcomer, then the newcomer's entry to that player. The first entry the newcomer
    // hears about itself is its acceptance.
    bool accepted = false;
    for (int16 i = 0; i < host->player_count; ++i) {
        const int16 other = host->players[i].player_id;
        // Players still waiting to join are skipped. The newcomer's own _slot_joined is set only
        // after the loop, so it has to be let through by its id.
        if (other != player_id && !host_player_joined(connection, other))
            continue;
        // Looked up on each turn: an index is a place in the list, and remove_host_player shifts
        // the places behind a removed player.
        const int16 new_index = find_host_player(connection, player_id);
        const uint16 acceptance = (other == player_id && !accepted) ? 1 : 0;
        accepted = accepted || acceptance;
        send_player_entry(connection, new_index, i, acceptance);
        send_player_entry(connection, i, new_index);
    }
    // From here on remove_host_player tells the others when this player leaves; a player dropped
    // earlier goes unannounced.
    s.flags |= _slot_joined;
}

void set_player_data_rules(net_connection *connection, player_data_rules_procedure rules)
{
    connection->player_data_rules = rules;
}

// Enters a player in two tables: the list in joining order, which closes up on removal, and a
// slot, which keeps its place and holds the queues. A caller that has already claimed a slot
// passes it; with NONE one is claimed here. The list is checked first, so a full game claims no
// slot.
bool add_host_player(net_connection *connection, const char *name, endpoint_record *record, int16 player_id,
                     int16 slot)
{
    host_block *host = connection->host;
    if (!host || host->player_count >= maximum_host_slots || player_id == NONE)
        return false;
    if (slot == NONE && (slot = claim_player_slot(host)) == NONE)
        return false;
    net_player_list_entry &entry = host->players[host->player_count++];
    std::memset(&entry, 0, sizeof entry);
    string_format(entry.name, net_name_size, "%s", name ? name : "");
    entry.player_id = player_id;
    player_slot &s = host->slots[slot];
    s.player_id = player_id;
    s.record = record;
    s.flags = 0;
    // Two clocks: listed_at is read from now(), last_heard from link_milliseconds(), so an age has
    // to be taken from the matching one.
    s.listed_at = now();
    s.last_heard = link_milliseconds();
    s.budget = 0;
    s.budget_tick = 0;
    std::memset(s.data, 0, sizeof s.data);
    // Stored last, so a thread that sees the slot as listed also finds its id and record set.
    s.state.store(_slot_listed);
    return true;
}

void remove_host_player(net_connection *connection, int16 player_id, bool notify)
{
    host_block *host = connection->host;
    const int16 index = find_host_player(connection, player_id);
    if (!host || index == NONE)
        return;
    // Closes the gap and keeps the order: with 5 players and index 1, 5 - 1 - 1 = 3 entries move
    // down.
    std::memmove(&host->players[index], &host->players[index + 1],
                 sizeof(net_player_list_entry) * size_t(host->player_count - index - 1));
    --host->player_count;
    const int16 slot = find_player_slot(connection, player_id);
    bool was_joined = false;
    if (slot != NONE) {
        was_joined = (host->slots[slot].flags & _slot_joined) != 0;
        release_player_slot(host, slot);
    }
    if (notify && was_joined)
        send_player_left_to_all(connection, player_id);
}

// Starts the removal of a player and, outside the pump, waits for it to finish. A player without a
// record goes at once. Otherwise the endpoint is closed, and the pump removes the player when the
// close has come through.
bool drop_player(net_connection *connection, int16 player_id)
{
    const int16 slot = find_player_slot(connection, player_id);
    if (find_host_player(connection, player_id) == NONE || slot == NONE) {
        debug_print("trying to delete player not in game?");
        return false;
    }
    player_slot &s = connection->host->slots[slot];
    if (!circular_queue_is_empty(&s.incoming))
        debug_print("resetting incoming client queue for player #%d", int(player_id));
    if (!circular_queue_is_empty(&s.outgoing))
        debug_print("resetting outgoing client queue for player #%d", int(player_id));
    // Nothing more of the player is routed; its incoming queue is emptied once its
    // endpoint has closed, when the select thread can no longer write into it.
    s.flags |= _slot_dropping;
    reset_circular_queue(&s.outgoing);
    if (!s.record) {
        remove_host_player(connection, player_id, true);
        return true;
    }
    close_endpoint_record(s.record, true);
    // Called from inside the pump, it must not wait by pumping again. True then means that the
    // close has begun; later pumping finishes it.
    if (connection->pump_depth > 0)
        return true;
    const uint32 start = now();
    while (find_player_slot(connection, player_id) != NONE && now() - start < close_wait_limit) {
        net_idle(connection);
        rest_between_pumps();
    }
    return find_player_slot(connection, player_id) == NONE;
}

// Tells the player that it has left, with its own id as both receiver and subject, and lets the
// connection close after that. Where no word can be sent, as for a local player, it falls back to
// drop_player.
void remove_player_telling_it(net_connection *connection, int16 player_id)
{
    const int16 slot = find_player_slot(connection, player_id);
    if (find_host_player(connection, player_id) == NONE || slot == NONE || !connection->host->slots[slot].record ||
        !send_player_left(connection, player_id, player_id)) {
        drop_player(connection, player_id);
        return;
    }
    // The pump closes its connection once the word is out (as after a refusal).
    connection->host->slots[slot].flags |= _slot_dropping | _slot_close_when_sent;
}

// Closes the listener first, so that no newcomer joins while the players are being removed, then
// closes the players one after another. True only when both the listener and the players are gone;
// the host block itself stays for the caller to free.
bool shut_down_host(net_connection *connection)
{
    host_block *host = connection->host;
    if (!host)
        return true;
    if (host->listener) {
        host->accepting.store(false);
        set_accepting_connections(false);
        const int32 result = ProtocolCloseEndpoint(host->listener, 1);
        if (result != 0) {
            debug_print("Err %d on ProtocolCloseEndpoint!", int(result));
            // A failed close brings no notification to wait for, so the listener is forgotten and
            // the loop below does not run.
            host->listener = nullptr;
        }
        const uint32 start = now();
        while (host->listener && !host->listener_closed.load() && now() - start < listener_wait_limit) {
            net_idle(connection);
            rest_between_pumps();
        }
        if (host->listener_closed.load())
            host->listener = nullptr;
    }
    // The players leave last-joined first, one at a time.
    const int32 n = host->player_count;
    const uint32 start = now();
    int32 last_count = -1;
    // One limit for all players together: with 3 of them it is 4 * 10000 = 40000 milliseconds.
    while (host->player_count > 0 && now() - start < uint32(n + 1) * player_shut_down_wait) {
        // Acts once per change of the count, so an endpoint is closed once and then waited for;
        // the -1 makes the first round act. Only when the pump has removed that player does the
        // next one's turn come.
        if (host->player_count != last_count) {
            last_count = host->player_count;
            const int16 player_id = host->players[host->player_count - 1].player_id;
            const int16 slot = find_player_slot(connection, player_id);
            endpoint_record *record = slot == NONE ? nullptr : host->slots[slot].record;
            if (record)
                close_endpoint_record(record, true);
            else
                remove_host_player(connection, player_id, true);
        }
        net_idle(connection);
        if (host->player_count == last_count)
            rest_between_pumps();
    }
    return !host->listener && host->player_count == 0;
}

// Null or empty opens the game to any password. The change applies to requests handled from now
// on.
void set_host_password(net_connection *connection, const char *password)
{
    if (connection->host)
        string_format(connection->host->password, join_text_size, "%s", password ? password : "");
}

// player_limit counts the host's own player: 8 leaves 7 remote places, and 1 or less leaves none.
// A lower limit drops nobody, since take_place tests it only on joining.
void set_max_connections(net_connection *connection, int16 player_limit)
{
    if (connection->host)
        connection->record_limit.store(int16(pin(int32(player_limit) - 1, int32(0), int32(maximum_net_players - 1))));
}

void set_accepting_connections(bool accepting) { connections_allowed.store(accepting); }
bool accepting_connections() { return connections_allowed.load(); }

// On a host its own id does nothing here: a hosted game ends through shut_down_host.
void disconnect_player(net_connection *connection, int16 player_id)
{
    if (player_id == connection->own_player_id) {
        if (!connection->host)
            close_client_endpoint(connection);
    } else {
        drop_player(connection, player_id);
    }
}

// Waits until the pump has cleared client_record, at most 5 seconds; false means that the record
// is still there. Without a record there is nothing to close and it answers true.
bool close_client_endpoint(net_connection *connection)
{
    if (!connection->client_record)
        return true;
    close_endpoint_record(connection->client_record, true);
    const uint32 start = now();
    while (connection->client_record && now() - start < close_wait_limit) {
        net_idle(connection);
        if (connection->client_record)
            rest_between_pumps();
    }
    return connection->client_record == nullptr;
}

// Only the first call closes the endpoint, since fetch_or returns the flags as they were and later
// calls find _record_closing set.
void close_endpoint_record(endpoint_record *record, bool orderly)
{
    const uint16 before = record->flags.fetch_or(_record_closing);
    if (before & (_record_closing | _record_closed))
        return;
    endpoint *ep = record->ep.load();
    if (!ep) {
        // With no endpoint no close notification will come, so the record is marked closed here,
        // as it is below when the close call fails.
        record->flags.fetch_or(_record_closed);
        return;
    }
    const int32 result = ProtocolCloseEndpoint(ep, orderly ? 1 : 0);
    if (result != 0) {
        debug_print("Err %d on ProtocolCloseEndpoint!", int(result));
        record->flags.fetch_or(_record_closed);
    }
}

// Searches onward from the id after the last one given, so a freed id is reused as late as
// possible. NONE without a host or when all ids are taken.
int16 next_free_player_id(net_connection *connection)
{
    host_block *host = connection->host;
    if (!host)
        return int16(NONE);
    // Goes through each id at most once, wrapping at the top: if the maximum were 9 and the next
    // id 8, the order would be 8, 9, 0, 1 and so on to 7.
    for (int32 n = 0; n <= maximum_player_id; ++n) {
        const int16 candidate = int16((host->next_player_id + n) % (maximum_player_id + 1));
        if (find_host_player(connection, candidate) != NONE)
            continue;
        host->next_player_id = (candidate + 1) % (maximum_player_id + 1);
        return candidate;
    }
    return int16(NONE);
}

} // namespace vask
