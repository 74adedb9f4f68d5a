// The TCP/IP module's configuration record, made from a configuration text and turned
// back into one: the module's slots 7 to 10. The record also holds a LAN enumeration's
// state (lan_enumeration). Main thread.
#pragma once

#include "networking/netmodule/net_modules.h"

namespace vask {

constexpr uint32 tcp_config_version = 256;
constexpr int32 tcp_config_text_size = 1024;
constexpr int32 tcp_game_name_size = 32;
constexpr int32 tcp_ip_address_size = 256;
constexpr int32 maximum_collected_games = 10;
// The games a browser lists at most: a table of this many, allocated once per
// enumeration; games found past it wait until a listed one has vanished.
constexpr int32 maximum_found_games = 256;
// The replies an idle step reads at most; the rest wait for the next step.
constexpr int32 maximum_replies_per_step = 512;

// A game found on the local network (in memory only).
struct enumerated_game {
    uint32 address;      // the sender's, host order
    uint16 port;         // the sender's UDP source port
    uint16 flags;        // enumerated_game_flags
    uint32 last_seen;    // machine_tick_count
    char name[tcp_game_name_size];
};
static_assert(sizeof(enumerated_game) == 44);

enum : uint16 {
    _enumerated_game_new = 1 << 0,        // not yet reported
    _enumerated_game_seen_again = 1 << 2, // a collected reply from a game already listed
};

struct tcp_config {
    tag tag_code;         // 'IPcf'
    tag module_type;      // 'Inet'
    uint32 version;       // 256
    tag game_id;
    uint32 mode;          // kTCPDatagramMode, kTCPStreamMode
    char ip_address[tcp_ip_address_size];  // host name or dotted quad, optionally ":port"; resolved at open
    uint32 address;       // IPv4, host order; 0 is the any-address when listening
    uint16 port;
    char game_name[tcp_game_name_size];
    char text[tcp_config_text_size];       // the rebuilt text; also enumeration's receive buffer

    // LAN enumeration.
    enumerated_game *found_games;   // maximum_found_games, once a game was found
    int32 found_count;
    NMEnumerationCallback enumeration_callback;
    void *enumeration_context;
    int broadcast_socket;  // -1 when closed
    bool enumeration_active;
    enumerated_game collected[maximum_collected_games];
    int32 collected_count;
    uint32 last_broadcast;
    uint32 last_step;      // the time of the last idle step
};

// The port a game listens on when its configuration names none.
constexpr uint16 default_tcp_port(tag game_id) { return uint16(game_id % 31736 + 1024); }

int32 tcp_create_config(const char *text, tag game_id, const char *game_name, uint32 unused1, uint32 unused2,
                        void **config);
int32 tcp_dispose_config(void *config);
int32 tcp_get_config_string_length(void *config, int16 *length);
// 0 with capacity set to the text's length; -4992 when the buffer cannot hold the text
// and its terminator.
int32 tcp_get_config_string(void *config, char *buffer, int16 *capacity);

} // namespace vask
