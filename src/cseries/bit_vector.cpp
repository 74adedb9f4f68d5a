// Bit vectors for any module that keeps sets of small numbers. Allocates through the
// memory allocator and reports only when that fails.
#include "cseries/bit_vector.h"

#include "cseries/errors.h"
#include "cseries/machine.h"

#include <bit>
#include <cstring>

namespace vask {

namespace {

// Range operations split an inclusive run of bits into one mask per word and hand each to a
// lambda, while the combinations of two vectors share one word loop that takes the operator as a
// lambda. The single-bit calls index the word directly and check nothing. No length is stored with
// a vector, so callers must pass bit numbers, ranges and counts that fit what was allocated.
constexpr bit_vector_word all_bits = 0xFFFFFFFFu;

// Masking with 31 keeps the shift below the word width, beyond which it would be undefined. Bit 33
// gives 33 & 31 = 1, so the mask is 0x40000000, used on word 1.
constexpr bit_vector_word bit_mask(int32 bit) { return 0x80000000u >> (bit & 31); }

// The bits lo..hi (0 to 31, most significant first) of one word.
constexpr bit_vector_word span_mask(int32 lo, int32 hi) { return (all_bits >> lo) & (all_bits << (31 - hi)); }

// Calls operate (word index, mask) for each word that bits first..last touch.
template <typename Operation> void for_each_range_word(int32 first, int32 last, Operation operate)
{
    // Only the low end is clamped. The upper end is taken as given, so last must lie inside the
    // vector.
    if (first < 0)
        first = 0;
    // Tested after the clamp, so a range that is wholly negative also ends here and no negative
    // word index is formed.
    if (first > last)
        return;
    const int32 first_word = first >> 5, last_word = last >> 5;
    for (int32 w = first_word; w <= last_word; ++w) {
        // Only the first and last words get partial masks. Bits 30 to 65 give word 0 the mask
        // 0x00000003, word 1 all bits and word 2 the mask 0xC0000000.
        const int32 lo = w == first_word ? (first & 31) : 0;
        const int32 hi = w == last_word ? (last & 31) : 31;
        // An operation that answers false ends the walk early, which the search uses to stop at
        // its first hit.
        if (!operate(w, span_mask(lo, hi)))
            return;
    }
}

// The bits of the last word that lie beyond bit n - 1.
bit_vector_word tail_mask(int32 bit_count)
{
    // For 40 bits, used is 8 and the mask is 0x00FFFFFF. A multiple of 32 needs its own case: a
    // shift by 0 would mark the whole last word as tail and wipe valid bits.
    const int32 used = bit_count & 31;
    return used ? (all_bits >> used) : 0;
}

// Callers that pass clear_tail as false rely on their operator giving 0 for two clear bits: b's
// tail stays clear if both tails were clear before.
template <typename Combine>
void combine_words(const bit_vector_word *a, bit_vector_word *b, int32 bit_count, bool clear_tail, Combine combine)
{
    const int32 words = bit_vector_word_count(bit_count);
    for (int32 w = 0; w < words; ++w)
        b[w] = combine(a[w], b[w]);
    if (clear_tail && words > 0)
        b[words - 1] &= ~tail_mask(bit_count);
}

} // namespace

bit_vector_word *allocate_bit_vector(int32 bit_count)
{
    // The largest int32 bit count needs 2^26 words, or 2^28 bytes, so the product fits here and in
    // the int32 passed to the report.
    const uint32 bytes = uint32(bit_vector_word_count(bit_count)) * sizeof(bit_vector_word);
    auto *vector = static_cast<bit_vector_word *>(allocate_memory(bytes));
    if (!vector) {
        // The line number is part of the stored message format of this report.
        report_error(error_out_of_memory, "cseries/bit_vector", 32, "couldn't allocate #%d bytes for bit vector.",
                     int32(bytes));
        return nullptr;
    }
    std::memset(vector, 0, bytes);
    return vector;
}

void free_bit_vector(bit_vector_word *vector) { free_memory(vector); }

bool bit_vector_test_bit(const bit_vector_word *vector, int32 bit) { return (vector[bit >> 5] & bit_mask(bit)) != 0; }
void bit_vector_set_bit(bit_vector_word *vector, int32 bit) { vector[bit >> 5] |= bit_mask(bit); }
void bit_vector_clear_bit(bit_vector_word *vector, int32 bit) { vector[bit >> 5] &= ~bit_mask(bit); }
void bit_vector_toggle_bit(bit_vector_word *vector, int32 bit) { vector[bit >> 5] ^= bit_mask(bit); }

int32 find_first_set_bit(const bit_vector_word *vector, int32 first, int32 last)
{
    int32 found = NONE;
    for_each_range_word(first, last, [&](int32 w, bit_vector_word mask) {
        const bit_vector_word bits = vector[w] & mask;
        if (bits) {
            // Leading zeros count straight to the bit number because bit 0 is the most
            // significant. A masked word 1 of 0x00100000 has 11 of them, giving 32 + 11 = 43.
            found = (w << 5) + std::countl_zero(bits);
            return false;
        }
        return true;
    });
    return found;
}

bool bit_vector_any_set(const bit_vector_word *vector, int32 first, int32 last)
{
    return find_first_set_bit(vector, first, last) != NONE;
}

void clear_bit_range(bit_vector_word *vector, int32 first, int32 last)
{
    for_each_range_word(first, last, [&](int32 w, bit_vector_word mask) {
        vector[w] &= ~mask;
        return true;
    });
}

void set_bit_range(bit_vector_word *vector, int32 first, int32 last)
{
    for_each_range_word(first, last, [&](int32 w, bit_vector_word mask) {
        vector[w] |= mask;
        return true;
    });
}

void invert_bit_range(bit_vector_word *vector, int32 first, int32 last)
{
    for_each_range_word(first, last, [&](int32 w, bit_vector_word mask) {
        vector[w] ^= mask;
        return true;
    });
}

void bit_vector_or(const bit_vector_word *a, bit_vector_word *b, int32 n)
{
    combine_words(a, b, n, false, [](bit_vector_word x, bit_vector_word y) { return x | y; });
}

void bit_vector_and(const bit_vector_word *a, bit_vector_word *b, int32 n)
{
    combine_words(a, b, n, false, [](bit_vector_word x, bit_vector_word y) { return x & y; });
}

void bit_vector_xor(const bit_vector_word *a, bit_vector_word *b, int32 n)
{
    combine_words(a, b, n, false, [](bit_vector_word x, bit_vector_word y) { return x ^ y; });
}

void bit_vector_and_not(const bit_vector_word *a, bit_vector_word *b, int32 n)
{
    // The complement falls on b, the operand being overwritten: a = 1100 and b = 1010 leave b =
    // 0100.
    combine_words(a, b, n, false, [](bit_vector_word x, bit_vector_word y) { return x & ~y; });
}

void bit_vector_xnor(const bit_vector_word *a, bit_vector_word *b, int32 n)
{
    combine_words(a, b, n, true, [](bit_vector_word x, bit_vector_word y) { return ~(x ^ y); });
}

void bit_vector_nor(const bit_vector_word *a, bit_vector_word *b, int32 n)
{
    combine_words(a, b, n, true, [](bit_vector_word x, bit_vector_word y) { return ~(x | y); });
}

void bit_vector_nand(const bit_vector_word *a, bit_vector_word *b, int32 n)
{
    combine_words(a, b, n, true, [](bit_vector_word x, bit_vector_word y) { return ~(x & y); });
}

} // namespace vask
