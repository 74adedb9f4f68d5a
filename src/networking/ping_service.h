// The ping service: round trips to other computers by ICMP echo over a raw socket, so
// that the game lists can show how far away each listed game's host is. The socket
// needs root rights; it is opened inside the platform's privilege bracket, and without
// them the service stays off with a warning once per run. Replies are read on a thread
// of the service's own, which hands each round trip to a callback. The game lists open
// and close it through the program's hooks and take the replies on the main thread.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// The callback, on the ping thread: (context, sender's IPv4 address as a number,
// sequence, round trip in microseconds).
using ping_callback = void (*)(void *context, uint32 address, uint16 sequence, uint32 microseconds);

// Opens the socket and the wake pipe and starts the thread; true when the service runs.
bool open_ping_service(ping_callback callback, void *context);
// When enabled: one echo request to the address (port 0), stamped with the time. A
// request the socket does not take is logged once per host and reason.
void send_ping(uint32 address, uint16 sequence);
// Logs how often each refused request repeated; stops the thread through its pipe,
// waits for it and closes the socket.
void close_ping_service();
bool ping_service_open();

// ---- The echo records.
constexpr int32 echo_request_size = 16;
constexpr uint16 echo_identifier = 0x5653;     // "VS": this program's requests
constexpr uint32 echo_marker = 0x564B3250;     // "VK2P"
constexpr int32 ping_receive_size = 500;

// The Internet checksum (RFC 1071) of the bytes.
uint16 internet_checksum(const uint8 *bytes, int32 size);
// An echo request with its checksum: sequence and send time (ping_time_now's
// microseconds) big-endian. Only this program reads the time back, from the reply that
// echoes it.
void build_echo_request(uint8 *request, uint16 sequence, uint32 send_time);
// The time stamp of requests and replies: seconds x 1000000 + microseconds of the time
// of day, truncated to 32 bits (it wraps after 71 minutes; a round trip is the
// difference, taken modulo 2^32). A host on the local network answers well within a
// millisecond: counted in whole milliseconds, its every round trip was 0.
uint32 ping_time_now();
// A received datagram: an IP header of 20 bytes (first byte 0x45), then the ICMP
// message, whole. True for an echo reply of this program's (identifier and marker), with its
// sequence and send time.
bool parse_echo_reply(const uint8 *datagram, int32 size, uint16 *sequence, uint32 *send_time);

// ---- Handing replies to the main thread.
// A callback for open_ping_service that queues each reply (the ping thread only
// writes, the main thread only takes), and the main thread's taking of one.
struct ping_reply {
    uint32 address;
    uint16 sequence;
    uint32 microseconds;
};
void queue_ping_reply(void *context, uint32 address, uint16 sequence, uint32 microseconds);
bool take_ping_reply(ping_reply *reply);

// Tests: the warning may be written again.
void reset_ping_service_warning();

} // namespace vask
