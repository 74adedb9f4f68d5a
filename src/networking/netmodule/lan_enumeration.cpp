// LAN game enumeration: answering requests on the select thread, and the browsing side
// (broadcast, collect, merge, report) on the thread that calls the idle step. The
// browsing side has its own socket, which the select thread never watches.
#include "networking/netmodule/lan_enumeration.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "networking/netmodule/tcp_module.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace vask {

// Two sides of LAN discovery meet here. A hosting endpoint recognises a broadcast request among
// its ordinary datagrams and sends back a reply record naming its game. The browsing side keeps
// its state in a tcp_config: start opens the socket, each idle step gathers replies, merges them
// into the list of found games, reports changes through the callback and broadcasts again when
// due, and end frees the list and closes the socket. A game is identified by its sender's address
// and port. A selection has to be made before the end call, because the list goes with it.
const byte_swap_code enumeration_request_byte_swap[] = {_bs_begin_group, enumeration_request_words, _bs_4byte,
                                                        _bs_end_group};
// The codes must follow the field order and widths of enumeration_reply; the same table serves the
// host before sending and the browser after receiving.
const byte_swap_code enumeration_reply_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_2byte, _bs_2byte,
    32,
    _bs_4byte,
    _bs_end_group};

namespace {

// Atomic because the select thread reads it while the start and stop calls may change it from
// another thread.
std::atomic<bool> answering{true};

// Stands in for a null callback, so the reporting code can call without testing.
void ignore_enumeration_events(void *, int32, const NMEnumeratedGame *) {}

bool is_enumeration_request(const uint8 *data, int32 size)
{
    // The exact size test comes first: a failed recv, passed in as -1, is refused here before the
    // unfilled bytes are looked at.
    if (size != int32(sizeof(enumeration_request)))
        return false;
    for (int32 i = 0; i < enumeration_request_words; ++i)
        if (read_big_endian<uint32>(data + 4 * i) != enumeration_request_filler)
            return false;
    return true;
}

// The port counts as well as the address, so two games on one machine are separate entries. With a
// count of 0 the list pointer is not touched, which matters because it stays null until the first
// game is listed.
int32 find_found_game(const tcp_config *config, uint32 address, uint16 port)
{
    for (int32 i = 0; i < config->found_count; ++i)
        if (config->found_games[i].address == address && config->found_games[i].port == port)
            return i;
    return NONE;
}

void broadcast_enumeration_request(tcp_config *config)
{
    enumeration_request request;
    for (uint32 &word : request.filler)
        word = enumeration_request_filler;
    byte_swap_records("enumeration request", &request, sizeof request, 1, enumeration_request_byte_swap);
    const sockaddr_in to = ipv4_address(INADDR_BROADCAST, config->port);
    // A failed broadcast is tried again at the next period.
    (void)sendto(config->broadcast_socket, &request, sizeof request, 0, reinterpret_cast<const sockaddr *>(&to),
                 sizeof to);
}

} // namespace

bool tcp_is_advertising() { return answering.load(); }

int32 tcp_stop_advertising()
{
    answering = false;
    return kNMNoError;
}

int32 tcp_start_advertising()
{
    answering = true;
    return kNMNoError;
}

// True means the datagram was an enumeration request and the caller has nothing left to read from
// it; false leaves it queued for the caller's normal receive.
bool internally_handled_datagram(tcp_endpoint *ep, int descriptor)
{
    int waiting = 0;
    if (ioctl(descriptor, FIONREAD, &waiting) < 0)
        return false;
    // MSG_TRUNC gives the whole datagram's length, so a longer one is not taken for a request.
    uint8 peeked[sizeof(enumeration_request)];
    // Peeking keeps the datagram in the queue, since it may be game traffic that belongs to the
    // caller.
    const ssize_t size = recv(descriptor, peeked, sizeof peeked, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (!is_enumeration_request(peeked, int32(size)))
        return false;
    sockaddr_in from;
    socklen_t from_size = sizeof from;
    // Now known to be a request, it is taken off the queue, which also yields the address to
    // answer.
    if (recvfrom(descriptor, peeked, sizeof peeked, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &from_size) < 0) {
        std::perror("internally_handled_datagram: recvfrom");
        return true;
    }
    // Tested only after the request is consumed: with advertising off it is dropped silently
    // instead of reaching the game as data.
    if (!answering.load())
        return true;
    enumeration_reply reply;
    // Fields not set below go out as zero, and the name, copied one byte short, keeps its
    // terminator.
    std::memset(&reply, 0, sizeof reply);
    reply.marker = enumeration_reply_marker;
    reply.game_id = ep->game_id;
    reply.version = ep->version;
    {
        // The lock covers just the copying, so it is not held during the send.
        std::lock_guard<std::mutex> hold(ep->lock);
        reply.address = ep->local_address;
        reply.port = ep->local_port;
        std::memcpy(reply.name, ep->name, sizeof reply.name - 1);
    }
    byte_swap_records("enumeration reply", &reply, sizeof reply, 1, enumeration_reply_byte_swap);
    (void)sendto(descriptor, &reply, sizeof reply, 0, reinterpret_cast<const sockaddr *>(&from), from_size);
    return true;
}

// Sorts one datagram into three outcomes: dropped, a refresh of a listed game, or a new entry in
// the collected array, which merge_and_report_enumerated_games empties later in the step.
void take_enumeration_reply(tcp_config *config, const uint8 *data, int32 size, uint32 address, uint16 port,
                            uint32 now)
{
    if (size >= 4 && read_big_endian<uint32>(data) != enumeration_reply_marker) {
        debug_print("Got a response packet with a size of %d but a response code of: 0x%x", size,
                    read_big_endian<uint32>(data));
        return;
    }
    // A reply must hold its whole record and the extra data it claims.
    if (size < int32(sizeof(enumeration_reply)))
        return;
    enumeration_reply reply;
    std::memcpy(&reply, data, sizeof reply);
    byte_swap_records("enumeration reply", &reply, sizeof reply, 1, enumeration_reply_byte_swap);
    // The subtraction cannot wrap, because the size was checked above. A datagram 10 bytes longer
    // than the record may claim up to 10 extra bytes; a claim of 11 drops it.
    if (reply.extra_length > uint32(size) - sizeof reply)
        return;
    // The sender's address and port stand for the ones it wrote: a host bound to the
    // any-address is still reached.
    reply.address = address;
    reply.port = port;
    if (reply.game_id != config->game_id)
        return;
    // A game already listed is refreshed at once and takes none of the step's ten
    // places: with more than ten hosts answering, the places go to new games, and no
    // listed game is reported vanished for want of a place.
    const int32 listed = find_found_game(config, address, port);
    if (listed != NONE) {
        config->found_games[listed].last_seen = now;
        return;
    }
    if (config->collected_count >= maximum_collected_games || config->found_count >= maximum_found_games)
        return;
    // A host answering twice within one step is collected once.
    for (int32 i = 0; i < config->collected_count; ++i)
        if (config->collected[i].address == address && config->collected[i].port == port)
            return;
    enumerated_game &game = config->collected[config->collected_count++];
    game.address = address;
    game.port = port;
    game.flags = _enumerated_game_new;
    game.last_seen = now;
    std::memcpy(game.name, reply.name, sizeof game.name - 1);
    // The name came from the network and may lack a terminator.
    game.name[sizeof game.name - 1] = 0;
}

// Moves collected games into the list, then walks the list once to report arrivals and departures.
// A game added in this call is reported as appeared in the same call.
void merge_and_report_enumerated_games(tcp_config *config, uint32 now)
{
    if (config->collected_count > 0) {
        int32 new_games = 0;
        for (int32 i = 0; i < config->collected_count; ++i) {
            enumerated_game &collected = config->collected[i];
            const int32 found = find_found_game(config, collected.address, collected.port);
            if (found != NONE) {
                collected.flags |= _enumerated_game_seen_again;
                config->found_games[found].last_seen = collected.last_seen;
            } else {
                ++new_games;
            }
        }
        if (new_games > 0 && !config->found_games)
            config->found_games = static_cast<enumerated_game *>(
                allocate_memory(uint32(maximum_found_games) * sizeof(enumerated_game)));
        // Without memory, or with the list full, the new games wait for a later step.
        if (new_games > 0 && config->found_games) {
            for (int32 i = 0; i < config->collected_count && config->found_count < maximum_found_games; ++i)
                if (!(config->collected[i].flags & _enumerated_game_seen_again)) {
                    enumerated_game &listed = config->found_games[config->found_count++];
                    listed = config->collected[i];
                    listed.flags = _enumerated_game_new;
                }
        }
        // Emptied even when some games found no room; those must answer a later broadcast to be
        // collected again.
        config->collected_count = 0;
    }

    // In list order; the games that vanished leave and the rest close up in one pass.
    int32 kept = 0;
    // With A, B and C listed and B vanished, kept is 1 when i reaches 2, so C is copied into slot
    // 1 and the count becomes 2.
    for (int32 i = 0; i < config->found_count; ++i) {
        enumerated_game &game = config->found_games[i];
        // The report refers to the entry's own name, which closing up may overwrite, so a callback
        // must copy what it wants to keep. The loop goes on using the list after each call, so a
        // callback must not end the enumeration.
        NMEnumeratedGame report{game.address, game.name};
        if (game.flags & _enumerated_game_new) {
            game.flags &= uint16(~_enumerated_game_new);
            // The unsigned age test stays right when the tick count wraps: last seen at 0xFFFFFFF0
            // and now 0x10 gives 32.
            config->enumeration_callback(config->enumeration_context, kNMEnumerationGameAppeared, &report);
        } else if (now - game.last_seen > enumerated_game_lifetime) {
            config->enumeration_callback(config->enumeration_context, kNMEnumerationGameVanished, &report);
            continue;
        }
        if (kept != i)
            config->found_games[kept] = game;
        ++kept;
    }
    config->found_count = kept;
}

// Keeps games from vanishing because the caller stopped idling for a while, when no replies could
// be read. A pause longer than the broadcast period is added to each last_seen: seen at 900, last
// step at 1000, now 9000 gives 8900, so the age is still 100. This must run before replies are
// taken; a last_seen already set to now would be pushed into the future and its unsigned age would
// become huge.
void begin_enumeration_step(tcp_config *config, uint32 now)
{
    const uint32 pause = now - config->last_step;
    config->last_step = now;
    if (pause <= enumeration_broadcast_period)
        return;
    for (int32 i = 0; i < config->found_count; ++i)
        config->found_games[i].last_seen += pause;
}

int32 tcp_start_enumeration(void *record, NMEnumerationCallback callback, void *context)
{
    tcp_config *config = static_cast<tcp_config *>(record);
    // A second start would lose the open socket and the list.
    if (config->enumeration_active)
        return kTCPAlreadyEnumerating;
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return kTCPBroadcastSocketFailed;
    // Port 0 lets the system choose a free port; hosts reply to whichever port the request came
    // from.
    const sockaddr_in any = ipv4_address(INADDR_ANY, 0);
    if (bind(s, reinterpret_cast<const sockaddr *>(&any), sizeof any) < 0) {
        close(s);
        return kTCPBroadcastSocketFailed;
    }
    const int on = 1;
    if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0)
        std::perror("setsockopt");
    if (fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK) < 0)
        std::perror("fcntl");
    config->broadcast_socket = s;
    config->enumeration_callback = callback ? callback : ignore_enumeration_events;
    config->enumeration_context = context;
    config->enumeration_active = true;
    config->found_games = nullptr;
    config->found_count = 0;
    config->collected_count = 0;
    // The first idle step broadcasts at once.
    config->last_step = machine_tick_count();
    // One more than the period, because the idle step's test is a strict greater-than.
    config->last_broadcast = config->last_step - enumeration_broadcast_period - 1;
    config->enumeration_callback(context, kNMEnumerationStarted, nullptr);
    return kNMNoError;
}

int32 tcp_idle_enumeration(void *record)
{
    tcp_config *config = static_cast<tcp_config *>(record);
    if (!config->enumeration_active)
        return kTCPNotEnumerating;
    const uint32 now = machine_tick_count();
    begin_enumeration_step(config, now);
    // The limit keeps a flood of datagrams from holding the caller in one step; the remainder
    // waits in the socket for the next.
    for (int32 replies = 0; replies < maximum_replies_per_step; ++replies) {
        sockaddr_in from;
        socklen_t from_size = sizeof from;
        // The configuration's text buffer doubles as the receive buffer, so its contents do not
        // survive an idle step.
        const ssize_t size = recvfrom(config->broadcast_socket, config->text, enumeration_receive_size, MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr *>(&from), &from_size);
        if (size < 0)
            break;
        take_enumeration_reply(config, reinterpret_cast<const uint8 *>(config->text), int32(size),
                               ntohl(from.sin_addr.s_addr), ntohs(from.sin_port), now);
    }
    merge_and_report_enumerated_games(config, now);
    // Broadcasting comes last, so the answers are normally read by later steps.
    if (now - config->last_broadcast > enumeration_broadcast_period) {
        broadcast_enumeration_request(config);
        config->last_broadcast = now;
    }
    return kNMNoError;
}

// Games still listed are dropped without a vanished report.
int32 tcp_end_enumeration(void *record)
{
    tcp_config *config = static_cast<tcp_config *>(record);
    if (!config->enumeration_active)
        return kTCPNotEnumerating;
    free_memory_and_clear(&config->found_games);
    config->found_count = 0;
    config->collected_count = 0;
    config->enumeration_callback = ignore_enumeration_events;
    config->enumeration_active = false;
    close(config->broadcast_socket);
    config->broadcast_socket = -1;
    return kNMNoError;
}

int32 tcp_select_enumerated_game(void *record, uint32 address)
{
    tcp_config *config = static_cast<tcp_config *>(record);
    if (!config->enumeration_active)
        return kTCPNotEnumerating;
    // The first entry with this address supplies the port. An unlisted address leaves the
    // configuration unchanged.
    for (int32 i = 0; i < config->found_count; ++i)
        if (config->found_games[i].address == address) {
            config->address = address;
            config->port = config->found_games[i].port;
            // Cleared so that a textual address from an earlier configuration does not remain
            // beside the numeric one just chosen.
            config->ip_address[0] = 0;
            return kNMNoError;
        }
    return kTCPBadConfig;
}

} // namespace vask
