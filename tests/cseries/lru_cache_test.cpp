#include "cseries/lru_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vask;

namespace {

// Owners are small records whose address the cache hands back; the callbacks log.
struct owner_record {
    char name;
    void *data = nullptr;
};

std::string events;

void logging_allocation(void *owner, void *data)
{
    auto *o = static_cast<owner_record *>(owner);
    o->data = data;
    events += std::string("+") + o->name;
}

void logging_purge(void *owner, void *header)
{
    auto *o = static_cast<owner_record *>(owner);
    EXPECT_EQ(static_cast<uint8 *>(header) + cache_entry_header_size, o->data);
    o->data = nullptr;
    events += std::string("-") + o->name;
}

void logging_release(void *owner)
{
    auto *o = static_cast<owner_record *>(owner);
    o->data = nullptr;
    events += std::string("-") + o->name;
}

class BlockCache : public ::testing::Test {
protected:
    alignas(16) uint8 buffer[1024];
    block_cache *cache = nullptr;
    owner_record owners[12];
    void SetUp() override
    {
        events.clear();
        for (int i = 0; i < 12; ++i)
            owners[i].name = char('a' + i);
        cache = new_block_cache("test blocks", sizeof buffer, logging_allocation, logging_purge, buffer);
        ASSERT_NE(cache, nullptr);
    }
    void TearDown() override { dispose_block_cache(cache); }
    int32 offset_of(void *data) const { return int32(static_cast<uint8 *>(data) - buffer) - cache_entry_header_size; }
};

} // namespace

TEST_F(BlockCache, BlocksOfOneHundredBytesFillTheRingAndWrap)
{
    bool purged = true;
    for (int i = 0; i < 8; ++i) {
        void *data = block_cache_allocate(cache, 100, &owners[i], &purged);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(offset_of(data), i * 116);   // 100 bytes take 116 with the header
        EXPECT_FALSE(purged);
        EXPECT_EQ(owners[i].data, data);
    }
    // 8 x 116 = 928; the ninth wraps to offset 0 and purges the first block only.
    void *ninth = block_cache_allocate(cache, 100, &owners[8], &purged);
    EXPECT_EQ(offset_of(ninth), 0);
    EXPECT_TRUE(purged);
    EXPECT_EQ(owners[0].data, nullptr);
    void *tenth = block_cache_allocate(cache, 100, &owners[9], &purged);
    EXPECT_EQ(offset_of(tenth), 116);
    EXPECT_EQ(events, "+a+b+c+d+e+f+g+h-a+i-b+j");

    // A larger block after them purges a run of two.
    events.clear();
    void *big = block_cache_allocate(cache, 150, &owners[10], &purged);
    EXPECT_EQ(offset_of(big), 232);
    EXPECT_EQ(events, "-c-d+k");
    // Flushing purges every block still in the chain, in buffer order.
    events.clear();
    flush_block_cache(cache);
    EXPECT_EQ(events, "-i-j-k-e-f-g-h");
}

TEST_F(BlockCache, RequestsLargerThanTheBufferAreRefusedAtOnce)
{
    EXPECT_NE(block_cache_allocate(cache, 1008, &owners[0], nullptr), nullptr);
    events.clear();
    bool purged = true;
    EXPECT_EQ(block_cache_allocate(cache, 1009, &owners[1], &purged), nullptr);
    EXPECT_FALSE(purged);
    EXPECT_EQ(block_cache_allocate(cache, -20, &owners[1], nullptr), nullptr);
    EXPECT_EQ(events, "");
}

TEST_F(BlockCache, LockedBlocksStayAndNewBlocksGoBehindThem)
{
    void *first = block_cache_allocate(cache, 100, &owners[0], nullptr);
    for (int i = 1; i < 8; ++i)
        block_cache_allocate(cache, 100, &owners[i], nullptr);
    lock_cache_block(cache, first);
    events.clear();
    // After the wrap the start is taken by the locked block: the new one goes behind it.
    void *next = block_cache_allocate(cache, 100, &owners[8], nullptr);
    EXPECT_EQ(offset_of(next), 116);
    EXPECT_EQ(events, "-b+i");
    EXPECT_EQ(owners[0].data, first);

    // With every block locked there is no room after one wrap, and nothing is purged.
    for (owner_record *o = owners; o < owners + 9; ++o)
        if (o->data)
            lock_cache_block(cache, o->data);
    events.clear();
    bool purged = true;
    EXPECT_EQ(block_cache_allocate(cache, 100, &owners[9], &purged), nullptr);
    EXPECT_FALSE(purged);
    EXPECT_EQ(events, "");

    // Purging a block also unlocks it; purging twice tells the owner once.
    purge_cache_block(cache, first);
    purge_cache_block(cache, first);
    EXPECT_EQ(events, "-a");
    EXPECT_EQ(offset_of(block_cache_allocate(cache, 100, &owners[9], nullptr)), 0);
}

TEST(BlockCacheDefaults, DefaultCallbacksStoreAndClearTheOwnersPointer)
{
    block_cache *cache = new_block_cache("own buffer", 64, nullptr, logging_purge, nullptr);
    ASSERT_NE(cache, nullptr);
    void *p = nullptr, *q = nullptr;
    void *data = block_cache_allocate(cache, 40, &p, nullptr);
    EXPECT_EQ(p, data);
    block_cache_allocate(cache, 40, &q, nullptr);   // wraps over p's block
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(q, nullptr);
    dispose_block_cache(cache);
}

namespace {

class SlotCache : public ::testing::Test {
protected:
    slot_cache *cache = nullptr;
    owner_record owners[6];
    void SetUp() override
    {
        events.clear();
        for (int i = 0; i < 6; ++i)
            owners[i].name = char('a' + i);
        // Slots of 30 bytes take 48 (30 + 16, rounded up to 4): 160 bytes hold 3.
        cache = new_slot_cache("test slots", 160, 30, logging_allocation, logging_release, nullptr);
        ASSERT_NE(cache, nullptr);
    }
    void TearDown() override { dispose_slot_cache(cache); }
};

} // namespace

TEST_F(SlotCache, TheLeastRecentlyUsedUnlockedSlotIsReused)
{
    EXPECT_EQ(slot_cache_count(cache), 3);
    EXPECT_EQ(slot_cache_free_count(cache), 3);
    void *a = slot_cache_allocate(cache, &owners[0]);
    void *b = slot_cache_allocate(cache, &owners[1]);
    void *c = slot_cache_allocate(cache, &owners[2]);
    EXPECT_EQ(static_cast<uint8 *>(b) - static_cast<uint8 *>(a), 48);
    EXPECT_EQ(static_cast<uint8 *>(c) - static_cast<uint8 *>(b), 48);
    EXPECT_EQ(slot_cache_free_count(cache), 0);
    touch_cache_slot(cache, a);
    void *d = slot_cache_allocate(cache, &owners[3]);
    EXPECT_EQ(d, b);
    EXPECT_EQ(events, "+a+b+c-b+d");

    // A locked slot is passed over even when it is the oldest.
    events.clear();
    lock_cache_block(cache, c);
    EXPECT_EQ(slot_cache_allocate(cache, &owners[4]), a);
    EXPECT_EQ(events, "-a+e");
    unlock_cache_block(cache, c);
    EXPECT_EQ(slot_cache_allocate(cache, &owners[5]), c);
    EXPECT_EQ(slot_cache_free_count(cache), 0);
}

TEST_F(SlotCache, AllSlotsLockedGivesNoneAndCallsNothing)
{
    for (int i = 0; i < 3; ++i)
        lock_cache_block(cache, slot_cache_allocate(cache, &owners[i]));
    events.clear();
    EXPECT_EQ(slot_cache_allocate(cache, &owners[3]), nullptr);
    EXPECT_EQ(events, "");

    flush_slot_cache(cache);
    EXPECT_EQ(events, "-a-b-c");
    EXPECT_EQ(slot_cache_free_count(cache), 3);
}
