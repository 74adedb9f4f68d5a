// The update client: when the service reports at login that this program is out of
// date, it asks the player, then talks to the update server over a control connection,
// receives each missing patch of the tag files on a data connection the server opens
// to it, checks and installs the patches into the per-user "plugins" folder and loads
// the tag files again. It never downloads, writes or runs an application. The login
// dialog starts it.
#pragma once

#include "cseries/cseries.h"
#include "online/online_settings.h"

namespace vask {

constexpr tag update_question_dialog = four_cc("woyl");
constexpr int32 update_ring_size = 131072;
constexpr int32 update_control_queue_size = 4096;
constexpr int32 update_packet_header_size = 4;
constexpr int32 maximum_update_packet_size = 512;
constexpr uint32 update_silence_limit = 300000;   // 9000 ticks of 1/30 s
constexpr int16 maximum_patches_per_run = 64;

enum update_packet_type : uint16 {
    _update_hello = 200,
    _update_temporary_application_request = 201,
    _update_application_request = 203,
    _update_patch_request = 205,
    _update_size_request = 206,
    _update_status = 300,
    _update_text = 301,
    _update_transfer_complete = 302,
    _update_transfer_size = 303,
};

// Runs the whole update, from the question to the reload of the tag files; true when
// the player agreed and every patch offered was installed.
bool run_update_client(uint32 total, const char *host, uint16 port);
// Why the last run refused a patch ("The update was refused: ..."), or "".
const char *update_refusal_text();
// The update once the player agreed: answers whether every patch offered was
// installed (the tag files are then loaded again).
bool perform_update(uint32 total, const char *host, uint16 port);

// The control packets the client sends; each answers its length.
int32 build_update_hello(uint8 *buffer);
int32 build_update_size_request(uint8 *buffer);
int32 build_patch_request(uint8 *buffer, uint32 patch_number, uint16 region);

// What the control connection's reader makes of the bytes it receives (the select
// thread's work, also fed by the fuzz target): whole packets are taken from the
// control queue and noted; a length under 4 or over 512 ends the run.
struct update_control_view {
    bool got_status, got_size, transfer_complete, got_text, damaged;
    uint32 kind, application_version, latest_patch, transfer_size;
    char text[256];
};
void begin_update_control();
void end_update_control();
void receive_update_control_bytes(const void *bytes, int32 count);
void get_update_control_view(update_control_view *view);

// The owner of the TCP socket of 127.0.0.1 at a port connected to us at another, by
// the kernel's socket diagnostics; -1 when it cannot be found.
int64 loopback_socket_owner(uint16 peer_port, uint16 local_port);
// Whether a data connection from that user may be taken: this user, or one the
// "update-allowed-uids" setting names.
bool update_peer_allowed(int64 uid, const online_settings *settings);

// Checks the downloaded file (a gzip stream) as patch n and installs it as the per-user
// "plugins" folder's file; nothing else is left behind either way.
int16 install_downloaded_patch(int download, int16 patch_number, const online_settings *settings);

} // namespace vask
