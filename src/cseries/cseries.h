// The few definitions every module shares: fixed-width integers, NONE, four-character
// codes and the byte-order test. Included by everything; depends on nothing.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace vask {

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;

// The empty value of codes, indices and identifiers.
constexpr int NONE = -1;

// A four-character code: a 32-bit word whose most significant byte is the first character.
using tag = uint32;

constexpr tag four_cc(const char (&text)[5])
{
    return (uint32(uint8(text[0])) << 24) | (uint32(uint8(text[1])) << 16) |
           (uint32(uint8(text[2])) << 8) | uint32(uint8(text[3]));
}

// Stored records are big-endian; a machine of the other order converts them.
constexpr bool machine_is_big_endian = std::endian::native == std::endian::big;

template <typename T> constexpr T min_of(T a, T b) { return b < a ? b : a; }
template <typename T> constexpr T max_of(T a, T b) { return a < b ? b : a; }
template <typename T> constexpr T pin(T v, T lo, T hi) { return v < lo ? lo : (hi < v ? hi : v); }

// Wrapping 32-bit arithmetic, for the places where the stored behaviour wraps
// (products in the world math, seeds, salts, counters).
constexpr int32 wrap_add(int32 a, int32 b) { return int32(uint32(a) + uint32(b)); }
constexpr int32 wrap_sub(int32 a, int32 b) { return int32(uint32(a) - uint32(b)); }
constexpr int32 wrap_mul(int32 a, int32 b) { return int32(uint32(a) * uint32(b)); }
// Sums that must not wrap (scores summed over players and games) stop at the ends of
// the 32-bit range.
constexpr int32 saturating_add(int32 a, int32 b)
{
    return int32(pin<int64>(int64(a) + b, INT32_MIN, INT32_MAX));
}

} // namespace vask
