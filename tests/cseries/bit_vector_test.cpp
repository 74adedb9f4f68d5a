/*
 * Pins down the bit order, inclusive ranges and word-wise operations of bit vectors by comparing
 * whole words with hexadecimal constants. A small holder allocates a vector and frees it when the
 * test ends; the combination test works on plain arrays instead. The last test makes an allocation
 * fail in a child process and checks its report and exit status.
 */
#include "cseries/bit_vector.h"
#include "cseries/errors.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace vask;

namespace {

// Owns the vector, so a failed ASSERT, which returns early, still frees it. A copy would free the
// same pointer twice.
struct vector_holder {
    bit_vector_word *bits;
    explicit vector_holder(int32 n) : bits(allocate_bit_vector(n)) {}
    ~vector_holder() { free_bit_vector(bits); }
};

} // namespace

TEST(BitVector, BitZeroIsTheMostSignificantBitOfTheFirstWord)
{
    vector_holder v(70);
    ASSERT_NE(v.bits, nullptr);
    for (int32 w = 0; w < bit_vector_word_count(70); ++w)
        EXPECT_EQ(v.bits[w], 0u);
    bit_vector_set_bit(v.bits, 0);
    bit_vector_set_bit(v.bits, 31);
    bit_vector_set_bit(v.bits, 32);
    // Bit n has the mask 0x80000000 >> (n % 32) in word n / 32: bits 0 and 31 give 0x80000001, and
    // bit 32 opens word 1.
    EXPECT_EQ(v.bits[0], 0x80000001u);
    EXPECT_EQ(v.bits[1], 0x80000000u);
    bit_vector_toggle_bit(v.bits, 31);
    bit_vector_clear_bit(v.bits, 0);
    EXPECT_EQ(v.bits[0], 0u);
    EXPECT_TRUE(bit_vector_test_bit(v.bits, 32));
    EXPECT_FALSE(bit_vector_test_bit(v.bits, 33));
    EXPECT_EQ(bit_vector_word_count(0), 0);
    EXPECT_EQ(bit_vector_word_count(32), 1);
    EXPECT_EQ(bit_vector_word_count(33), 2);
}

TEST(BitVector, FindFirstSetBitLooksOnlyInsideTheRange)
{
    vector_holder v(128);
    bit_vector_set_bit(v.bits, 5);
    bit_vector_set_bit(v.bits, 70);
    struct query {
        int32 first, last, found;
    };
    // Both ends belong to the range: {6, 69} stops just short of bit 70, {70, 70} finds it, and
    // the reversed {10, 3} is empty.
    const query cases[] = {
        {5, 5, 5}, {6, 6, -1}, {0, 127, 5}, {6, 127, 70}, {6, 69, -1}, {71, 127, -1}, {70, 70, 70}, {64, 95, 70},
        {10, 3, -1},
    };
    for (const query &q : cases) {
        EXPECT_EQ(find_first_set_bit(v.bits, q.first, q.last), q.found) << q.first << ".." << q.last;
        EXPECT_EQ(bit_vector_any_set(v.bits, q.first, q.last), q.found != -1);
    }
}

TEST(BitVector, RangesAcrossWordsSetClearAndInvertExactlyTheirBits)
{
    vector_holder v(96);
    // Bits 30 and 31 end word 0, word 1 is filled whole, and bits 64 and 65 begin word 2.
    set_bit_range(v.bits, 30, 65);
    EXPECT_EQ(v.bits[0], 0x00000003u);
    EXPECT_EQ(v.bits[1], 0xFFFFFFFFu);
    EXPECT_EQ(v.bits[2], 0xC0000000u);
    // Clearing 31 to 64 spares the two outermost bits, 30 and 65.
    clear_bit_range(v.bits, 31, 64);
    EXPECT_EQ(v.bits[0], 0x00000002u);
    EXPECT_EQ(v.bits[1], 0u);
    EXPECT_EQ(v.bits[2], 0x40000000u);
    invert_bit_range(v.bits, 0, 3);
    EXPECT_EQ(v.bits[0], 0xF0000002u);
}

TEST(BitVector, WordWiseCombinationsWriteIntoTheSecondVector)
{
    // 40 bits: one whole word and 8 bits of the second.
    const bit_vector_word a[2] = {0xFF00FF00u, 0xF0000000u};
    struct combination {
        void (*combine)(const bit_vector_word *, bit_vector_word *, int32);
        bit_vector_word expected[2];
    };
    // For and_not the second operand is inverted: 0xFF00FF00 & ~0x000FF00F = 0xFF000F00.
    const combination cases[] = {
        {bit_vector_or, {0xFF0FFF0Fu, 0xFC000000u}},
        {bit_vector_and, {0x0000F000u, 0xC0000000u}},
        {bit_vector_xor, {0xFF0F0F0Fu, 0x3C000000u}},
        {bit_vector_and_not, {0xFF000F00u, 0x30000000u}},
        // Two clear bits give a set bit: the bits past bit 39 are cleared.
        {bit_vector_xnor, {0x00F0F0F0u, 0xC3000000u}},
        {bit_vector_nor, {0x00F000F0u, 0x03000000u}},
        {bit_vector_nand, {0xFFFF0FFFu, 0x3F000000u}},
    };
    for (const combination &c : cases) {
        // Made afresh for each case, because b is both an operand and the destination.
        bit_vector_word b[2] = {0x000FF00Fu, 0xCCFFFFFFu};
        c.combine(a, b, 40);
        EXPECT_EQ(b[0], c.expected[0]);
        // Only the 8 used bits of the last word are compared for the plain forms.
        const bit_vector_word used = 0xFF000000u;
        EXPECT_EQ(b[1] & used, c.expected[1] & used);
    }
    // With the low 24 bits clear in both operands, an unmasked nand would set them all.
    bit_vector_word b[2] = {0, 0};
    bit_vector_nand(a, b, 40);
    EXPECT_EQ(b[1] & 0x00FFFFFFu, 0u);
}

// The address sanitizer keeps its own view of memory limits: the test runs without it.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VASK_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VASK_TEST_UNDER_ASAN 1
#endif

#ifndef VASK_TEST_UNDER_ASAN
// Meant for the death test's child process: the lowered hard limit would otherwise stay with the
// whole test program.
static void allocate_beyond_the_address_space_limit()
{
    initialize_error_handling("test");
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = 64 << 20;
    setrlimit(RLIMIT_AS, &limit);
    // 1 << 30 bits are 134217728 bytes, twice the 64 MB limit.
    allocate_bit_vector(1 << 30);
}

TEST(BitVectorDeath, AFailedAllocationIsAFatalOutOfMemoryReport)
{
    EXPECT_EXIT(allocate_beyond_the_address_space_limit(),
        ::testing::ExitedWithCode(error_out_of_memory),
        "Error: Out of Memory in cseries/bit_vector, line #32: couldn't allocate #134217728 bytes for bit vector.");
}
#endif
