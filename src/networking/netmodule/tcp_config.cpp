// The TCP/IP module's configuration: made from a configuration text (every key
// required) or from the game's id and name alone, and rebuilt into a text on demand.
// Called through the layer's configuration operations, on the main thread.
#include "networking/netmodule/tcp_config.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "networking/netmodule/config_strings.h"
#include "networking/netmodule/lan_enumeration.h"

#include <cstring>

namespace vask {

namespace {

// Stored in the record's tag_code; the "type" key of a text is matched against module_type
// instead.
constexpr tag tcp_config_tag = four_cc("IPcf");

// The size passed along is the room in *value, 4 bytes for an int32.
bool read_config_long(const char *text, const char *key, int32 *value)
{
    int32 size = sizeof *value;
    return config_string_get(text, key, _config_long_value, value, &size);
}

// Every key is required; type and version must be this module's.
bool read_tcp_config_text(tcp_config *config, const char *text)
{
    // The text's numbers wait in these locals, while the two strings are read straight into the
    // record, so a failure part way can leave the record half changed. The caller has to discard
    // it then.
    int32 type = 0, version = 0, game_id = 0, mode = 0, port = 0;
    int32 name_size = tcp_game_name_size, address_size = tcp_ip_address_size;
    // Compared with the value already in the record: module_type must be filled in before this is
    // called.
    if (!read_config_long(text, "type", &type) || tag(type) != config->module_type)
        return false;
    if (!read_config_long(text, "version", &version) || uint32(version) != tcp_config_version)
        return false;
    if (!read_config_long(text, "gameID", &game_id))
        return false;
    if (!config_string_get(text, "gameName", _config_string_value, config->game_name, &name_size))
        return false;
    if (!read_config_long(text, "mode", &mode))
        return false;
    if (!config_string_get(text, "IPaddr", _config_string_value, config->ip_address, &address_size))
        return false;
    if (!read_config_long(text, "IPport", &port))
        return false;
    config->game_id = tag(game_id);
    config->mode = uint32(mode);
    config->port = uint16(port);
    return true;
}

// Writes the record's current fields into config->text. That buffer also receives enumeration
// replies, so its contents can't be kept between calls and both getters rebuild it first.
bool build_tcp_config_string(tcp_config *config)
{
    char *text = config->text;
    // Emptied first, so nothing of an earlier build or a received reply stays in the text.
    text[0] = 0;
    // The setter takes a long by address, so each field is copied to an int32; port is only 16
    // bits wide in the record.
    const int32 type = int32(config->module_type), version = int32(config->version);
    const int32 game_id = int32(config->game_id), mode = int32(config->mode), port = config->port;
    // The chain stops at the first key that can't be set, leaving the earlier ones in the buffer.
    const bool built = config_string_set(text, tcp_config_text_size, "type", _config_long_value, &type, 0) &&
                       config_string_set(text, tcp_config_text_size, "version", _config_long_value, &version, 0) &&
                       config_string_set(text, tcp_config_text_size, "gameID", _config_long_value, &game_id, 0) &&
                       config_string_set(text, tcp_config_text_size, "gameName", _config_string_value,
                                         config->game_name, 0) &&
                       config_string_set(text, tcp_config_text_size, "mode", _config_long_value, &mode, 0) &&
                       config_string_set(text, tcp_config_text_size, "IPaddr", _config_string_value,
                                         config->ip_address, 0) &&
                       config_string_set(text, tcp_config_text_size, "IPport", _config_long_value, &port, 0);
    if (!built)
        debug_print("Unable to build the config string into the config buffer!");
    return built;
}

} // namespace

// On success the caller owns the record and gives it back through tcp_dispose_config; on failure
// *result stays null.
int32 tcp_create_config(const char *text, tag game_id, const char *game_name, uint32, uint32, void **result)
{
    *result = nullptr;
    tcp_config *config = static_cast<tcp_config *>(allocate_memory(sizeof(tcp_config)));
    if (!config)
        return kTCPOutOfMemory;
    // Zeroing also leaves the host text empty, the address 0 and the enumeration inactive with no
    // game list, which tcp_dispose_config relies on.
    std::memset(config, 0, sizeof *config);
    config->tag_code = tcp_config_tag;
    config->module_type = kTCPModuleType;
    config->version = tcp_config_version;
    config->game_id = game_id;
    config->mode = kTCPDatagramMode | kTCPStreamMode;
    // The result lies between 1024 and 32759: an id of 40000 gives 40000 % 31736 + 1024 = 9288.
    config->port = default_tcp_port(game_id);
    // Zero is a valid descriptor, so the cleared record needs -1 to mean closed.
    config->broadcast_socket = -1;
    if (game_name) {
        // Keeps at most 31 characters; a longer name is cut.
        std::strncpy(config->game_name, game_name, tcp_game_name_size - 1);
        config->game_name[tcp_game_name_size - 1] = 0;
    }
    // Read last, so the text's id, name, mode and port replace the defaults above. A null text
    // keeps them.
    if (text && !read_tcp_config_text(config, text)) {
        free_memory(config);
        return kTCPBadConfig;
    }
    *result = config;
    return kNMNoError;
}

int32 tcp_dispose_config(void *record)
{
    tcp_config *config = static_cast<tcp_config *>(record);
    if (!config)
        return kNMNoError;
    // An enumeration still running would leave its socket and list behind.
    if (config->enumeration_active)
        tcp_end_enumeration(config);
    free_memory(config);
    return kNMNoError;
}

// The length leaves out the terminator, so a buffer for tcp_get_config_string needs one byte more.
int32 tcp_get_config_string_length(void *record, int16 *length)
{
    tcp_config *config = static_cast<tcp_config *>(record);
    build_tcp_config_string(config);
    *length = int16(std::strlen(config->text));
    return kNMNoError;
}

// On entry *capacity is the buffer's size, on success the text's length. When the buffer is too
// small, both are left untouched.
int32 tcp_get_config_string(void *record, char *buffer, int16 *capacity)
{
    tcp_config *config = static_cast<tcp_config *>(record);
    build_tcp_config_string(config);
    const int32 length = int32(std::strlen(config->text));
    // A text of 100 characters needs a capacity of at least 101.
    if (*capacity < length + 1)
        return kTCPBufferTooSmall;
    std::memcpy(buffer, config->text, size_t(length) + 1);
    *capacity = int16(length);
    return kNMNoError;
}

} // namespace vask
