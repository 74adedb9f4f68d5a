// Bit vectors: arrays of 32-bit words where bit i lives in word i >> 5 under the mask
// 0x80000000 >> (i & 31), so the first bit of a word is its most significant one.
// Ranges are inclusive (first to last); the word-wise combinations run over n bits.
#pragma once

#include "cseries/cseries.h"

namespace vask {

using bit_vector_word = uint32;

// Words of a vector of n bits: one per started 32 bits.
constexpr int32 bit_vector_word_count(int32 bit_count) { return bit_count > 0 ? int32((int64(bit_count) + 31) >> 5) : 0; }

// Every bit clear. Reports kind 8 (fatal) and gives none when memory cannot be had.
bit_vector_word *allocate_bit_vector(int32 bit_count);
void free_bit_vector(bit_vector_word *vector);

bool bit_vector_test_bit(const bit_vector_word *vector, int32 bit);
void bit_vector_set_bit(bit_vector_word *vector, int32 bit);
void bit_vector_clear_bit(bit_vector_word *vector, int32 bit);
void bit_vector_toggle_bit(bit_vector_word *vector, int32 bit);

// -1 when no bit of first..last is set (also when first > last).
int32 find_first_set_bit(const bit_vector_word *vector, int32 first, int32 last);
bool bit_vector_any_set(const bit_vector_word *vector, int32 first, int32 last);
void clear_bit_range(bit_vector_word *vector, int32 first, int32 last);
void set_bit_range(bit_vector_word *vector, int32 first, int32 last);
void invert_bit_range(bit_vector_word *vector, int32 first, int32 last);

// b becomes (a op b) over bits 0 to n - 1, a word at a time. Where the result of
// two clear bits is set (NOR, NAND, XNOR), the bits of b's last word beyond
// bit n - 1 are cleared, so a vector never carries set bits past its end.
void bit_vector_or(const bit_vector_word *a, bit_vector_word *b, int32 bit_count);
void bit_vector_and(const bit_vector_word *a, bit_vector_word *b, int32 bit_count);
void bit_vector_xor(const bit_vector_word *a, bit_vector_word *b, int32 bit_count);
void bit_vector_and_not(const bit_vector_word *a, bit_vector_word *b, int32 bit_count); // a AND NOT b
void bit_vector_xnor(const bit_vector_word *a, bit_vector_word *b, int32 bit_count);
void bit_vector_nor(const bit_vector_word *a, bit_vector_word *b, int32 bit_count);
void bit_vector_nand(const bit_vector_word *a, bit_vector_word *b, int32 bit_count);

} // namespace vask
