/*
 * Checks how the memory pool sizes its block from the machine's memory, shares it among its users
 * and takes it back. The pool is process-wide, so the tests initialize it with made-up figures
 * instead of the machine's own. From there the order of calls matters: initialize, partition, then
 * ask for a sub-pool. A release leaves nothing to hand out until the pool is reallocated.
 */
#include "shell/memory_pool.h"

#include <gtest/gtest.h>

using namespace vask;

namespace {
constexpr int32 megabyte = 1048576;
}

TEST(MemoryPool, LevelAndBlockFollowTheFreeMemory)
{
    struct sizing {
        int32 available, total;
        int16 level;
        uint32 block;
    };
    const sizing cases[] = {
        {200 * megabyte, 400 * megabyte, 1, 67 * megabyte},   // 80 MB less 13 MB
        {200 * megabyte, 30 * megabyte, 1, 17 * megabyte},    // the total memory is smaller still
        {18 * megabyte, 400 * megabyte, -1, 0},               // 5 MB remain: below level 0
        {22 * megabyte, 400 * megabyte, 0, 9 * megabyte},     // 9 MB remain
        {13 * megabyte, 400 * megabyte, -1, 0},               // nothing remains
        {0, 0, -1, 0},                                        // "/proc/meminfo" unreadable
    };
    for (const sizing &c : cases) {
        SCOPED_TRACE(c.available);
        // The smallest of the available memory, the total and 80 MB counts, less 13 MB: 200 and 30
        // give 30 - 13 = 17 MB. A level of -1 goes with a block of 0.
        EXPECT_EQ(initialize_memory_pool_from(c.available, c.total), c.level);
        EXPECT_EQ(memory_pool_level(), c.level);
        EXPECT_EQ(memory_pool_block_size(), c.block);
    }
}

TEST(MemoryPool, NoneOfTheThreeUsersTakesFromThePool)
{
    ASSERT_EQ(initialize_memory_pool_from(40 * megabyte, 400 * megabyte), 1);
    for (bool without_map : {true, false}) {
        partition_memory_pool(without_map);
        for (int16 sub_pool = _pool_bitmap_cache; sub_pool <= _pool_sound_data; ++sub_pool)
            EXPECT_FALSE(memory_pool_in_use(sub_pool));
        // Starts at 1 so that the 0 expected below must have been written by the call.
        uint32 size = 1;
        get_memory_pool(_pool_bitmap_cache, &size);
        EXPECT_EQ(size, 0u);
    }
    EXPECT_TRUE(memory_pool_in_use(_pool_hardware_rasterizer));
    EXPECT_FALSE(memory_pool_in_use(7));
}

TEST(MemoryPool, AHardwareRasterizerGetsItsShareOfTheBlockOnItsBoundary)
{
    ASSERT_EQ(initialize_memory_pool_from(40 * megabyte, 400 * megabyte), 1);   // 27 MB block
    get_memory_pool_hooks().screen_is_hardware_rasterizer = [] { return true; };
    partition_memory_pool(false);
    uint32 size = 0;
    void *base = get_memory_pool(_pool_hardware_rasterizer, &size);
    // 27 MB less the 5 MB submesh cache, shared 5 : 4 : 5.
    const uint32 expected = uint32(uint64(5) * (27 * megabyte - 5 * megabyte) / 14) & ~uint32(15);
    // In numbers: 22 MB is 23068672 bytes, five fourteenths of that is 8238811, and clearing the
    // low four bits gives 8238800.
    EXPECT_EQ(size, expected);
    EXPECT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 16, 0u);
    // The hooks outlive the test, so the defaults go back in; later partitions would otherwise
    // still see a hardware rasterizer.
    get_memory_pool_hooks() = memory_pool_hooks{};
    unpartition_memory_pool();
}

TEST(MemoryPool, TheBlockIsGivenBackAndTakenAgain)
{
    ASSERT_EQ(initialize_memory_pool_from(40 * megabyte, 400 * megabyte), 1);
    release_memory_pool();
    uint32 size = 0;
    EXPECT_EQ(get_memory_pool(_pool_sound_data, &size), nullptr);
    reallocate_memory_pool();
    EXPECT_EQ(memory_pool_block_size(), uint32(27 * megabyte));
    partition_memory_pool(true);
    EXPECT_NE(get_memory_pool(_pool_sound_data, &size), nullptr);
}
