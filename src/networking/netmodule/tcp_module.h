// The TCP/IP module, type 'Inet': endpoints of up to two non-blocking sockets (datagram
// and stream) served by one select thread that turns readiness into the layer's
// events. start_network_modules registers its table; the set-up starts and stops its
// thread through ProtocolInitModule and ProtocolShutdownModule.
#pragma once

#include "networking/netmodule/net_modules.h"

#include <netinet/in.h>

#include <atomic>
#include <mutex>

namespace vask {

constexpr char tcp_module_name[] = "TCP/IP (Internet)";
// Sockets the thread watches at once (a host and 15 players in mode 3 use 32).
constexpr int32 maximum_watched_sockets = 64;
constexpr uint32 default_tcp_timeout = 5000;

enum : int16 { _datagram_socket = 0, _stream_socket = 1 };

// The module's own endpoint record (the layer's module handle).
struct tcp_endpoint {
    tag tag_code;                     // 'Inet'
    std::atomic<bool> open;           // while set, closing tells the layer kNMCloseComplete
    uint32 version;
    tag game_id;
    std::atomic<uint32> timeout;      // milliseconds
    uint32 mode;                      // kTCPDatagramMode, kTCPStreamMode
    std::atomic<uint32> ready;        // bit n: socket n usable
    net_module_notifier notifier;
    endpoint *cookie;                 // the layer's record
    std::atomic<bool> port_exchange_pending;
    char name[32];
    uint32 local_address;             // host order
    uint16 local_port;
    int sockets[2];                   // -1 when absent; changed under lock
    int retired_sockets[2];           // a broken socket's descriptor, closed with the endpoint
    std::atomic<uint32> debug_word;
    bool connecting_side;
    std::atomic<int32> error;         // 0, or -4994 once timed out, refused or lost
    std::mutex lock;                  // a socket's use against its closing; accept and reject on a listener
    bool closing;                     // under the table lock
    tcp_endpoint *next;               // the module's list of live endpoints, under the table lock
    // The stream's queued sends (kNMSendQueueFlag), under lock: allocated at the first
    // send that needs it, flushed by the select thread as the socket takes them.
    uint8 *outgoing;
    uint32 outgoing_used;
    uint32 outgoing_progress;         // machine_tick_count when the peer last took bytes
    // What the peer acknowledged of the stream, under lock: the bytes the socket took,
    // those of them it acknowledged when last looked at, and when that count last grew
    // or the stream had nothing waiting (the stall of a peer that takes nothing starts
    // at its first byte not taken, however much the socket's own buffer still holds).
    uint64 stream_written;
    uint64 acknowledged;
    uint32 acknowledged_progress;
    std::atomic<bool> reading_held;
};
constexpr uint32 tcp_outgoing_queue_size = 65536;

net_module_procedures tcp_module_procedures();

// An IPv4 socket address from a host-order address and port.
sockaddr_in ipv4_address(uint32 address, uint16 port);

// A host text: a name or dotted quad, optionally ":port". parse_host_text reads the
// quad and the port without any lookup: 0 with the address for a quad, 1 when the host
// is a name to resolve (its text in name, of name_size), -4981 when invalid (a part
// above 255, an empty or fifth part, a port that is not a number up to 65535).
int32 parse_host_text(const char *text, uint16 default_port, uint32 *address, uint16 *port, char *name,
                      int32 name_size);
// The same, resolving a name: 0 or -4981.
int32 lookup_host(const char *text, uint16 default_port, uint32 *address, uint16 *port);

} // namespace vask
