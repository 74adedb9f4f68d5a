// The net-module layer: every network transport sits behind a module registered under a
// four-character type; callers build configurations from configuration texts, open
// endpoints (connecting or listening), accept or reject connections, send and receive,
// find games on the local network, and learn what happens to an endpoint through the
// callback they give. The transport, the set-up dialogs and the online clients call it.
#pragma once

#include "cseries/cseries.h"

#include <cstdint>

namespace vask {

// A connection or listener, owned by the layer: made by ProtocolOpenEndpoint or
// ProtocolAcceptConnection, freed right after its callback has seen kNMCloseComplete.
// A configuration: made by ProtocolCreateConfig, freed by ProtocolDisposeConfig.
// Callers hold both as opaque handles.
struct endpoint;
struct protocol_config;

// The one module type there is.
constexpr tag kTCPModuleType = four_cc("Inet");

// What happens to an endpoint: the event argument of a callback.
enum : int32 {
    kNMConnectRequest = 1,   // a connection waits on a listener; value: the cookie for accept or reject
    kNMDatagramData = 2,     // datagram bytes can be read; value: bytes available
    kNMStreamData = 3,       // stream bytes can be read; value: bytes available
    kNMFlowClear = 4,        // a socket became writable (once, after its connection is made)
    kNMAcceptComplete = 5,   // to the new endpoint: value 0 or an error; extra: the listener
    kNMHandoffComplete = 6,  // to the listener: value 0 or an error; extra: the new endpoint
    kNMEndpointDied = 7,     // the connection is gone; the user must close the endpoint
    kNMCloseComplete = 8,    // the endpoint is closed; its record is freed when the callback returns
};

// Results: 0 is success, everything else a negative code.
enum : int32 {
    kNMNoError = 0,
    kNMOutOfMemory = -12,             // configuration or usage record
    kNMBadVersion = -1004,            // module_info asked with a version other than 1
    kNMBadEndpoint = -1005,           // null endpoint, one on no list or closing, null argument, negative index
    kNMBadModuleIndex = -1006,        // module index past the count
    kNMModuleNotRegistered = -1007,
    kNMNullConfig = -1008,
    kNMNotOffered = -1009,            // the module has no entry for the operation
    kNMEndpointOutOfMemory = -1010,

    // The TCP/IP module's own.
    kTCPInfoTooSmall = -4792,
    kTCPHostNotResolved = -4981,      // name not found, or an invalid dotted quad or port
    kTCPSelectorNotHandled = -4982,
    kTCPSocketFailed = -4984,         // listen, watch table full, send or receive error, pipe
    kTCPNothingToRead = -4987,
    kTCPBroadcastSocketFailed = -4988,
    kTCPNotEnumerating = -4989,
    kTCPAlreadyEnumerating = -4990,
    kTCPBufferTooSmall = -4992,
    kTCPConnectionLost = -4994,       // timed out, refused or lost
    kTCPBadConfig = -4996,            // a configuration text without a required key; no game at that address
    kTCPOutOfMemory = -4999,
    kTCPSocketCreateFailed = -5000,   // socket, bind or connect
    kTCPSendQueueFull = -5001,        // a queued send that the endpoint's outgoing queue cannot take
    kTCPStillConnecting = -5002,      // a connection opened without waiting is not made yet
};

// ProtocolOpenEndpoint's flags: bit 0 connects to the configured host, else listens.
constexpr uint32 kNMConnectFlag = 1;
// ProtocolSend's and ProtocolSendPacket's flags: bit 0 sends everything before returning
// (bounded by the endpoint's time-out).
constexpr uint32 kNMSendAllFlag = 1;
// A stream send that never waits: what the socket does not take at once goes, whole,
// into the endpoint's outgoing queue, which the select thread sends as the peer reads.
// All or nothing: -5001 and nothing sent when the queue cannot take the rest.
constexpr uint32 kNMSendQueueFlag = 2;

// The TCP/IP configuration's mode bits: which sockets an endpoint owns.
constexpr uint32 kTCPDatagramMode = 1;
constexpr uint32 kTCPStreamMode = 2;
// With kNMConnectFlag: the open returns once the connection is under way, without
// waiting for it; kTCPConnectStateSelector tells when it is made or has failed.
constexpr uint32 kTCPOpenWithoutWaitMode = 4;

// ProtocolEndpointPassThrough's selectors the TCP/IP module takes: the debug word, and
// the address and port of a stream's peer (value: a tcp_peer_address to fill; -4984
// when the stream has no peer).
constexpr uint32 kNMDebugSelector = four_cc("debg");
constexpr uint32 kTCPPeerAddressSelector = four_cc("peer");
struct tcp_peer_address {
    uint32 address;   // IPv4, host order
    uint16 port;
};
// The stream's outgoing queue (value: a tcp_queued_send to fill): the bytes waiting in
// it, how long the peer has acknowledged none of ours while any waited (0 while none
// waits), those the socket holds that the peer has not acknowledged, and the count of
// bytes the peer has acknowledged (modulo 2^32), whose growth a caller may clock itself.
constexpr uint32 kTCPQueuedSendSelector = four_cc("qued");
struct tcp_queued_send {
    uint32 bytes;
    uint32 stalled_milliseconds;
    uint32 unacknowledged;
    uint32 acknowledged;
};
// Value 1: the stream's reader has no room; the select thread stops reporting its data
// (the peer's sends wait in the network) until value 0 resumes it.
constexpr uint32 kTCPHoldReadingSelector = four_cc("hold");
// Whether a connection opened without waiting is made: 0 once it is, -4994 when it was
// refused or failed, -5002 while it is still under way (the caller bounds the wait and
// closes the endpoint to give it up).
constexpr uint32 kTCPConnectStateSelector = four_cc("conn");
// ProtocolConfigPassThrough's selectors (the TCP/IP module answers each with -4982).
enum : uint32 {
    kGetSerialPortListPassThrough = 0,
    kDisposeSerialPortListPassThrough = 1,
    kSetLookupMethodSelector = 2,
    kGetZoneListSelector = 3,
    kDisposeZoneListSelector = 4,
};

// A registered module, as ProtocolGetModuleInfo copies it (the caller sets version to 1).
struct module_info {
    uint32 version;
    tag module_type;
    char name[32];
};

// What ProtocolGetEndpointInfo fills; the caller sets size to the record's size first.
struct endpoint_info {
    uint32 size;
    tag module_type;
    char name[32];
    char second_name[32];
    uint32 maximum_packet_size;
    int32 unused;
    uint32 flags;
};
static_assert(sizeof(endpoint_info) == 84);

// The user's event procedure: (endpoint, its context, event, value, extra). The value is
// a count, an error code or a cookie; the extra is the other endpoint of events 5 and 6.
// It runs on the select thread, or on the thread whose call caused the event; it does
// short work only (copy bytes into a queue, note a flag, close an endpoint).
using NMEndpointCallback = void (*)(endpoint *ep, void *context, int32 event, intptr_t value, endpoint *extra);

// LAN game enumeration: the callback's events, and what events 1 and 2 carry.
enum : int32 {
    kNMEnumerationGameAppeared = 1,
    kNMEnumerationGameVanished = 2,
    kNMEnumerationStarted = 3,   // data null
};
struct NMEnumeratedGame {
    uint32 address;     // IPv4, host order
    const char *name;   // 32 characters, NUL-terminated
};
using NMEnumerationCallback = void (*)(void *context, int32 event, const NMEnumeratedGame *game);

// Start-up, once, after the module initialisers (the program's entry point): clears the
// registry and registers the TCP/IP module. Always 1. No thread runs yet.
int32 start_network_modules();
// Closes every endpoint still open (abortively, for up to 10 s) and forgets the modules.
void shutdown_network_modules();

int32 ProtocolGetModuleInfo(int16 index, module_info *info);

// Network set-up: called when the player picks a network type and when network play
// ends; for 'Inet' they start and stop the select thread. Called in pairs.
int32 ProtocolInitModule(tag module_type);
int32 ProtocolShutdownModule(tag module_type);

int32 ProtocolCreateConfig(tag module_type, tag game_id, const char *game_name, uint32 unused1, uint32 unused2,
                           const char *config_text, protocol_config **config);
int32 ProtocolDisposeConfig(protocol_config *config);
// Copies the configuration text; capacity in: the buffer's size, out: the text's length.
int32 ProtocolGetConfigString(protocol_config *config, char *buffer, int16 *capacity);
int32 ProtocolGetConfigStringLength(protocol_config *config, int16 *length);
int32 ProtocolConfigPassThrough(protocol_config *config, uint32 selector, intptr_t parameter);

// Opens an endpoint on the configuration; a connecting open blocks until the connection
// is ready or the time-out passes. A failed open leaves nothing behind.
int32 ProtocolOpenEndpoint(protocol_config *config, NMEndpointCallback callback, void *context, endpoint **ep,
                           uint32 flags);
// orderly: 0 abortive (the peer sees a reset), 1 orderly. The callback sees kNMCloseComplete.
int32 ProtocolCloseEndpoint(endpoint *ep, int32 orderly);
// Accepts the connection kNMConnectRequest announced; the listener's callback hears
// kNMHandoffComplete before the new endpoint's hears kNMAcceptComplete.
int32 ProtocolAcceptConnection(endpoint *listener, intptr_t cookie, NMEndpointCallback callback, void *context);
// Takes the pending connection and resets it.
int32 ProtocolRejectConnection(endpoint *listener, intptr_t cookie);

// Bytes sent (0 when nothing could be sent now) or an error.
int32 ProtocolSend(endpoint *ep, const void *data, uint32 size, uint32 flags);
// 0 with size set to the bytes read, or an error (-4987: nothing to read).
int32 ProtocolReceive(endpoint *ep, void *buffer, uint32 *size, uint32 *flags);
int32 ProtocolSendPacket(endpoint *ep, const void *data, uint32 size, uint32 flags);
int32 ProtocolReceivePacket(endpoint *ep, void *buffer, uint32 *size, uint32 *flags);

int32 ProtocolIdle(endpoint *ep);
int32 ProtocolIsAlive(endpoint *ep);
int32 ProtocolSetTimeout(endpoint *ep, uint32 milliseconds);
int32 ProtocolEndpointPassThrough(endpoint *ep, uint32 selector, intptr_t value);
int32 ProtocolGetEndpointInfo(endpoint *ep, endpoint_info *info);

// LAN game enumeration (the join dialog): start, one step from the dialog's idle
// handling, end; taking a found game's address into the configuration.
int32 ProtocolStartEnumeration(protocol_config *config, NMEnumerationCallback callback, void *context, int32 flag);
int32 ProtocolIdleEnumeration(protocol_config *config);
int32 ProtocolEndEnumeration(protocol_config *config);
int32 ProtocolSelectEnumeratedGame(protocol_config *config, uint32 address);
// Whether this machine's endpoints answer enumeration requests (on at start-up).
int32 ProtocolStartAdvertising(tag module_type);
int32 ProtocolStopAdvertising(tag module_type);

// ---- What a module gives the layer ----

// The layer's notifier, handed to a module with every open and accept; the module calls it
// as (its own endpoint record, the layer's endpoint, event, value, extra).
using net_module_notifier = void (*)(void *module_handle, endpoint *ep, int32 event, intptr_t value, void *extra);

// A module's entries, one per slot of its function table. An entry a module does not
// offer keeps its default, which answers -1009 (ProtocolIsAlive's answers 0); the layer
// calls every entry as it is.
struct net_module_procedures {
    int32 (*get_info)(void *handle, endpoint_info *info);                                                  // 0
    int32 (*open)(void *config, net_module_notifier notifier, endpoint *ep, void **handle, bool connect);  // 1
    int32 (*close)(void *handle, int32 orderly);                                                            // 2
    int32 (*accept)(void *listener, intptr_t cookie, net_module_notifier notifier, endpoint *ep);          // 3
    int32 (*reject)(void *listener, intptr_t cookie);                                                       // 4
    int32 (*is_alive)(void *handle);                                                                        // 5
    int32 (*set_timeout)(void *handle, uint32 milliseconds);                                                // 6
    int32 (*create_config)(const char *text, tag game_id, const char *game_name, uint32 unused1, uint32 unused2,
                           void **config);                                                                   // 7
    int32 (*get_config_string_length)(void *config, int16 *length);                                         // 8
    int32 (*get_config_string)(void *config, char *buffer, int16 *capacity);                                // 9
    int32 (*dispose_config)(void *config);                                                                  // 10
    int32 (*idle)(void *handle);                                                                            // 11
    int32 (*pass_through)(void *handle, uint32 selector, intptr_t value);                                   // 12
    int32 (*initialize)();                                                                                  // 13
    int32 (*shutdown)();                                                                                    // 14
    int32 (*send_packet)(void *handle, const void *data, uint32 size, uint32 flags);                        // 15
    int32 (*receive_packet)(void *handle, void *buffer, uint32 *size, uint32 *flags);                       // 16
    int32 (*send)(void *handle, const void *data, uint32 size, uint32 flags);                               // 17
    int32 (*receive)(void *handle, void *buffer, uint32 *size, uint32 *flags);                              // 18
    int32 (*select_enumerated_game)(void *config, uint32 address);                                          // 24
    int32 (*start_enumeration)(void *config, NMEnumerationCallback callback, void *context);                // 25
    int32 (*idle_enumeration)(void *config);                                                                // 26
    int32 (*end_enumeration)(void *config);                                                                 // 27
    int32 (*stop_advertising)();                                                                            // 28
    int32 (*start_advertising)();                                                                           // 29
};
// A table whose every entry is the default.
net_module_procedures no_net_module_procedures();

// Registers a further module (start_network_modules registers the TCP/IP one). False
// when the type is already registered or there is no memory.
bool register_net_module(const module_info &info, const net_module_procedures &procedures);

// Called by a module when it has closed an endpoint and told its callback
// kNMCloseComplete: the layer forgets the record and frees it.
void free_endpoint(endpoint *ep);

} // namespace vask
