#include "cseries/kept_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace vask;

namespace {

kept_arena small_arena(uint32 bytes) { return kept_arena{"test arena", bytes, nullptr, 0, 0, 0, false}; }

bool aligned_16(const void *p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

} // namespace

// Blocks lie apart in the arena; once all are given back, the next level's blocks
// start again at the beginning, over the same pages, in the same places.
TEST(KeptArena, BlocksLieApartAndTheEmptiedArenaStartsAgain)
{
    kept_arena arena = small_arena(1 << 20);
    uint8 *a = static_cast<uint8 *>(allocate_kept(&arena, 1000));
    uint8 *b = static_cast<uint8 *>(allocate_kept(&arena, 3));
    uint8 *c = static_cast<uint8 *>(allocate_kept(&arena, 5000));
    ASSERT_TRUE(a && b && c);
    for (uint8 *p : {a, b, c}) {
        EXPECT_TRUE(arena_holds(&arena, p));
        EXPECT_TRUE(aligned_16(p));
    }
    EXPECT_GE(b, a + 1000);
    EXPECT_GE(c, b + 3);
    std::memset(a, 1, 1000);
    std::memset(b, 2, 3);
    std::memset(c, 3, 5000);
    EXPECT_EQ(a[999], 1);
    EXPECT_EQ(b[2], 2);
    EXPECT_EQ(arena.live, 3);

    // Given back out of order: the arena empties only with the last.
    free_kept(&arena, b);
    free_kept(&arena, a);
    EXPECT_EQ(arena.live, 1);
    uint8 *d = static_cast<uint8 *>(allocate_kept(&arena, 16));
    EXPECT_GT(d, c);   // the holes wait for the arena to empty
    free_kept(&arena, c);
    free_kept(&arena, d);
    EXPECT_EQ(arena.live, 0);
    EXPECT_EQ(arena.top, 0u);
    const uint32 touched = arena.high_water;
    EXPECT_GE(touched, 1000u + 3 + 5000 + 16);

    uint8 *again = static_cast<uint8 *>(allocate_kept(&arena, 1000));
    EXPECT_EQ(again, a);
    free_kept(&arena, again);
    EXPECT_EQ(arena.high_water, touched);
}

// A block that does not fit, a block of no bytes and an arena that could not be
// reserved all come from the heap, and go back to it.
TEST(KeptArena, WhatDoesNotFitComesFromTheHeap)
{
    kept_arena arena = small_arena(64 * 1024);
    void *fits = allocate_kept(&arena, 32 * 1024);
    void *too_large = allocate_kept(&arena, 48 * 1024);
    void *nothing = allocate_kept(&arena, 0);
    ASSERT_TRUE(fits && too_large);
    EXPECT_TRUE(arena_holds(&arena, fits));
    EXPECT_FALSE(arena_holds(&arena, too_large));
    EXPECT_FALSE(nothing && arena_holds(&arena, nothing));
    std::memset(too_large, 7, 48 * 1024);
    free_kept(&arena, too_large);
    free_kept(&arena, nothing);
    EXPECT_EQ(arena.live, 1);
    free_kept(&arena, fits);
    free_kept(&arena, nullptr);
    EXPECT_EQ(arena.live, 0);

    kept_arena none = small_arena(0);
    void *heap = allocate_kept(&none, 100);
    ASSERT_NE(heap, nullptr);
    EXPECT_TRUE(none.refused);
    EXPECT_FALSE(arena_holds(&none, heap));
    free_kept(&none, heap);
}
