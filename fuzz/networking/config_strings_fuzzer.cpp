// Configuration texts over arbitrary bytes: every typed read, a write read back, and
// the TCP/IP module's configuration made from the text and rebuilt. The input is a
// key, a value and a text, separated by NUL bytes.
#include "networking/netmodule/config_strings.h"
#include "networking/netmodule/net_modules.h"
#include "networking/netmodule/tcp_config.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vask;

namespace {

// Takes the bytes up to the next NUL and moves the caller's data and size past them, so successive
// calls give successive parts. Once the input runs out it returns an empty string, so a short
// input still runs every check.
std::string next_part(const uint8_t *&data, size_t &size, size_t limit)
{
    std::string part;
    while (size && *data) {
        // Bytes past the limit are dropped but still consumed, so a 70-byte key keeps its first 64
        // and the value still starts after the NUL.
        if (part.size() < limit)
            part.push_back(char(*data));
        ++data, --size;
    }
    if (size)
        ++data, --size;
    return part;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string key = next_part(data, size, 64);
    const std::string value = next_part(data, size, 600);
    // One less than the arrays below, which leaves room for the terminator copied with size() + 1.
    const std::string text = next_part(data, size, tcp_config_text_size - 1);

    uint8 buffer[300];
    for (int16 type = _config_string_value; type <= _config_data_value; ++type) {
        for (int32 room : {0, 1, 4, 16, int32(sizeof buffer)}) {
            // Goes in as the room in the buffer and comes back as the length, so it is set afresh
            // for each read.
            int32 got = room;
            if (config_string_get(text.c_str(), key.c_str(), type, buffer, &got) && (got > room || got < 0))
                std::abort();
        }
    }

    // A write reads back as written (a TAB in a string as a space), when the key can
    // name an entry at all.
    const bool plain_key = !key.empty() && key.find('=') == std::string::npos && key.find('\t') == std::string::npos;
    char written[tcp_config_text_size];
    std::memcpy(written, text.c_str(), text.size() + 1);
    if (config_string_set(written, sizeof written, key.c_str(), _config_string_value, value.c_str(), 0)) {
        if (std::strlen(written) >= sizeof written)
            std::abort();
        char back[tcp_config_text_size];
        int32 room = sizeof back;
        std::string expected = value;
        for (char &c : expected)
            if (c == '\t')
                c = ' ';
        // A key that is empty or holds '=' or a TAB still goes through the write; only the
        // comparison is skipped.
        if (plain_key && (!config_string_get(written, key.c_str(), _config_string_value, back, &room) || expected != back))
            std::abort();
    }
    // Starts again from the input text, since the write above may have changed the copy.
    std::memcpy(written, text.c_str(), text.size() + 1);
    int32 number = 0;
    // A value shorter than four bytes leaves the remaining bytes of the number zero.
    std::memcpy(&number, value.data(), std::min(value.size(), sizeof number));
    if (config_string_set(written, sizeof written, key.c_str(), _config_long_value, &number, 0) && plain_key) {
        // Starting from the complement means a read that reports success without storing anything
        // fails the comparison.
        int32 back = ~number, room = sizeof back;
        if (!config_string_get(written, key.c_str(), _config_long_value, &back, &room) || back != number)
            std::abort();
    }
    std::memcpy(written, text.c_str(), text.size() + 1);
    // Capped so that the read below can hold the whole value in back.
    const int32 data_size = int32(std::min<size_t>(value.size(), config_data_maximum));
    if (config_string_set(written, sizeof written, key.c_str(), _config_data_value, value.data(), data_size) &&
        plain_key) {
        uint8 back[config_data_maximum];
        int32 room = sizeof back;
        if (!config_string_get(written, key.c_str(), _config_data_value, back, &room) || room != data_size ||
            std::memcmp(back, value.data(), size_t(data_size)) != 0)
            std::abort();
    }

    void *config = nullptr;
    if (tcp_create_config(text.c_str(), four_cc("VsK2"), key.c_str(), 0, 0, &config) == kNMNoError) {
        int16 length = 0;
        tcp_get_config_string_length(config, &length);
        char rebuilt[tcp_config_text_size];
        // Passed in as the buffer's size and returned as the text's length, which must match the
        // length reported beforehand.
        int16 capacity = sizeof rebuilt;
        if (tcp_get_config_string(config, rebuilt, &capacity) != kNMNoError || capacity != length)
            std::abort();
        tcp_dispose_config(config);
    }
    return 0;
}
