// Configuration strings: the texts that carry a net module's configuration, entries of
// key=value separated by TABs, read and written as typed values. The TCP/IP module's
// configuration, the network set-up and the online clients use them.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Value types of an entry.
enum : int16 {
    _config_string_value = 0,  // the characters as they are
    _config_long_value = 1,    // a 32-bit number written "%ld"
    _config_bool_value = 2,    // "true" or "false"
    _config_data_value = 3,    // two upper-case hexadecimal digits per byte, at most 256 bytes
};

constexpr int32 config_data_maximum = 256;

// Reads the first entry of the key. size in: the room of the buffer; out: the bytes
// produced (long 4, bool 1, data half the value's characters, string its length and
// terminator). False, with nothing written, when the key is missing or the value does
// not fit. A long reads an optional leading '-' and the digits, skipping other
// characters; one that does not fit 32 bits is not read.
bool config_string_get(const char *text, const char *key, int16 type, void *buffer, int32 *size);

// Writes the key's value over its first entry, or appends a new entry. False, with the
// text unchanged, when the result and its terminator would not fit the capacity or the
// type is unknown. value_size is the byte count of data values. A TAB inside a string
// value is written as a space, so that the value stays one entry.
bool config_string_set(char *text, int32 capacity, const char *key, int16 type, const void *value, int32 value_size);

} // namespace vask
