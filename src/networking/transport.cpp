// The transport: packet header, routing, the pump and the transport packets. The
// network game sends through net_send and pumps with net_idle; the select thread
// reaches only the endpoint notifiers at the end of this file, which copy bytes into
// incoming queues and raise flags on their own endpoint records.
#include "networking/transport.h"

#include "cseries/errors.h"
#include "cseries/string_utilities.h"
#include "networking/netmodule/net_modules.h"
#include "networking/network_hooks.h"

#include <cstring>
#include <ctime>

namespace vask {

// Moves framed packets between the game, byte queues and endpoints, for a client and for the host
// that relays between players. Sending only fills a queue; net_idle does the work on the main
// thread: it services endpoint records, flushes outgoing queues to the sockets, then takes whole
// packets from the incoming queues and delivers or routes them. The host's own player travels the
// same queues as a remote one, without a socket. The notifiers share only atomic flags, claimed
// records and slots, and incoming queues with the pump, so the order in which those fields are
// written matters throughout.
const byte_swap_code packet_header_definition[] = {
    _bs_begin_group, 1, _bs_2byte, _bs_2byte, 2, _bs_2byte, _bs_end_group,
};

namespace {

uint8 *bytes_of(void *packet) { return static_cast<uint8 *>(packet); }
const uint8 *bytes_of(const void *packet) { return static_cast<const uint8 *>(packet); }

// The length counts the whole packet, header included, and is stored in 16 bits, so it has to stay
// within maximum_packet_size as append_packet_data ensures.
void set_packet_length(void *packet, int32 length) { write_big_endian<uint16>(bytes_of(packet) + 2, uint16(length)); }

// ---- Endpoint records ----

void mark_record(endpoint_record *record, uint16 flags) { record->flags.fetch_or(flags); }

// The incoming queue a record's bytes go to: the client's, or its slot's on the host.
circular_queue *incoming_queue_of(endpoint_record *record)
{
    // A slot of NONE marks the record of a client's link to its host. Other records carry the slot
    // claimed for them in server_endpoint_notifier, and their bytes wait in that slot until
    // drain_queue routes them.
    net_connection *connection = record->connection;
    const int16 slot = record->slot.load();
    if (slot == NONE)
        return &connection->client_incoming;
    return connection->host ? &connection->host->slots[slot].incoming : nullptr;
}

// Reads everything a stream holds into the record's queue; a block that does not fit
// breaks the connection (its bytes are gone, so the stream can no longer be framed).
// The host's stream to a client is read only as far as its queue has room: a client
// whose world is behind the host's clock leaves the rest in the socket, and the host's
// commands wait there rather than being lost.
void receive_stream_data(endpoint *ep, endpoint_record *record)
{
    // Here from_host means that this machine is the client reading its host's stream. The loop
    // looks at the flags again on each turn because the main thread may begin closing the record
    // while the select thread is still reading.
    circular_queue *queue = incoming_queue_of(record);
    const bool from_host = record->slot.load() == NONE;
    uint8 block[maximum_packet_size];
    while (!(record->flags.load() & (_record_broken | _record_closing | _record_closed))) {
        uint32 size = sizeof block, flags = 0;
        if (from_host && queue) {
            const int32 room = circular_queue_free_space(queue);
            if (room <= 0) {
                // The socket stays readable: a short rest keeps the select thread
                // from spinning while the main thread makes room.
                const timespec moment = {0, 1000000};
                nanosleep(&moment, nullptr);
                return;
            }
            // Asking for no more than the free room means the write below cannot overflow: with
            // 100 bytes free at most 100 are read, and the main thread can only add room in the
            // meantime. A remote player's stream on the host has no such limit, so there a full
            // queue does break the connection.
            size = uint32(min_of(int32(size), room));
        }
        const int32 result = ProtocolReceive(ep, block, &size, &flags);
        if (result != 0) {
            // Having nothing left to read is the normal end of a pass. Another error is logged and
            // leaves the flags alone; the notifier's kNMEndpointDied case is what marks a dead
            // endpoint.
            if (result != kTCPNothingToRead)
                debug_print("Err %d on receive packet (dropping due to error)!", int(result));
            return;
        }
        if (size == 0)
            return;
        if (!queue || !circular_queue_write(block, int32(size), queue)) {
            if (queue) {
                debug_print("Unable to copy %d bytes into circular queue %s. This is bad!", int(size), queue->name);
                debug_print("Queue %s at 0x%lx", queue->name, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(queue)));
                debug_print("Read: %d Write: %d Size: %d", int(queue->read.load()), int(queue->write.load()),
                            int(queue->size));
            }
            // Raising the flag is all the select thread does. The main thread sees it in
            // service_endpoint_records and starts the close there.
            mark_record(record, _record_broken);
            return;
        }
    }
}

// No datagram enters a byte queue: a stray one is read and thrown away, so that it
// is not reported again on every pass of the select thread.
void discard_datagrams(endpoint *ep)
{
    uint8 block[maximum_packet_size];
    // The bound keeps a flood of datagrams from holding the select thread here; what is left after
    // 64 reads is taken on a later event.
    for (int32 i = 0; i < 64; ++i) {
        uint32 size = sizeof block, flags = 0;
        if (ProtocolReceivePacket(ep, block, &size, &flags) != 0 || size == 0)
            return;
    }
}

// Used for the listening endpoint, which has no queue for stream bytes. It is bounded to 64 reads
// like discard_datagrams.
void discard_stream_data(endpoint *ep)
{
    uint8 block[maximum_packet_size];
    for (int32 i = 0; i < 64; ++i) {
        uint32 size = sizeof block, flags = 0;
        if (ProtocolReceive(ep, block, &size, &flags) != 0 || size == 0)
            return;
    }
}




void free_record(endpoint_record *record)
{
    record->ep.store(nullptr);
    record->slot.store(int16(NONE));
    // The flags are cleared last, because a zero here is what lets claim_endpoint_record take the
    // record on the select thread. Cleared earlier, a newcomer's slot and endpoint could be
    // overwritten by the two stores above.
    record->flags.store(0);
}

int16 slot_index_of(const net_connection *connection, int16 player_id)
{
    // A slot index is not a position in the player list: this one indexes host->slots, while
    // find_host_player gives the index into host->players. The two must not be exchanged.
    return find_player_slot(connection, player_id);
}

bool is_own_player(const net_connection *connection, int16 player_id)
{
    return player_id == connection->own_player_id;
}

// ---- Sending queues over endpoints ----

// False when the endpoint failed: the caller drops the player or disconnects.
bool send_queue_over_record(circular_queue *queue, endpoint_record *record)
{
    // A missing or closing record counts as success, so that the caller does not drop a player
    // whose removal is already under way. The bytes simply stay in the queue.
    if (!record || (record->flags.load() & (_record_closing | _record_closed | _record_broken)))
        return true;
    endpoint *ep = record->ep.load();
    if (!ep)
        return true;
    for (;;) {
        const uint8 *bytes = nullptr;
        // Each turn sends one unbroken stretch of the queue and consumes just what the endpoint
        // took. If the run is 100 bytes and 60 are sent, the next turn starts at the 61st byte, so
        // a packet may leave in pieces and the receiver must frame it by its length.
        const int32 run = circular_queue_contiguous_run(queue, &bytes);
        if (run <= 0)
            return true;
        const int32 sent = ProtocolSend(ep, bytes, uint32(run), 0);
        if (sent < 0)
            return false;
        // Consuming more than the run held would move the read position past bytes that were never
        // sent, so such an answer is treated as a failed endpoint.
        if (sent > run) {
            debug_print("got an invalid ProtocoLSend error: %d (length: %d)", int(sent), int(run));
            return false;
        }
        // The endpoint takes nothing more for now; the rest stays queued for the next flush.
        if (sent == 0)
            return true;
        circular_queue_consume(queue, sent);
    }
}

void disconnect_this_machine(net_connection *connection)
{
    // This only marks the link. The next service_endpoint_records closes it, and the game gets its
    // disconnected status once the close is complete. Handlers can therefore call this in the
    // middle of a packet without the record vanishing under them.
    if (connection->client_record)
        mark_record(connection->client_record, _record_broken);
}

// ---- The host's player list ----

struct player_ids {
    int16 count;
    int16 ids[maximum_host_slots];
};

// The listed players' ids in list order, taken before a walk that may change the list.
player_ids listed_player_ids(const net_connection *connection)
{
    // Ids are copied rather than indexes because dropping a player shifts the list. Walkers look
    // each id up again and skip those that are gone. Without a host the list is empty, so callers
    // need no test of their own.
    player_ids list = {};
    const host_block *host = connection->host;
    for (int16 i = 0; host && i < host->player_count; ++i)
        list.ids[list.count++] = host->players[i].player_id;
    return list;
}

bool slot_routable(const player_slot &slot) { return (slot.flags & _slot_joined) && !(slot.flags & _slot_dropping); }

// Into a listed player's outgoing queue; a full queue drops the player.
bool write_to_player(net_connection *connection, int16 player_id, const void *packet)
{
    // The lookup also answers NONE when there is no host, which makes the host access below valid.
    const int16 slot = slot_index_of(connection, player_id);
    if (slot == NONE)
        return false;
    player_slot &s = connection->host->slots[slot];
    if (s.flags & _slot_dropping)
        return false;
    // The drop happens inside this call, so a caller that walks the players has to hold a snapshot
    // of ids, and must look up any slot or index again afterwards.
    if (!circular_queue_write(packet, packet_length(packet), &s.outgoing)) {
        circular_queue_overflow(&s.outgoing);
        drop_player(connection, player_id);
        return false;
    }
    return true;
}

// ---- What a remote player may send the host ----

// The transport's own rules for a packet from a remote player's slot; the game's
// packets also pass the network game's check. False drops the player.
bool packet_allowed_from_remote(net_connection *connection, int16 slot_index, void *packet)
{
    // This check also changes state: it records that a join was requested, and it hands the player
    // data in the packet to the game's rules before handle_player_data_update copies it. It must
    // therefore run exactly once for a packet, and before the packet is routed.
    host_block *host = connection->host;
    player_slot &slot = host->slots[slot_index];
    const uint16 type = packet_type(packet);
    const uint8 destination = packet_destination(packet);
    const int32 length = packet_length(packet);
    // Only the host is spoken to: a remote player never addresses another, nor everybody.
    if (destination != host_destination && destination != uint8(connection->own_player_id))
        return false;
    if (!(slot.flags & _slot_joined)) {
        // Before joining, one join request and nothing else.
        if (type != _join_request_packet || (slot.flags & _slot_join_requested))
            return false;
        // The flag makes the first request pass and a second one fail while the player is still
        // waiting. Once the player has joined, the switch below refuses a join request outright.
        slot.flags |= _slot_join_requested;
        return true;
    }
    switch (type) {
    case _join_request_packet:
        return false;
    case _player_data_update_packet:
        // Its own data only, of exactly the player data size, and of it only what the
        // player owns.
        if (length != packet_header_size + 2 + connection->player_data_size ||
            read_big_endian<int16>(bytes_of(packet) + packet_header_size) != slot.player_id)
            return false;
        // The rules get a pointer into the packet itself, so what they leave there is what the
        // handler stores and sends on to the players.
        connection->player_data_rules(connection, slot.player_id, bytes_of(packet) + packet_header_size + 2, false);
        return true;
    case _game_data_packet:
        return length - packet_header_size <= maximum_shared_game_data_size;
    case _still_here_packet:
        return length == packet_header_size;
    default:
        // A transport type not listed above is refused here, which drops the sender. Everything
        // without the transport flag is the game's to judge.
        if (type & transport_packet_flag)
            return false;
        return connection->check_game_packet(connection, slot.player_id, packet);
    }
}

// ---- Transport handlers ----

// Host: the sender's own data (checked above) or, from the host's own slot, any
// listed player's.
void handle_player_data_update(net_connection *connection, void *packet)
{
    // The size is tested again because the host's own packets skip packet_allowed_from_remote and
    // reach this handler unchecked.
    if (packet_length(packet) != packet_header_size + 2 + connection->player_data_size)
        return;
    // The source is the id drain_queue wrote into the packet from the queue it came out of,
    // whatever the sender had put there.
    if (find_host_player(connection, packet_source(packet)) == NONE)
        return;
    const int16 player_id = read_big_endian<int16>(bytes_of(packet) + packet_header_size);
    const int16 slot = slot_index_of(connection, player_id);
    const int16 index = find_host_player(connection, player_id);
    if (slot == NONE || index == NONE)
        return;
    // The slot holds the host's copy of the data, and send_player_entry reads it from there, so
    // the copy must come before the entry is sent out.
    std::memcpy(connection->host->slots[slot].data, bytes_of(packet) + packet_header_size + 2,
                size_t(connection->player_data_size));
    send_player_entry_to_all(connection, index);
}

void handle_host_game_data(net_connection *connection, void *packet)
{
    if (find_host_player(connection, packet_source(packet)) == NONE)
        return;
    const int32 length = packet_length(packet) - packet_header_size;
    if (length > maximum_shared_game_data_size)
        return;
    host_block *host = connection->host;
    // The new block replaces the old one, and its length is stored beside it because later joiners
    // are sent the same block by send_host_game_data_to.
    std::memcpy(host->game_data, bytes_of(packet) + packet_header_size, size_t(length));
    host->game_data_length = int16(length);
    send_host_game_data_to_all(connection);
}

// Client side. A malformed packet means the host broke the protocol: disconnect.
void handle_player_entry(net_connection *connection, void *packet)
{
    // Entries make sense while waiting for the host's answer or once joined. In another state they
    // are ignored, not taken as a broken protocol.
    if (connection->join_state != _joined_or_idle && connection->join_state != _waiting_for_acceptance)
        return;
    packet_reader reader;
    begin_reading_packet(&reader, packet);
    int16 player_id = 0;
    uint16 flags = 0;
    char name[join_text_size];
    const uint8 *data = nullptr;
    // The reads follow the order in build_player_entry_packet: id, flags, name, then the data
    // filling the rest exactly. The id must be at least 0 and below host_destination, since ids
    // share the one destination byte with the special addresses.
    if (!read_packet_i16(&reader, &player_id) || !read_packet_u16(&reader, &flags) ||
        !read_packet_string(&reader, join_text_size - 1, name) || player_id < 0 ||
        player_id >= host_destination || packet_bytes_left(&reader) != connection->player_data_size ||
        !read_packet_bytes(&reader, connection->player_data_size, &data)) {
        disconnect_this_machine(connection);
        return;
    }
    // Bit 0 marks the entry that describes the receiver itself. It is the host's acceptance: it
    // gives this machine its id, ends the waiting and starts the count of the host's silence
    // afresh.
    if (flags & 1) {
        connection->own_player_id = player_id;
        connection->join_state = _joined_or_idle;
        connection->last_heard_from_host = link_milliseconds();
    }
    // An entry for a player already listed carries changed data. This is how the host's
    // send_player_entry_to_all after an update arrives, so it must not add a second list entry.
    for (int16 i = 0; i < connection->player_list_count; ++i) {
        if (connection->player_list[i].player_id == player_id) {
            queue_player_changed_status(connection, player_id, data, connection->player_data_size);
            return;
        }
    }
    if (connection->player_list_count >= maximum_net_players) {
        disconnect_this_machine(connection);
        return;
    }
    queue_player_joined_status(connection, name, player_id, data, connection->player_data_size);
    net_player_list_entry &entry = connection->player_list[connection->player_list_count++];
    std::memset(&entry, 0, sizeof entry);
    string_format(entry.name, net_name_size, "%s", name);
    entry.player_id = player_id;
}

void handle_join_refused(net_connection *connection, void *packet)
{
    packet_reader reader;
    begin_reading_packet(&reader, packet);
    char reason[join_text_size];
    // The text is read before the state is looked at, so a malformed refusal disconnects in every
    // state, while a well-formed one that arrives when no answer is awaited is ignored.
    if (!read_packet_string(&reader, join_text_size - 1, reason)) {
        disconnect_this_machine(connection);
        return;
    }
    if (connection->join_state != _waiting_for_acceptance)
        return;
    // The buffer is optional, but when given it must hold join_text_size bytes.
    if (connection->error_text)
        string_format(connection->error_text, join_text_size, "%s", reason);
    connection->join_state = _join_refused;
}

void handle_player_left(net_connection *connection, void *packet)
{
    if (packet_length(packet) != packet_header_size + 2) {
        disconnect_this_machine(connection);
        return;
    }
    if (connection->join_state != _joined_or_idle)
        return;
    const int16 player_id = read_big_endian<int16>(bytes_of(packet) + packet_header_size);
    // Being told of its own leaving means the host removed this player. The game gets a
    // disconnected status in place of a player-left one, and removed_by_host lets it tell this
    // from a lost link.
    if (player_id == connection->own_player_id) {
        connection->join_state = _joined_or_idle;
        connection->removed_by_host = true;
        queue_disconnected_status(connection);
        connection->player_list_count = 0;
        return;
    }
    for (int16 i = 0; i < connection->player_list_count; ++i) {
        if (connection->player_list[i].player_id != player_id)
            continue;
        queue_player_left_status(connection, player_id);
        // Closes the gap and keeps the order of the others. With 5 entries and i = 1, the 3
        // entries behind it move down by one. An id that is not in the list falls out of the loop
        // without effect.
        std::memmove(&connection->player_list[i], &connection->player_list[i + 1],
                     sizeof(net_player_list_entry) * size_t(connection->player_list_count - i - 1));
        --connection->player_list_count;
        return;
    }
}

void handle_game_data_from_host(net_connection *connection, void *packet)
{
    const int32 length = packet_length(packet) - packet_header_size;
    if (length > maximum_shared_game_data_size) {
        disconnect_this_machine(connection);
        return;
    }
    queue_game_data_status(connection, bytes_of(packet) + packet_header_size, length);
}

void handle_game_ended(net_connection *connection, void *packet)
{
    if (packet_length(packet) != packet_header_size) {
        disconnect_this_machine(connection);
        return;
    }
    // Only the status is queued; the link itself stays as it is until one side closes it.
    queue_disconnected_status(connection);
}

// A transport packet delivered here: the host's handlers for what its slots route to
// it (answer 0, draining goes on), the client's for what reaches the client incoming
// queue (answer 1: one per pump, so that the join loop sees each change).
int32 handle_transport_packet(net_connection *connection, void *packet, bool from_slot)
{
    const uint16 type = packet_type(packet);
    if (from_slot) {
        switch (type) {
        case _join_request_packet:
            handle_join_request(connection, packet_source(packet), packet);
            break;
        case _player_data_update_packet:
            handle_player_data_update(connection, packet);
            break;
        case _game_data_packet:
            handle_host_game_data(connection, packet);
            break;
        // A still-here packet ends up here. It has done its work already, since drain_queue set
        // the slot's last_heard before routing it.
        default:
            break;   // no handler: discarded
        }
        return 0;
    }
    switch (type) {
    case _player_entry_packet:
        handle_player_entry(connection, packet);
        return 1;
    case _join_refused_packet:
        handle_join_refused(connection, packet);
        return 1;
    case _player_left_packet:
        handle_player_left(connection, packet);
        return 1;
    case _host_game_data_packet:
        handle_game_data_from_host(connection, packet);
        return 1;
    case _game_ended_packet:
        handle_game_ended(connection, packet);
        return 1;
    default:
        // A host's packet of a kind the host never sends its players.
        disconnect_this_machine(connection);
        return 1;
    }
}

// A client hears transport packets only from the host's transport and game packets
// only from the host's game.
bool client_packet_from_host(const net_connection *connection, const void *packet)
{
    // The host's client queue is filled by flush from its own slot, not from a socket, so there is
    // no foreign sender to check.
    if (connection->host)
        return true;
    const uint16 type = packet_type(packet);
    return (type & transport_packet_flag) ? packet_source(packet) == transport_source : packet_source(packet) == 0;
}

// ---- Draining and routing ----

void route_from_slot(net_connection *connection, void *packet)
{
    host_block *host = connection->host;
    const uint8 destination = packet_destination(packet);
    // A packet for the host may carry either the special host address or the host player's own id.
    // Both end here and neither passes through an outgoing queue.
    if (destination == host_destination || destination == uint8(connection->own_player_id)) {
        if (packet_type(packet) & transport_packet_flag)
            handle_transport_packet(connection, packet, true);
        else
            connection->handle_packet(connection, packet);
        return;
    }
    if (destination == everybody_destination) {
        // Every joined player in list order, the host's own slot included: the host's
        // game sees broadcasts in the same order as everybody else's.
        const player_ids list = listed_player_ids(connection);
        // The slot is looked up anew for each id, because writing to one player may drop it and
        // change the list during the walk.
        for (int16 i = 0; i < list.count; ++i) {
            const int16 slot = slot_index_of(connection, list.ids[i]);
            if (slot != NONE && slot_routable(host->slots[slot]))
                write_to_player(connection, list.ids[i], packet);
        }
        return;
    }
    // A packet for an unknown, unjoined or leaving player is discarded without a word to the
    // sender.
    const int16 slot = slot_index_of(connection, destination);
    if (slot != NONE && slot_routable(host->slots[slot]))
        write_to_player(connection, destination, packet);
}

// Takes whole packets until none is left. With a routing id (host only) the packet's
// source becomes that player's id and it is routed; otherwise it is delivered here.
void drain_queue(net_connection *connection, circular_queue *queue, int16 routing_id, bool status)
{
    uint8 packet[maximum_packet_size];
    // The arguments give three uses: status packets for the game, a slot's packets with its
    // player's id, and the client's incoming queue. The last counts as coming from the host, also
    // on the host itself, where flush fills that queue.
    const bool from_host = !status && routing_id == NONE;
    for (;;) {
        const queue_packet_result result = circular_queue_peek_packet(queue, packet, sizeof packet);
        if (result == _no_whole_packet)
            return;
        // The time is noted before the test for waiting below, so a client whose game holds
        // packets back does not take its host for silent.
        if (result == _packet_taken && from_host)
            connection->last_heard_from_host = link_milliseconds();
        // What the game cannot take yet stays first in the queue, and all behind it.
        if (result == _packet_taken && from_host && connection->packet_waits(connection, packet))
            return;
        // The packet leaves the queue before it is handled, and the handler works on the local
        // copy. A handler that pumps again then finds the next packet, not the same one twice.
        if (result == _packet_taken)
            circular_queue_consume(queue, packet_length(packet));
        // The remedy depends on whose bytes these are: a remote player is dropped, a client gives
        // up its link, and the host empties a queue of its own, having no link to close.
        if (result == _packet_framing_error) {
            // A stream whose next length no packet can have cannot be framed again.
            if (routing_id != NONE && !is_own_player(connection, routing_id))
                drop_player(connection, routing_id);
            else if (!connection->host)
                disconnect_this_machine(connection);
            else
                reset_circular_queue(queue);
            return;
        }
        if (status) {
            connection->handle_packet(connection, packet);
            continue;
        }
        if (routing_id != NONE) {
            // Writing the source here keeps a player from sending under another's id; the handlers
            // and the other players rely on it.
            set_packet_source(packet, uint8(routing_id));
            // Looked up again for every packet, because handling the one before may have removed
            // this player or begun dropping it.
            const int16 slot = slot_index_of(connection, routing_id);
            if (slot == NONE || (connection->host->slots[slot].flags & _slot_dropping))
                return;
            if (!is_own_player(connection, routing_id) && !packet_allowed_from_remote(connection, slot, packet)) {
                debug_print("dropping player #%d: a packet of type 0x%x it may not send", int(routing_id),
                            unsigned(packet_type(packet)));
                drop_player(connection, routing_id);
                return;
            }
            // Only a packet that passed the check counts as a sign of life. The host's own packets
            // set the time too, though player_silence answers 0 for the host's player.
            connection->host->slots[slot].last_heard = link_milliseconds();
            route_from_slot(connection, packet);
            continue;
        }
        if (!client_packet_from_host(connection, packet)) {
            disconnect_this_machine(connection);
            return;
        }
        // One transport packet ends the drain; game packets go on. With an entry, a game packet
        // and another entry queued, the first pump handles the first entry, and the second pump
        // handles the game packet and then the second entry.
        if (packet_type(packet) & transport_packet_flag) {
            if (handle_transport_packet(connection, packet, false))
                return;
        } else {
            connection->handle_packet(connection, packet);
        }
    }
}

// ---- The pump's steps ----

// Main thread: acts on what the notifiers flagged. Accepted connections are listed,
// broken ones closed, closed ones removed.
void service_endpoint_records(net_connection *connection)
{
    host_block *host = connection->host;
    // The exchange takes the notifier's flag and clears it in one step, so one report leads to one
    // close. The listener pointer is kept until the close is reported complete, which the next
    // test acts on.
    if (host && connection->listener_broken.exchange(false) && host->listener) {
        const int32 result = ProtocolCloseEndpoint(host->listener, 1);
        if (result != 0)
            debug_print("Err %d on ProtocolCloseEndpoint! (in response to kNMEndpointDied on server endpoint)",
                        int(result));
    }
    if (host && host->listener_closed.load()) {
        host->listener = nullptr;
        host->accepting.store(false);
    }
    for (endpoint_record &record : connection->records) {
        // This snapshot decides what to start in this pass. The flags are loaded again further
        // down, because the select thread, or the close begun here, may have raised the closed
        // flag since.
        const uint16 flags = record.flags.load();
        if (!(flags & _record_in_use))
            continue;
        // The closing and closed flags are tested so that a broken record is closed once, not
        // again on each pump until the close completes.
        if ((flags & _record_broken) && !(flags & (_record_closing | _record_closed)))
            close_endpoint_record(&record, false);
        if (host && (flags & _record_accepted) && !(flags & (_record_listed | _record_closed))) {
            // The player is listed here and not in the notifier, because the player list belongs
            // to the main thread. It enters without a name, as its join request has yet to come.
            // If listing fails, the record stays unmarked and is tried again on the next pump.
            const int16 slot = record.slot.load();
            if (slot != NONE && add_host_player(connection, "", &record, next_free_player_id(connection), slot))
                mark_record(&record, _record_listed);
        }
        if (record.flags.load() & _record_closed) {
            // A listed player is removed with its slot; one that closed before being listed has
            // only a claimed slot to give back. On a client, drain_queue stops after each
            // transport packet, so it is called repeatedly; the bound ends the loop when
            // packet_waits keeps refusing the first packet.
            const int16 slot = record.slot.load();
            if (host && slot != NONE) {
                if (record.flags.load() & _record_listed)
                    remove_host_player(connection, host->slots[slot].player_id, true);
                else
                    release_player_slot(host, slot);
            } else if (connection->client_record == &record) {
                // What arrived before the close is the host's last word: it is heard
                // before the game hears that the connection is gone.
                for (int32 i = 0; i < maximum_net_players * 4 && !circular_queue_is_empty(&connection->client_incoming); ++i)
                    drain_queue(connection, &connection->client_incoming, int16(NONE), false);
                connection->client_record = nullptr;
                connection->player_list_count = 0;
                queue_disconnected_status(connection);
            }
            // Freed last: until then the record still names the slot, and the select thread cannot
            // hand it to a newcomer.
            free_record(&record);
        }
    }
}

// Main thread, host: refused players leave once their refusal has gone out; a player
// that has not asked to join within join_request_limit() of its connection is dropped.
void service_player_slots(net_connection *connection)
{
    host_block *host = connection->host;
    if (!host)
        return;
    // This is the transport clock, not the link clock that measures silences; it has to be the one
    // listed_at was taken from.
    const uint32 now = transport_milliseconds();
    const player_ids list = listed_player_ids(connection);
    for (int16 i = 0; i < list.count; ++i) {
        const int16 slot = slot_index_of(connection, list.ids[i]);
        if (slot == NONE || is_own_player(connection, list.ids[i]))
            continue;
        // A refusal written during one pump's dispatch is sent by the flush of the next pump, and
        // the player is dropped in the pump after that, when the queue is found empty. The waiting
        // time is an unsigned difference and survives the clock's wrap: listed at 4294967000 and
        // now at 704 gives 1000 milliseconds.
        player_slot &s = host->slots[slot];
        if ((s.flags & _slot_close_when_sent) && circular_queue_is_empty(&s.outgoing))
            drop_player(connection, list.ids[i]);
        else if (!(s.flags & (_slot_joined | _slot_dropping)) && now - s.listed_at > join_request_limit())
            drop_player(connection, list.ids[i]);
    }
}

void flush(net_connection *connection)
{
    if (connection->client_record &&
        !send_queue_over_record(&connection->client_outgoing, connection->client_record))
        disconnect_this_machine(connection);
    host_block *host = connection->host;
    if (!host)
        return;
    // A snapshot again, since a failed send drops the player in the middle of the walk.
    const player_ids list = listed_player_ids(connection);
    for (int16 i = 0; i < list.count; ++i) {
        const int16 slot = slot_index_of(connection, list.ids[i]);
        if (slot == NONE)
            continue;
        player_slot &s = host->slots[slot];
        // The host's player has no socket: its outgoing bytes are copied straight into the client
        // incoming queue, and the dispatch later in the same pump delivers them.
        if (is_own_player(connection, list.ids[i])) {
            if (!circular_queue_copy(&s.outgoing, &connection->client_incoming))
                circular_queue_overflow(&connection->client_incoming);
        } else if (s.record && !send_queue_over_record(&s.outgoing, s.record)) {
            drop_player(connection, list.ids[i]);
        }
    }
}

void idle_endpoints(net_connection *connection)
{
    if (connection->host && connection->host->accepting.load() && connection->host->listener)
        ProtocolIdle(connection->host->listener);
    for (endpoint_record &record : connection->records) {
        // Records being closed are left alone. A record claimed but not yet accepted has no
        // endpoint, because the notifier stores it only on accept completion, hence the test for
        // null.
        const uint16 flags = record.flags.load();
        if ((flags & _record_in_use) && !(flags & (_record_closing | _record_closed)))
            if (endpoint *ep = record.ep.load())
                ProtocolIdle(ep);
    }
}

// A pump after a gap forgives everybody the gap; a joined player says it is there.
void note_silences_at_pump(net_connection *connection)
{
    // Must run first in a pump. A machine that stood still for longer than pump_gap_forgiven would
    // otherwise count its own pause as the silence of everybody else. A last_pump of 0 means there
    // was no pump before and so no gap to forgive.
    const uint32 now = link_milliseconds();
    if (connection->last_pump != 0 && now - connection->last_pump > pump_gap_forgiven) {
        connection->last_heard_from_host = now;
        if (host_block *host = connection->host)
            for (player_slot &slot : host->slots)
                slot.last_heard = now;
    }
    connection->last_pump = now;
    if (!connection->host && connection->client_record && connection->state == _connection_joined_or_hosting &&
        connection->join_state == _joined_or_idle && now - connection->last_still_here_sent >= still_here_interval) {
        // Only a joined client sends this, to be heard while its game has nothing to say. The time
        // is noted only when the packet was queued, so a failure is tried again on the next pump.
        uint8 packet[maximum_packet_size];
        start_packet(packet, _still_here_packet, host_destination);
        if (net_send_packet(connection, packet, false))
            connection->last_still_here_sent = now;
    }
}

void dispatch(net_connection *connection)
{
    // Statuses wait in their queue until the join is over or the connection is being disposed of.
    // They are drained before the incoming packets, so a status that a handler below queues is
    // delivered by a later dispatch.
    if (connection->state == _connection_joined_or_hosting || connection->state == _connection_being_disposed)
        drain_queue(connection, &connection->client_status, int16(NONE), true);
    drain_queue(connection, &connection->client_incoming, int16(NONE), false);
    if (!connection->host)
        return;
    // Slots are drained in list order, each until no whole packet is left. A player already being
    // dropped is passed over, and its remaining packets go unheard.
    const player_ids list = listed_player_ids(connection);
    for (int16 i = 0; i < list.count; ++i) {
        const int16 slot = slot_index_of(connection, list.ids[i]);
        if (slot != NONE && !(connection->host->slots[slot].flags & _slot_dropping))
            drain_queue(connection, &connection->host->slots[slot].incoming, list.ids[i], false);
    }
}

void write_status(net_connection *connection, const void *packet)
{
    // The game follows the player list through these packets, so one that does not fit cannot be
    // passed over: the link is given up.
    if (!circular_queue_write(packet, packet_length(packet), &connection->client_status)) {
        debug_print("Unable to copy %d bytes into circular queue %s. This is bad!", int(packet_length(packet)),
                    connection->client_status.name);
        disconnect_this_machine(connection);
    }
}

void start_status(uint8 *packet, net_connection *connection, uint16 type)
{
    // A status packet looks like one from the transport to this machine's own player. It never
    // leaves the machine: it goes into client_status and from there to the game's handler.
    start_packet(packet, type, uint8(connection->own_player_id));
    set_packet_source(packet, transport_source);
}

} // namespace

// ---- Records and slots ----

namespace {

// Select thread: closes a waiting connection for a newcomer, unless its player has
// joined meanwhile (the join and the eviction each change the flags only if the other
// has not).
bool evict_waiting_record(endpoint_record *record)
{
    // A failed exchange loads the current flags, so the conditions are tested again before another
    // try. If the join sets its flag between the load and the exchange, the exchange fails, the
    // loop sees the joined flag and the answer is false. Success only marks the record; the main
    // thread closes it, so its place in the array is not free yet.
    uint16 flags = record->flags.load();
    while ((flags & _record_accepted) &&
           !(flags & (_record_joined | _record_broken | _record_closing | _record_closed | _record_refused)))
        if (record->flags.compare_exchange_weak(flags, uint16(flags | _record_broken)))
            return true;
    return false;
}

} // namespace

endpoint_record *claim_endpoint_record(net_connection *connection, int16 slot)
{
    // Joined players take the places the limit allows; connections still waiting to
    // join are counted apart. A refused player's record stays until its refusal has
    // gone out and it has closed, but its place is free at once: a player retrying
    // with the password connects again before then. Records closing take no place.
    int16 joined = 0, waiting = 0;
    endpoint_record *longest_waiting = nullptr;
    for (endpoint_record &r : connection->records) {
        const uint16 flags = r.flags.load();
        if (!(flags & _record_in_use) || (flags & (_record_refused | _record_broken | _record_closing | _record_closed)))
            continue;
        if (flags & _record_joined) {
            ++joined;
        } else {
            ++waiting;
            // The signed difference finds the earlier connection and still holds when the counter
            // wraps: orders 5 and 9 give -4, so 5 has waited longer.
            if (!longest_waiting || int32(r.accepted_order.load() - longest_waiting->accepted_order.load()) < 0)
                longest_waiting = &r;
        }
    }
    // Waiting connections do not count against this limit. With a limit of 4, a newcomer is let in
    // while 3 have joined and turned away when 4 have.
    if (joined + 1 > connection->record_limit.load())
        return nullptr;
    // Only the longest waiting connection is tried. If it has joined meanwhile, or its accept is
    // not complete, the newcomer is turned away.
    if (waiting >= maximum_waiting_connections && !(longest_waiting && evict_waiting_record(longest_waiting)))
        return nullptr;
    // The last free record is taken first, as records are handed out again.
    for (int16 i = maximum_endpoint_records - 1; i >= 0; --i) {
        endpoint_record &r = connection->records[i];
        // Moving the flags from 0 to in-use claims the record in one step. The fields are filled
        // in afterwards, which is sound because the main thread lists or frees a record only on
        // flags that are raised later.
        uint16 expected = 0;
        if (r.flags.compare_exchange_strong(expected, _record_in_use)) {
            r.connection = connection;
            r.slot.store(slot);
            r.ep.store(nullptr);
            r.accepted_order.store(connection->accepted_count.fetch_add(1));
            return &r;
        }
    }
    return nullptr;
}

// A claimed slot is hidden from find_player_slot, which wants the listed state, so nothing is
// routed to it until the main thread has listed its player. NONE means that all slots are taken.
int16 claim_player_slot(host_block *host)
{
    for (int16 i = 0; i < maximum_host_slots; ++i) {
        int16 expected = _slot_free;
        if (host->slots[i].state.compare_exchange_strong(expected, _slot_claimed))
            return i;
    }
    return NONE;
}

// The slot must be clean before its state says free, because claim_player_slot may take it on the
// select thread at that very moment. The endpoint record is not touched; its owner frees it.
void release_player_slot(host_block *host, int16 slot)
{
    player_slot &s = host->slots[slot];
    reset_circular_queue(&s.incoming);
    reset_circular_queue(&s.outgoing);
    s.player_id = int16(NONE);
    s.record = nullptr;
    s.flags = 0;
    s.state.store(_slot_free);
}

// ---- Header, builders and readers ----

uint16 packet_type(const void *packet) { return read_big_endian<uint16>(bytes_of(packet)); }
// Includes the header, so a packet with a two-byte payload reports packet_header_size + 2. The
// handlers subtract the header themselves.
int32 packet_length(const void *packet) { return read_big_endian<uint16>(bytes_of(packet) + 2); }
uint8 packet_destination(const void *packet) { return bytes_of(packet)[4]; }
uint8 packet_source(const void *packet) { return bytes_of(packet)[5]; }
void set_packet_source(void *packet, uint8 source) { bytes_of(packet)[5] = source; }
void set_packet_destination(void *packet, uint8 destination) { bytes_of(packet)[4] = destination; }

void start_packet(void *packet, uint16 type, uint8 destination)
{
    // Clears the header, so the source stays 0 until net_send_packet or start_status writes it.
    // The buffer should hold maximum_packet_size bytes, the bound up to which the append functions
    // write.
    uint8 *p = bytes_of(packet);
    std::memset(p, 0, packet_header_size);
    write_big_endian<uint16>(p, type);
    set_packet_length(packet, packet_header_size);
    p[4] = destination;
}

bool append_packet_data(void *packet, const void *data, int32 size)
{
    // The length in the header serves as the write position, so fields land in call order. Data
    // that does not fit leaves the packet unchanged. A size of 0 succeeds without touching the
    // data pointer.
    const int32 length = packet_length(packet);
    if (size < 0 || length + size > maximum_packet_size)
        return false;
    if (size > 0)
        std::memcpy(bytes_of(packet) + length, data, size_t(size));
    set_packet_length(packet, length + size);
    return true;
}

bool append_packet_u16(void *packet, uint16 value)
{
    uint8 bytes[2];
    write_big_endian<uint16>(bytes, value);
    return append_packet_data(packet, bytes, 2);
}

bool append_packet_u32(void *packet, uint32 value)
{
    uint8 bytes[4];
    write_big_endian<uint32>(bytes, value);
    return append_packet_data(packet, bytes, 4);
}

bool append_packet_string(void *packet, const char *text)
{
    // The terminating zero goes along, since read_packet_string finds the end by it: "ab" takes
    // three bytes.
    return append_packet_data(packet, text, int32(std::strlen(text)) + 1);
}

void begin_reading_packet(packet_reader *reader, const void *packet, int32 offset)
{
    reader->packet = bytes_of(packet);
    reader->length = packet_length(packet);
    reader->offset = offset;
    // An offset past the packet's end makes the reader fail from the start, so no later read can
    // leave the packet.
    reader->failed = offset > reader->length;
}

bool read_packet_bytes(packet_reader *reader, int32 size, const uint8 **bytes)
{
    // A failure sticks: every later read fails too, so a chain of reads can be tested once at its
    // end. The bytes are not copied; the returned pointer is good only as long as the packet
    // buffer.
    if (reader->failed || size < 0 || reader->offset + size > reader->length) {
        reader->failed = true;
        return false;
    }
    *bytes = reader->packet + reader->offset;
    reader->offset += size;
    return true;
}

bool read_packet_u16(packet_reader *reader, uint16 *value)
{
    const uint8 *p = nullptr;
    if (!read_packet_bytes(reader, 2, &p))
        return false;
    *value = read_big_endian<uint16>(p);
    return true;
}

bool read_packet_i16(packet_reader *reader, int16 *value)
{
    uint16 v = 0;
    if (!read_packet_u16(reader, &v))
        return false;
    *value = int16(v);
    // Signed values travel as their 16-bit pattern, so 0xFFFF reads back as -1.
    return true;
}

bool read_packet_u32(packet_reader *reader, uint32 *value)
{
    const uint8 *p = nullptr;
    if (!read_packet_bytes(reader, 4, &p))
        return false;
    *value = read_big_endian<uint32>(p);
    return true;
}

bool read_packet_string(packet_reader *reader, int32 maximum_length, char *text)
{
    if (reader->failed)
        return false;
    const int32 left = reader->length - reader->offset;
    // The search stops at the packet's end, so a string without its zero fails instead of running
    // on into the buffer.
    const void *end = std::memchr(reader->packet + reader->offset, 0, size_t(max_of(left, int32(0))));
    if (!end) {
        reader->failed = true;
        return false;
    }
    const int32 length = int32(static_cast<const uint8 *>(end) - (reader->packet + reader->offset));
    // The maximum leaves out the terminating zero, so the caller's buffer needs one byte more, as
    // with join_text_size - 1 and a buffer of join_text_size. A longer string fails the reader; it
    // is not cut short.
    if (length > maximum_length) {
        reader->failed = true;
        return false;
    }
    std::memcpy(text, reader->packet + reader->offset, size_t(length) + 1);
    reader->offset += length + 1;
    return true;
}

// A failed reader reports 0 just like one read to its end, so the results of the reads must be
// looked at as well.
int32 packet_bytes_left(const packet_reader *reader) { return reader->failed ? 0 : reader->length - reader->offset; }

// ---- Sending ----

bool net_send(net_connection *connection, void *packet) { return net_send_packet(connection, packet, false); }

bool net_send_packet(net_connection *connection, void *packet, bool host_flag)
{
    // The source is set here, over whatever the builder left. Transport packets from the host need
    // the flag, because client_packet_from_host accepts those types only from transport_source.
    set_packet_source(packet, host_flag ? transport_source : uint8(connection->own_player_id));
    bytes_of(packet)[6] = 0;
    bytes_of(packet)[7] = 0;
    const uint8 destination = packet_destination(packet);
    if (connection->host) {
        if (destination == host_destination || destination == everybody_destination) {
            // The same road as a remote player's packet: through the host's own slot.
            const int16 slot = slot_index_of(connection, connection->own_player_id);
            if (slot != NONE)
                circular_queue_write(packet, packet_length(packet), &connection->host->slots[slot].incoming);
            return true;
        }
        // A packet for a single player skips that road and goes straight into the player's
        // outgoing queue. False means the player is unknown, leaving, or was just dropped for a
        // full queue.
        return write_to_player(connection, destination, packet);
    }
    // A client has one way out, whatever the destination byte says. A full queue ends the link,
    // since a lost packet would leave a hole in the stream.
    if (!circular_queue_write(packet, packet_length(packet), &connection->client_outgoing)) {
        disconnect_this_machine(connection);
        return false;
    }
    return true;
}

void net_idle(net_connection *connection)
{
    // The order matters: silences are forgiven before anything reads them, dead records are
    // cleared before the flush writes to them, and dispatch comes last, so that answers to what it
    // delivers go out with the next pump. The depth counts pumps started from within a handler.
    ++connection->pump_depth;
    note_silences_at_pump(connection);
    // Without endpoints (a game carried by the service) the flush still moves the
    // host's own packets to its game; there is nothing to send.
    if (connection->kind == _connection_over_endpoints)
        service_endpoint_records(connection);
    service_player_slots(connection);
    flush(connection);
    if (connection->kind == _connection_over_endpoints)
        idle_endpoints(connection);
    dispatch(connection);
    // The connection is still used after dispatch, so a handler must not free it while the depth
    // is above zero. The hook comes after the count is taken back.
    --connection->pump_depth;
    get_network_hooks().process_system_events();
}

// ---- Lookups ----

int16 own_player_id(const net_connection *connection) { return connection->own_player_id; }
bool is_host_connection(const net_connection *connection) { return connection->is_host != 0; }

bool connection_is_open(const net_connection *connection)
{
    // Accepts null, unlike the two lookups above, so it can be asked before a connection exists.
    return connection && connection->state != _connection_none && connection->state != _connection_being_disposed;
}

// Answers the position in the player list, which holds good only until a player is added or
// removed.
int16 find_host_player(const net_connection *connection, int16 player_id)
{
    const host_block *host = connection->host;
    for (int16 i = 0; host && i < host->player_count; ++i)
        if (host->players[i].player_id == player_id)
            return i;
    return int16(NONE);
}

int16 find_player_slot(const net_connection *connection, int16 player_id)
{
    const host_block *host = connection->host;
    // NONE is turned away first because released slots carry NONE as their player id.
    if (!host || player_id == NONE)
        return int16(NONE);
    for (int16 i = 0; i < maximum_host_slots; ++i)
        if (host->slots[i].state.load() == _slot_listed && host->slots[i].player_id == player_id)
            return i;
    return int16(NONE);
}

bool host_player_joined(const net_connection *connection, int16 player_id)
{
    const int16 slot = find_player_slot(connection, player_id);
    // A player that is listed but still waiting to join, or already being dropped, does not count.
    // The senders to all use this to choose their receivers.
    return slot != NONE && slot_routable(connection->host->slots[slot]);
}

// ---- Builders ----

void build_join_request(void *packet, const char *name, const char *password, const void *data, int32 length)
{
    // The data goes last and without a length: it is whatever remains after the two strings.
    start_packet(packet, _join_request_packet, host_destination);
    append_packet_string(packet, name);
    append_packet_string(packet, password);
    append_packet_data(packet, data, length);
}

void build_player_data_update(void *packet, int16 player_id, const void *data, int32 length)
{
    // The layout must match the size test in packet_allowed_from_remote, so the length given has
    // to be the connection's player data size.
    start_packet(packet, _player_data_update_packet, host_destination);
    append_packet_u16(packet, uint16(player_id));
    append_packet_data(packet, data, length);
}

void build_game_data_packet(void *packet, const void *data, int32 length)
{
    start_packet(packet, _game_data_packet, host_destination);
    append_packet_data(packet, data, length);
}

void build_player_entry_packet(void *packet, uint8 destination, int16 player_id, uint16 flags, const char *name,
                               const void *data, int32 length)
{
    // The field order is the one handle_player_entry reads. The client disconnects over a data
    // length other than its own player data size.
    start_packet(packet, _player_entry_packet, destination);
    append_packet_u16(packet, uint16(player_id));
    append_packet_u16(packet, flags);
    append_packet_string(packet, name);
    append_packet_data(packet, data, length);
}

void build_join_refused_packet(void *packet, uint8 destination, const char *reason)
{
    start_packet(packet, _join_refused_packet, destination);
    append_packet_string(packet, reason);
}

void build_player_left_packet(void *packet, uint8 destination, int16 player_id)
{
    start_packet(packet, _player_left_packet, destination);
    append_packet_u16(packet, uint16(player_id));
}

void build_host_game_data_packet(void *packet, uint8 destination, const void *data, int32 length)
{
    start_packet(packet, _host_game_data_packet, destination);
    append_packet_data(packet, data, length);
}

void build_game_ended_packet(void *packet, uint8 destination) { start_packet(packet, _game_ended_packet, destination); }

// ---- Senders ----

bool send_join_request(net_connection *connection, const void *data, int32 length)
{
    uint8 packet[maximum_packet_size];
    build_join_request(packet, connection->player_name, connection->password, data, length);
    return net_send_packet(connection, packet, false);
}

bool send_player_data_update(net_connection *connection, int16 player_id, const void *data)
{
    uint8 packet[maximum_packet_size];
    // The data must hold player_data_size bytes, as no length is passed in.
    build_player_data_update(packet, player_id, data, connection->player_data_size);
    return net_send_packet(connection, packet, false);
}

bool send_game_data(net_connection *connection, const void *data, int32 length)
{
    // The same limit the host applies on arrival, where a longer block from a remote player gets
    // the sender dropped.
    if (length < 0 || length > maximum_shared_game_data_size)
        return false;
    uint8 packet[maximum_packet_size];
    build_game_data_packet(packet, data, length);
    return net_send_packet(connection, packet, false);
}

bool send_player_entry(net_connection *connection, int16 to_index, int16 about_index, uint16 flags)
{
    const host_block *host = connection->host;
    // Both arguments are positions in the player list, not ids. The name comes from the list, but
    // the data comes from the slot of the player described.
    if (!host || to_index < 0 || to_index >= host->player_count || about_index < 0 || about_index >= host->player_count)
        return false;
    const net_player_list_entry &to = host->players[to_index];
    const net_player_list_entry &about = host->players[about_index];
    const int16 slot = find_player_slot(connection, about.player_id);
    if (slot == NONE)
        return false;
    uint8 packet[maximum_packet_size];
    build_player_entry_packet(packet, uint8(to.player_id), about.player_id, flags, about.name,
                              host->slots[slot].data, connection->player_data_size);
    return net_send_packet(connection, packet, true);
}

void send_player_entry_to_all(net_connection *connection, int16 about_index)
{
    // Players still waiting to join are left out; they have no list of their own to keep up to
    // date yet.
    const player_ids list = listed_player_ids(connection);
    for (int16 i = 0; i < list.count; ++i) {
        const int16 index = find_host_player(connection, list.ids[i]);
        if (index != NONE && host_player_joined(connection, list.ids[i]))
            send_player_entry(connection, index, about_index);
    }
}

bool send_player_left(net_connection *connection, int16 to_player_id, int16 player_id)
{
    uint8 packet[maximum_packet_size];
    // Only the id is sent, so this works for a player that is no longer listed.
    build_player_left_packet(packet, uint8(to_player_id), player_id);
    return net_send_packet(connection, packet, true);
}

void send_player_left_to_all(net_connection *connection, int16 player_id)
{
    const player_ids list = listed_player_ids(connection);
    for (int16 i = 0; i < list.count; ++i)
        if (host_player_joined(connection, list.ids[i]))
            send_player_left(connection, list.ids[i], player_id);
}

bool send_host_game_data_to(net_connection *connection, int16 to_player_id)
{
    const host_block *host = connection->host;
    // False until some player has supplied shared data; an empty block is never sent.
    if (!host || host->game_data_length <= 0)
        return false;
    uint8 packet[maximum_packet_size];
    build_host_game_data_packet(packet, uint8(to_player_id), host->game_data, host->game_data_length);
    return net_send_packet(connection, packet, true);
}

void send_host_game_data_to_all(net_connection *connection)
{
    const player_ids list = listed_player_ids(connection);
    for (int16 i = 0; i < list.count; ++i)
        if (host_player_joined(connection, list.ids[i]))
            send_host_game_data_to(connection, list.ids[i]);
}

bool send_join_refused(net_connection *connection, int16 to_player_id, const char *reason)
{
    uint8 packet[maximum_packet_size];
    // The refusal goes through write_to_player, which takes nothing for a player being dropped. It
    // must be queued before the drop begins.
    build_join_refused_packet(packet, uint8(to_player_id), reason);
    return net_send_packet(connection, packet, true);
}

// ---- Status packets ----

void queue_player_joined_status(net_connection *connection, const char *name, int16 player_id, const void *data,
                                int32 length)
{
    uint8 packet[maximum_packet_size];
    start_status(packet, connection, _player_joined_status);
    // The name takes a fixed net_name_size bytes, unlike the variable string in a player entry, so
    // the id and data after it lie at fixed offsets. The zeroed buffer keeps the bytes after the
    // name defined.
    char padded[net_name_size] = {};
    string_format(padded, net_name_size, "%s", name);
    append_packet_data(packet, padded, net_name_size);
    append_packet_u16(packet, uint16(player_id));
    append_packet_data(packet, data, length);
    write_status(connection, packet);
}

void queue_player_left_status(net_connection *connection, int16 player_id)
{
    uint8 packet[maximum_packet_size];
    start_status(packet, connection, _player_left_status);
    append_packet_u16(packet, uint16(player_id));
    write_status(connection, packet);
}

void queue_disconnected_status(net_connection *connection)
{
    uint8 packet[maximum_packet_size];
    start_status(packet, connection, _disconnected_status);
    write_status(connection, packet);
}

void queue_player_changed_status(net_connection *connection, int16 player_id, const void *data, int32 length)
{
    uint8 packet[maximum_packet_size];
    start_status(packet, connection, _player_changed_status);
    append_packet_u16(packet, uint16(player_id));
    // The length is written out here, after the id, so the receiver need not work it out from the
    // packet's size.
    append_packet_u16(packet, uint16(length));
    append_packet_data(packet, data, length);
    write_status(connection, packet);
}

void queue_game_data_status(net_connection *connection, const void *data, int32 length)
{
    uint8 packet[maximum_packet_size];
    start_status(packet, connection, _game_data_status);
    // Carries its length first, so even an empty block arrives as a complete status.
    append_packet_u16(packet, uint16(length));
    append_packet_data(packet, data, length);
    write_status(connection, packet);
}

// ---- The notifiers (select thread) ----

void client_endpoint_notifier(endpoint *ep, void *context, int32 event, intptr_t value, endpoint *)
{
    // The context is the record given when the endpoint was set up. This notifier serves both a
    // client's link and the host's links to its players, told apart by the record's slot.
    endpoint_record *record = static_cast<endpoint_record *>(context);
    if (!record)
        return;
    switch (event) {
    case kNMStreamData:
        receive_stream_data(ep, record);
        break;
    case kNMDatagramData:
        discard_datagrams(ep);
        break;
    case kNMEndpointDied:
        // Broken and closed are two stages: a dead endpoint is still to be closed by the main
        // thread, and only the close-complete event lets the record be freed.
        mark_record(record, _record_broken);
        break;
    case kNMCloseComplete:
        mark_record(record, _record_closed);
        break;
    case kNMAcceptComplete:
        // The endpoint is stored before the accepted flag is raised, so a main thread that sees
        // the flag also finds the endpoint. A failed accept is marked closed at once, and the main
        // thread then gives the slot and the record back.
        record->ep.store(ep);
        if (value != 0) {
            debug_print("Got an error on accept complete: %d", int(value));
            mark_record(record, _record_closed);
        } else {
            mark_record(record, _record_accepted);
        }
        break;
    case kNMConnectRequest:
        debug_print("Got a connect request, and we are the client");
        break;
    default:
        break;
    }
}

void server_endpoint_notifier(endpoint *ep, void *context, int32 event, intptr_t value, endpoint *)
{
    // The listener's context is the connection, not a record. It has no record of its own, so its
    // troubles are reported through listener_broken and listener_closed.
    net_connection *connection = static_cast<net_connection *>(context);
    if (!connection || !connection->host)
        return;
    host_block *host = connection->host;
    switch (event) {
    case kNMConnectRequest: {
        // A game closed to joining takes the connection too: its join request is
        // refused with the reason (handle_join_request).
        const bool allowed = host->accepting.load();
        endpoint_record *record = nullptr;
        int16 slot = int16(NONE);
        if (allowed) {
            // The slot is claimed first because the record is created with its number. If no
            // record is to be had, the slot goes back at once and the connection is rejected.
            slot = claim_player_slot(host);
            record = slot == NONE ? nullptr : claim_endpoint_record(connection, slot);
            if (slot != NONE && !record)
                host->slots[slot].state.store(_slot_free);
        }
        if (record) {
            // The record becomes the new endpoint's context, so its further events arrive in
            // client_endpoint_notifier. If accept completion has already marked the record
            // accepted, the main thread may be using it, and an error here must leave it alone.
            const int32 result = ProtocolAcceptConnection(ep, value, client_endpoint_notifier, record);
            if (result != 0) {
                debug_print("Err %d on ProtocolAcceptConnection!", int(result));
                // The slot was claimed with nothing written into it: give both back.
                if (!(record->flags.load() & _record_accepted)) {
                    free_record(record);
                    host->slots[slot].state.store(_slot_free);
                }
            }
        } else {
            debug_print("Got a connect request, rejecting (allow: %d)", allowed ? 1 : 0);
            // Reached when the host is not accepting, when no slot is free, and when the record
            // limits turn the newcomer away.
            const int32 result = ProtocolRejectConnection(ep, value);
            if (result != 0)
                debug_print("Err %d on ProtocolRejectConnection!", int(result));
        }
        break;
    }
    case kNMEndpointDied:
        // The close is left to service_endpoint_records, which takes this flag on the main thread.
        connection->listener_broken.store(true);
        break;
    case kNMCloseComplete:
        host->listener_closed.store(true);
        break;
    case kNMAcceptComplete:
        debug_print("Got a kNMAcceptComplete in server context");
        break;
    case kNMDatagramData:
        debug_print("Server endpoint got a datagram packet? inContext: %lx inCode: %d Bytes to read: %d inCookie: 0x%lx",
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(context)), int(event), int(value),
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ep)));
        discard_datagrams(ep);
        break;
    case kNMStreamData:
        debug_print("Server endpoint got a stream packet? inContext: %lx inCode: %d Bytes to read: %d inCookie: 0x%lx",
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(context)), int(event), int(value),
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ep)));
        discard_stream_data(ep);
        break;
    default:
        break;
    }
}

// Times the wait for a join request. The silences use link_milliseconds instead, and values of the
// two clocks must not be subtracted from one another.
uint32 transport_milliseconds() { return get_network_hooks().milliseconds(); }

uint32 link_milliseconds() { return get_network_hooks().link_milliseconds(); }

uint32 player_silence(const net_connection *connection, int16 player_id)
{
    const int16 slot = find_player_slot(connection, player_id);
    // An unknown player and the host's own both report 0, so 0 does not prove that a player is
    // there.
    if (slot == NONE || player_id == connection->own_player_id)
        return 0;
    return link_milliseconds() - connection->host->slots[slot].last_heard;
}

uint32 host_silence(const net_connection *connection)
{
    // The host never finds itself silent. On a client the unsigned difference stays right when the
    // clock wraps.
    return connection->host ? 0 : link_milliseconds() - connection->last_heard_from_host;
}

namespace {
// One value for the whole process: a change applies to every connection from the next pump on,
// including players already waiting.
uint32 join_request_milliseconds = default_join_request_limit;
}

void set_join_request_limit(uint32 milliseconds) { join_request_milliseconds = milliseconds; }
uint32 join_request_limit() { return join_request_milliseconds; }

} // namespace vask
