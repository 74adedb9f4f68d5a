/*
 * Checks where a ring allocator places blocks in an address range and which older blocks it
 * releases to make room. The addresses are plain numbers with no memory behind them. A ring_holder
 * makes the ring with logging callbacks and disposes of it at the end of its scope. The callbacks
 * append to the shared ring_events, so its text gives the order of calls: "-a+e" means a was
 * released before e was told of its block. Tests clear that log just before the step they check.
 */
#include "cseries/ring_allocator.h"

#include <gtest/gtest.h>

#include <string>

using namespace vask;

namespace {

// The callbacks keep index in step with the ring: NONE means the owner has no live block.
struct ring_owner {
    char name;
    int16 index = NONE;
};

std::string ring_events;

void logging_allocation(void *owner, int16 index)
{
    auto *o = static_cast<ring_owner *>(owner);
    o->index = index;
    ring_events += std::string("+") + o->name;
}

void ring_logging_release(void *owner)
{
    auto *o = static_cast<ring_owner *>(owner);
    o->index = NONE;
    ring_events += std::string("-") + o->name;
}

struct ring_holder {
    ring_allocator *ring;
    // Alignment and boundary are exponents of two: alignment 4 rounds to 16 bytes, boundary 12
    // keeps blocks within pieces of 4096, and a boundary of -1 sets no pieces.
    ring_holder(ring_address start, ring_address end, int16 count, int16 alignment, int16 boundary)
        : ring(new_ring_allocator("test ring", start, end, count, alignment, boundary, logging_allocation,
                                  ring_logging_release))
    {
        // The log outlives each test, so every new holder empties it, even a second one in the
        // same test.
        ring_events.clear();
    }
    ~ring_holder() { dispose_ring_allocator(ring); }
};

} // namespace

TEST(RingAllocator, AlignmentAndBoundaries)
{
    ring_holder h(0x1003, 0x1003 + 16384, 8, 4, 12);
    ASSERT_NE(h.ring, nullptr);
    ring_owner a{'a'}, b{'b'};
    // The start is rounded up to the alignment; 1 byte takes 16.
    const int16 first = ring_allocate(h.ring, 1, &a);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(a.index, 0);
    EXPECT_EQ(ring_block_address(h.ring, first), 0x1010u);
    EXPECT_EQ(ring_block_size(h.ring, first), 16);
    // Up to 4000 past the piece at 4096, then a block of 256 moves to the next piece.
    ring_owner filler{'f'};
    // The filler takes 3968 bytes, from 0x1020 to 0x1FA0. Another 256 from there would end at
    // 0x20A0, across 0x2000, so the next block starts at 0x2000 instead.
    ring_allocate(h.ring, 0x1000 + 4000 - 0x1020, &filler);
    EXPECT_EQ(ring_block_address(h.ring, 1) + ring_address(ring_block_size(h.ring, 1)), 0x1000u + 4000);
    const int16 moved = ring_allocate(h.ring, 256, &b);
    EXPECT_EQ(ring_block_address(h.ring, moved) % 4096, 0u);
    EXPECT_EQ(ring_block_address(h.ring, moved), 0x2000u);
}

TEST(RingAllocator, ABlockEndingOnABoundaryMovesToo)
{
    ring_holder h(0, 8192, 4, 0, 12);
    ring_owner a{'a'}, b{'b'};
    ring_allocate(h.ring, 3840, &a);
    ring_allocate(h.ring, 256, &b);   // 3840 + 256 ends exactly on 4096
    EXPECT_EQ(ring_block_address(h.ring, 1), 4096u);
}

TEST(RingAllocator, TooLargeRequestsChangeNothing)
{
    ring_holder h(0, 1024, 4, 0, -1);
    ring_owner a{'a'}, b{'b'};
    ring_allocate(h.ring, 100, &a);
    ring_events.clear();
    EXPECT_EQ(ring_allocate(h.ring, 1025, &b), NONE);
    EXPECT_EQ(ring_allocate(h.ring, -1, &b), NONE);
    EXPECT_EQ(ring_events, "");
    EXPECT_EQ(a.index, 0);
    // A block that fits the range only before the boundary move is refused too.
    ring_holder pieces(0, 1000, 4, 0, 9);
    // From 0 the block would cross 512; moved to 512 it would end at 1112, past the range's 1000.
    EXPECT_EQ(ring_allocate(pieces.ring, 600, &b), NONE);
}

TEST(RingAllocator, AfterTheRangeFillsNewBlocksReleaseTheOldestInOrder)
{
    ring_holder h(0, 1024, 8, 0, -1);
    ring_owner o[12];
    for (int i = 0; i < 12; ++i)
        o[i].name = char('a' + i);
    for (int i = 0; i < 4; ++i)
        ring_allocate(h.ring, 256, &o[i]);
    EXPECT_FALSE(ring_has_wrapped(h.ring));
    ring_events.clear();

    // The fifth block goes back to the start and runs over the oldest.
    EXPECT_EQ(ring_allocate(h.ring, 256, &o[4]), 4);
    EXPECT_TRUE(ring_has_wrapped(h.ring));
    EXPECT_EQ(ring_block_address(h.ring, 4), 0u);
    EXPECT_EQ(ring_events, "-a+e");
    EXPECT_EQ(o[0].index, NONE);

    // A block of 512 runs over two.
    ring_events.clear();
    EXPECT_EQ(ring_allocate(h.ring, 512, &o[5]), 5);
    EXPECT_EQ(ring_block_address(h.ring, 5), 256u);
    EXPECT_EQ(ring_events, "-b-c+f");

    // The whole range releases every live block once, oldest first.
    ring_events.clear();
    // After f only the 256 bytes from 768 are left, so g wraps to 0. The order of release is by
    // age, not address: d at 768 goes before e at 0.
    EXPECT_EQ(ring_allocate(h.ring, 1024, &o[6]), 6);
    EXPECT_EQ(ring_block_address(h.ring, 6), 0u);
    EXPECT_EQ(ring_events, "-d-e-f+g");

    ring_events.clear();
    ring_free(h.ring);
    EXPECT_EQ(ring_events, "-g");
    EXPECT_FALSE(ring_has_wrapped(h.ring));
    // An empty ring starts again from the first entry and the range's start.
    EXPECT_EQ(ring_allocate(h.ring, 10, &o[7]), 0);
    EXPECT_EQ(ring_block_address(h.ring, 0), 0u);
}

TEST(RingAllocator, AFullTableReleasesItsOldestEntryBeforeReusingIt)
{
    ring_holder h(0, 100000, 3, 0, -1);
    ring_owner o[4] = {{'a'}, {'b'}, {'c'}, {'d'}};
    for (int i = 0; i < 3; ++i)
        ring_allocate(h.ring, 10, &o[i]);
    ring_events.clear();
    // Here the three entries run out, not the addresses: d takes over a's entry 0, yet its bytes
    // follow c's, at 30.
    EXPECT_EQ(ring_allocate(h.ring, 10, &o[3]), 0);
    EXPECT_EQ(ring_events, "-a+d");
    EXPECT_EQ(o[0].index, NONE);
    EXPECT_EQ(o[3].index, 0);
    EXPECT_EQ(ring_block_address(h.ring, 0), 30u);
}

TEST(RingAllocator, DefaultCallbacksStoreTheIndex)
{
    // With null callbacks the owner is taken as a pointer to an int16: allocation stores the index
    // there and release stores NONE. Starting both at 99 makes each write visible.
    ring_allocator *ring = new_ring_allocator("defaults", 0, 64, 2, 0, -1, nullptr, nullptr);
    ASSERT_NE(ring, nullptr);
    int16 first = 99, second = 99;
    EXPECT_EQ(ring_allocate(ring, 64, &first), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(ring_allocate(ring, 64, &second), 1);
    EXPECT_EQ(first, NONE);
    EXPECT_EQ(second, 1);
    dispose_ring_allocator(ring);
}
