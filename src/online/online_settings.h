// The online client's settings: keys of the configuration list (profile files and
// command line) that stand where the client would otherwise hold built-in values.
// Read when they are used, so a test or a profile changes them between uses.
#pragma once

#include "cseries/cseries.h"

namespace vask {

constexpr int16 maximum_allowed_update_uids = 8;
constexpr uint16 default_update_port = 749;
constexpr uint32 default_update_inflation_limit = 64u << 20;

struct online_settings {
    // "service-plain-password": answer a login server that asks for the password
    // itself (authentication type 0). Off by default: such a login is refused.
    bool plain_password_allowed;
    // "service-password-key": the four bytes (8 hexadecimal digits) that scramble the
    // saved password of the "corvelnet" record.
    uint8 password_key[4];
    // "update-port": where the update client listens on 127.0.0.1 for its data
    // connection while a transfer is awaited. The default, 749, needs root rights.
    uint16 update_port;
    // "update-inflation-limit": the most bytes one downloaded patch may unpack to.
    uint32 inflation_limit;
    // "update-allowed-uids": comma-separated user ids whose data connections are
    // accepted besides this user's own.
    int32 allowed_uids[maximum_allowed_update_uids];
    int16 allowed_uid_count;
    // "update-key": the Ed25519 public key (64 hexadecimal digits) downloaded patches
    // must be signed with. Without one no patch is installed.
    uint8 update_key[32];
    bool has_update_key;
    // The connection's time limits in milliseconds; a value that is not a positive
    // number keeps the default. "service-answer-limit": a login server that has sent
    // nothing; "service-packet-limit": a packet begun and not finished;
    // "service-send-limit": a server that takes none of the client's bytes.
    uint32 answer_limit;
    uint32 packet_limit;
    uint32 send_limit;
    // "service-connect-limit": a connection to a server not made within it fails.
    uint32 connect_limit;
    // "service-room-attempts": the rooms one room choice tries at most.
    int16 room_attempts;
    // "service-room-choice-limit": the longest one room choice waits for rooms in all;
    // no room is tried after it, and the last one tried is waited for no longer.
    uint32 room_choice_limit;
};
constexpr uint32 default_service_answer_limit = 20000;
constexpr uint32 default_service_packet_limit = 20000;
constexpr uint32 default_service_send_limit = 30000;
constexpr uint32 default_service_connect_limit = 5000;
constexpr int16 default_service_room_attempts = 16;
constexpr uint32 default_service_room_choice_limit = 20000;

void read_online_settings(online_settings *settings);

// Reads exactly `count` bytes written as hexadecimal digits; false for anything else.
bool read_hexadecimal_bytes(const char *text, uint8 *bytes, int32 count);

} // namespace vask
