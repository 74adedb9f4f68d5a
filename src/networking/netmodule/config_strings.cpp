// Configuration strings: finding an entry by its key, reading and writing its value by
// type. Pure text work on the caller's buffers; any thread.
#include "networking/netmodule/config_strings.h"

#include "cseries/errors.h"

#include <cstdio>
#include <cstring>

namespace vask {

namespace {

constexpr char entry_separator = '\t';

// The start of the first value of the key and its length, or null.
const char *find_config_value(const char *text, const char *key, int32 *length)
{
    const size_t key_length = std::strlen(key);
    const char *entry = text;
    while (*entry) {
        if (std::strncmp(entry, key, key_length) == 0 && entry[key_length] == '=') {
            const char *value = entry + key_length + 1;
            const char *end = std::strchr(value, entry_separator);
            *length = int32(end ? end - value : std::strlen(value));
            return value;
        }
        const char *next = std::strchr(entry, entry_separator);
        if (!next)
            break;
        entry = next + 1;
    }
    return nullptr;
}

// A long's digits in order, other characters skipped; a leading '-' makes it negative
// (values are written with a sign). False when it does not fit 32 bits.
bool read_config_long(const char *value, int32 length, int32 *result)
{
    int32 i = 0;
    const bool negative = length > 0 && value[0] == '-';
    if (negative)
        i = 1;
    uint64 magnitude = 0;
    for (; i < length; ++i) {
        if (value[i] < '0' || value[i] > '9')
            continue;
        magnitude = magnitude * 10 + uint64(value[i] - '0');
        if (magnitude > (negative ? 0x80000000ull : 0xFFFFFFFFull))
            return false;
    }
    *result = int32(uint32(negative ? 0 - magnitude : magnitude));
    return true;
}

int32 hex_digit_value(char c, bool *bogus)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    debug_print("Got a bogus character '%c'", c);
    *bogus = true;
    return 0;
}

} // namespace

bool config_string_get(const char *text, const char *key, int16 type, void *buffer, int32 *size)
{
    if (!text || !key || !buffer || !size)
        return false;
    int32 length = 0;
    const char *value = find_config_value(text, key, &length);
    if (!value)
        return false;
    switch (type) {
    case _config_long_value: {
        int32 number = 0;
        if (*size < 4 || !read_config_long(value, length, &number))
            return false;
        std::memcpy(buffer, &number, 4);
        *size = 4;
        return true;
    }
    case _config_bool_value:
        if (*size < 1)
            return false;
        *static_cast<uint8 *>(buffer) = uint8(length > 0 && value[0] == 't');
        *size = 1;
        return true;
    case _config_data_value: {
        if (length % 2) {
            debug_print("There are an odd number of characters in the data string (%p)", static_cast<const void *>(value));
            return false;
        }
        if (*size < length / 2)
            return false;
        uint8 *bytes = static_cast<uint8 *>(buffer);
        for (int32 i = 0; i < length / 2; ++i) {
            // A pair with a bogus character reads its digit as 0.
            bool bogus = false;
            const int32 high = hex_digit_value(value[2 * i], &bogus);
            const int32 low = hex_digit_value(value[2 * i + 1], &bogus);
            bytes[i] = uint8(high << 4 | low);
        }
        *size = length / 2;
        return true;
    }
    case _config_string_value:
        if (*size < length + 1)
            return false;
        std::memcpy(buffer, value, size_t(length));
        static_cast<char *>(buffer)[length] = 0;
        *size = length + 1;
        return true;
    default:
        return false;
    }
}

bool config_string_set(char *text, int32 capacity, const char *key, int16 type, const void *value, int32 value_size)
{
    if (!text || !key || !value || capacity <= 0)
        return false;
    // The value as text: at most 2 × 256 hexadecimal digits, or a caller's string.
    char formatted[2 * config_data_maximum + 1];
    const char *value_text = formatted;
    int32 v = 0;
    switch (type) {
    case _config_long_value:
        v = int32(std::snprintf(formatted, sizeof formatted, "%ld", long(*static_cast<const int32 *>(value))));
        break;
    case _config_bool_value:
        v = int32(std::snprintf(formatted, sizeof formatted, "%s", *static_cast<const uint8 *>(value) ? "true" : "false"));
        break;
    case _config_data_value: {
        if (value_size < 0 || value_size > config_data_maximum) {
            debug_print("Asked to stuff %d bytes of data.  We can only handle up to 256.", value_size);
            return false;
        }
        static const char digits[] = "0123456789ABCDEF";
        const uint8 *bytes = static_cast<const uint8 *>(value);
        for (int32 i = 0; i < value_size; ++i) {
            formatted[2 * i] = digits[bytes[i] >> 4];
            formatted[2 * i + 1] = digits[bytes[i] & 15];
        }
        v = 2 * value_size;
        formatted[v] = 0;
        break;
    }
    case _config_string_value:
        value_text = static_cast<const char *>(value);
        v = int32(std::strlen(value_text));
        break;
    default:
        return false;
    }

    const int32 text_length = int32(std::strlen(text));
    int32 old_length = 0;
    char *start = const_cast<char *>(find_config_value(text, key, &old_length));
    if (start) {
        const int32 new_length = text_length - old_length + v;
        if (new_length + 1 > capacity)
            return false;
        // Move the rest of the text (from the old value's end, terminator included) to
        // follow the new value, then write the value.
        char *rest = start + old_length;
        std::memmove(start + v, rest, size_t(text + text_length + 1 - rest));
    } else {
        const int32 key_length = int32(std::strlen(key));
        const int32 separator = text_length > 0 ? 1 : 0;
        if (text_length + separator + key_length + 1 + v + 1 > capacity)
            return false;
        char *end = text + text_length;
        if (separator)
            *end++ = entry_separator;
        std::memcpy(end, key, size_t(key_length));
        end += key_length;
        *end++ = '=';
        start = end;
        start[v] = 0;
    }
    std::memcpy(start, value_text, size_t(v));
    // A TAB would end the entry early and start another (a game name could name a host).
    for (int32 i = 0; i < v; ++i)
        if (start[i] == entry_separator)
            start[i] = ' ';
    return true;
}

} // namespace vask
