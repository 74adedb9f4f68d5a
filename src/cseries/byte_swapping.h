// Byte-swap definitions: the lists of 16-bit codes that describe each stored record
// for byte-order conversion. Every reader converts a record after reading it and
// every writer before writing it; on a big-endian machine the calls do nothing.
#pragma once

#include "cseries/cseries.h"

#include <cstring>
#include <type_traits>

namespace vask {

using byte_swap_code = int16;

enum : byte_swap_code {
    _bs_begin_group = -100,  // followed by the group's repeat count
    _bs_end_group = -101,
    _bs_2byte = -2,
    _bs_4byte = -4,
    // n > 0: n bytes that stay as they are
};

// Walks one definition over data (or over nothing, to measure it). Converts only on
// a machine of the other byte order; the measures are the same on either.
void walk_byte_swap_definition(const char *name, void *data, const byte_swap_code *definition,
                               int32 *bytes_covered, int32 *codes_used);

// The bytes one pass of the definition covers.
int32 byte_swap_definition_size(const byte_swap_code *definition);

void byte_swap_records(const char *name, void *data, int32 record_size, int32 count,
                       const byte_swap_code *definition);
void byte_swap_values(const char *name, void *data, int32 count, byte_swap_code code);
void byte_swap_move_records(const char *name, void *destination, const void *source, int32 record_size,
                            int32 count, const byte_swap_code *definition);

// Converts in place whatever the machine's byte order: the same walk, for tests
// and for tools that must see the other order.
void walk_byte_swap_definition_always(void *data, const byte_swap_code *definition, int32 *bytes_covered,
                                      int32 *codes_used);

// Scalar values of stored bytes: one integer read from or written to big-endian bytes
// whatever the machine's order, for the places that take a single field out of a
// record still in stored order (command headers, preload lists, stored flags).
template <typename integer>
integer read_big_endian(const void *bytes)
{
    static_assert(std::is_integral_v<integer>);
    const uint8 *p = static_cast<const uint8 *>(bytes);
    uint64 value = 0;
    for (size_t i = 0; i < sizeof(integer); ++i)
        value = (value << 8) | p[i];
    return integer(std::make_unsigned_t<integer>(value));
}

template <typename integer>
void write_big_endian(void *bytes, integer value)
{
    static_assert(std::is_integral_v<integer>);
    uint8 *p = static_cast<uint8 *>(bytes);
    const uint64 v = uint64(std::make_unsigned_t<integer>(value));
    for (size_t i = 0; i < sizeof(integer); ++i)
        p[i] = uint8(v >> (8 * (sizeof(integer) - 1 - i)));
}

// A value in this machine's order at any alignment: a field of a record that has
// already been converted, read where the record's layout gives no alignment.
template <typename integer>
integer read_unaligned(const void *bytes)
{
    static_assert(std::is_integral_v<integer>);
    integer value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <typename integer>
void write_unaligned(void *bytes, integer value)
{
    static_assert(std::is_integral_v<integer>);
    std::memcpy(bytes, &value, sizeof value);
}

} // namespace vask
