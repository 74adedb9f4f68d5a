// Finding games on the local network: the browser broadcasts a request twice a second
// and lists the hosts that answer; every TCP/IP endpoint with a datagram socket answers
// requests from the select thread while answering is on. The TCP/IP module's slots 24
// to 29; the join dialog drives the browsing side from its idle handling.
#pragma once

#include "cseries/byte_swapping.h"
#include "networking/netmodule/tcp_config.h"

namespace vask {

struct tcp_endpoint;

// The two words that mark this game's datagrams: a request is 128 copies of the filler,
// a reply starts with the marker ("LAN?" and "LAN!").
constexpr uint32 enumeration_request_filler = four_cc("LAN?");
constexpr uint32 enumeration_reply_marker = four_cc("LAN!");

constexpr int32 enumeration_request_words = 128;
struct enumeration_request {
    uint32 filler[enumeration_request_words];
};
static_assert(sizeof(enumeration_request) == 512);
extern const byte_swap_code enumeration_request_byte_swap[];

// A host's answer, followed by extra_length bytes (none from this game).
struct enumeration_reply {
    uint32 marker;
    tag game_id;
    uint32 version;
    uint32 address;      // the answering endpoint's local address; the browser puts the sender's here
    uint16 port;         // likewise its local port
    uint16 reserved;
    char name[32];       // NUL-terminated within the field
    uint32 extra_length;
};
static_assert(sizeof(enumeration_reply) == 56);
extern const byte_swap_code enumeration_reply_byte_swap[];

constexpr uint32 enumeration_broadcast_period = 500;  // milliseconds between requests
constexpr uint32 enumerated_game_lifetime = 2000;     // a game silent this long has vanished
constexpr int32 enumeration_receive_size = 1024;

// Slots 24 to 29.
int32 tcp_select_enumerated_game(void *config, uint32 address);
int32 tcp_start_enumeration(void *config, NMEnumerationCallback callback, void *context);
int32 tcp_idle_enumeration(void *config);
int32 tcp_end_enumeration(void *config);
int32 tcp_stop_advertising();
int32 tcp_start_advertising();
// Whether endpoints answer requests; on at start-up. Written by the main thread, read
// by the select thread.
bool tcp_is_advertising();

// The select thread, for a readable datagram socket: true when it took an enumeration
// request (and answered it while answering is on); anything else stays for the owner.
bool internally_handled_datagram(tcp_endpoint *ep, int descriptor);

// The steps of one enumeration idle, apart from the sockets: a received datagram from
// address:port (host order) taken into this step's collection; the collection merged
// into the found games and the changes reported to the callback.
void take_enumeration_reply(tcp_config *config, const uint8 *data, int32 size, uint32 address, uint16 port,
                            uint32 now);
void merge_and_report_enumerated_games(tcp_config *config, uint32 now);
// The start of an idle step at now. After a pause in the steps longer than the
// broadcast period (the join dialog waiting on the password question, a notice or the
// join itself), the found games' silence does not count the pause: nothing was asked
// and nothing heard meanwhile, and the games are not reported vanished for it, but only
// when they stay silent as long as ever once the browser is asking again.
void begin_enumeration_step(tcp_config *config, uint32 now);

} // namespace vask
