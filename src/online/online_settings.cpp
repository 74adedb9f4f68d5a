// The online client's settings from the configuration list. Called by the connection,
// the "corvelnet" record and the update client whenever they need one.
#include "online/online_settings.h"

#include "online/service_protocol.h"
#include "shell/oker_config.h"

#include <cstdlib>
#include <cstring>

namespace vask {

namespace {

// Turns configuration text into typed settings, putting a built-in default wherever a number or
// the password key is missing or out of range. read_online_settings starts from a cleared
// structure and fills it afresh at each call, keeping no state between calls. Hexadecimal keys go
// through read_hexadecimal_bytes, which accepts only an exact length.
constexpr uint8 default_password_key[4] = {0x5C, 0x93, 0x2E, 0xA7};

int hexadecimal_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return NONE;
}

} // namespace

// Each pair of digits makes one byte, high digit first: "3f" gives 3 * 16 + 15 = 63. On a bad
// digit the bytes before it are already written, so callers must not use the buffer after false.
bool read_hexadecimal_bytes(const char *text, uint8 *bytes, int32 count)
{
    if (!text || std::strlen(text) != size_t(2 * count))
        return false;
    for (int32 i = 0; i < count; ++i) {
        const int high = hexadecimal_digit(text[2 * i]), low = hexadecimal_digit(text[2 * i + 1]);
        if (high == NONE || low == NONE)
            return false;
        bytes[i] = uint8(high << 4 | low);
    }
    return true;
}

void read_online_settings(online_settings *settings)
{
    *settings = online_settings{};
    settings->plain_password_allowed = oker_lookupbool("service-plain-password");
    // The fallback copies all four bytes, covering whatever a half-read key left behind.
    if (!read_hexadecimal_bytes(oker_lookup("service-password-key"), settings->password_key, 4))
        std::memcpy(settings->password_key, default_password_key, 4);
    const long port = oker_lookupint("update-port");
    settings->update_port = port > 0 && port < 65536 ? uint16(port) : default_update_port;
    const long limit = oker_lookupint("update-inflation-limit");
    settings->inflation_limit = limit > 0 && limit <= 0x7FFFFFFF ? uint32(limit) : default_update_inflation_limit;
    if (const char *uids = oker_lookup("update-allowed-uids")) {
        const char *p = uids;
        while (*p && settings->allowed_uid_count < maximum_allowed_update_uids) {
            char *end = nullptr;
            const long uid = std::strtol(p, &end, 10);
            // No digits at this position ends the list, keeping the ids read so far. A negative id
            // is merely skipped: "1000,-5,1001" yields 1000 and 1001.
            if (end == p)
                break;
            if (uid >= 0 && uid <= 0x7FFFFFFF)
                settings->allowed_uids[settings->allowed_uid_count++] = int32(uid);
            p = *end == ',' ? end + 1 : end;
        }
    }
    // A malformed key may leave some bytes filled in, so has_update_key alone tells whether the
    // key counts.
    settings->has_update_key = read_hexadecimal_bytes(oker_lookup("update-key"), settings->update_key, 32);
    const auto limit_of = [](const char *key, uint32 fallback) {
        const long value = oker_lookupint(key);
        return value > 0 && value <= 0x7FFFFFFF ? uint32(value) : fallback;
    };
    settings->answer_limit = limit_of("service-answer-limit", default_service_answer_limit);
    settings->packet_limit = limit_of("service-packet-limit", default_service_packet_limit);
    settings->send_limit = limit_of("service-send-limit", default_service_send_limit);
    settings->connect_limit = limit_of("service-connect-limit", default_service_connect_limit);
    settings->room_choice_limit = limit_of("service-room-choice-limit", default_service_room_choice_limit);
    // The cap is applied before narrowing to int16, so a huge configured value becomes
    // room_slot_count instead of wrapping.
    settings->room_attempts = int16(min_of<uint32>(limit_of("service-room-attempts", default_service_room_attempts),
                                                   uint32(room_slot_count)));
}

} // namespace vask
