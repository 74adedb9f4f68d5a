// The game memory pool: sized at start-up from "/proc/meminfo", laid out by the
// configuration of the map set-up. None of its users takes memory from it today
// (the in-use table says so); the block is still reserved as the game expects.
#include "shell/memory_pool.h"

#include "cseries/machine.h"

#include <cstdlib>

namespace vask {

namespace {

// A level is reached when the bytes left for the pool cover bytes_needed plus bytes_reserved;
// bytes_reserved then comes off what the block may take.
struct pool_level {
    uint32 bytes_needed;
    uint32 bytes_reserved;
};

struct sub_pool_configuration {
    uint16 weight;
    uint32 in_use;
    uint32 size;
    uint32 base;   // offset into the block
};

constexpr pool_level pool_levels[] = {{7340032, 0}, {12582912, 0}};
constexpr int32 largest_pool = 83886080;
// 13 MiB stay outside the pool, so level 0 needs 20 MiB of memory (13 + 7) and level 1 needs 25
// MiB (13 + 12).
constexpr int32 kept_for_the_system = 13631488;
constexpr uint32 submesh_cache_size = 5242880;

// Without a map; software rasterizer; hardware rasterizer.
sub_pool_configuration configurations[3][number_of_memory_sub_pools] = {
    {{2, 0, 0, 0}, {0, 0, 0, 0}, {6, 0, 0, 0}, {0, 0, 0, 0}},
    {{5, 0, 0, 0}, {1, 0, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 0}},
    {{5, 0, 0, 0}, {1, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}},
};
// A zero here leaves the sub-pool without bytes even when its weight is positive;
// memory_pool_in_use answers from this table, not from the current layout.
constexpr uint32 in_use_table[number_of_memory_sub_pools] = {0, 0, 0, 1};

struct pool_record {
    bool laid_out;
    uint8 *block;
    uint32 block_size;
    sub_pool_configuration *configuration;
    int16 level;
};
pool_record pool = {false, nullptr, 0, nullptr, NONE};
memory_pool_hooks procedures = {};

} // namespace

memory_pool_hooks &get_memory_pool_hooks() { return procedures; }

int16 initialize_memory_pool() { return initialize_memory_pool_from(machine_available_memory(), machine_total_memory()); }

int16 initialize_memory_pool_from(int32 available_memory, int32 total_memory)
{
    const int32 size = min_of(min_of(available_memory, total_memory), largest_pool);
    int16 level = NONE;
    int64 remaining = int64(size) - kept_for_the_system;
    if (remaining > 0) {
        for (int16 i = 0; i < int16(sizeof pool_levels / sizeof pool_levels[0]); ++i) {
            // Levels stand in rising order of need, so the first one missed ends the search and
            // the last one passed is kept.
            if (remaining < int64(pool_levels[i].bytes_needed) + pool_levels[i].bytes_reserved)
                break;
            level = i;
            remaining -= pool_levels[i].bytes_reserved;
        }
    }
    // A block from an earlier call goes first; with no level reached the pool is left with no
    // block and size 0.
    free_memory_and_clear(&pool.block);
    pool.block_size = 0;
    if (level != NONE) {
        pool.block = static_cast<uint8 *>(allocate_memory(uint32(remaining)));
        if (pool.block)
            pool.block_size = uint32(remaining);
        else
            level = NONE;
    }
    pool.level = level;
    pool.laid_out = false;
    pool.configuration = configurations[0];
    return level;
}

void partition_memory_pool(bool without_map)
{
    int16 choice = 0;
    if (!without_map)
        choice = procedures.screen_is_hardware_rasterizer() ? 2 : 1;
    sub_pool_configuration *entries = configurations[choice];
    pool.configuration = entries;

    const bool sound_on = procedures.sound_is_enabled();
    uint16 weights[number_of_memory_sub_pools];
    for (int16 i = 0; i < number_of_memory_sub_pools; ++i)
        weights[i] = (i == _pool_sound_data && !sound_on) ? 0 : entries[i].weight;

    // The submesh cache takes a fixed 5 MiB off the total instead of sharing by weight. This pass
    // runs before the in-use table is applied, so sub-pools ruled out later still count: a
    // 70254592-byte block with the hardware rasterizer and sound on leaves 65011712 bytes and a
    // weight sum of 5 + 4 + 5 = 14.
    uint64 total = pool.block_size;
    uint32 weight_sum = 0;
    for (int16 i = 0; i < number_of_memory_sub_pools; ++i) {
        entries[i].in_use = weights[i] > 0;
        if (!entries[i].in_use)
            continue;
        if (i == _pool_submesh_cache)
            total = total > submesh_cache_size ? total - submesh_cache_size : 0;
        else
            weight_sum += weights[i];
    }
    for (int16 i = 0; i < number_of_memory_sub_pools; ++i)
        if (in_use_table[i] == 0)
            entries[i].in_use = 0;

    uint32 offset = 0;
    for (int16 i = 0; i < number_of_memory_sub_pools; ++i) {
        sub_pool_configuration &entry = entries[i];
        entry.size = 0;
        entry.base = offset;
        if (!entry.in_use)
            continue;
        const uint64 size = i == _pool_submesh_cache ? submesh_cache_size
                                                     : (weight_sum ? uint64(weights[i]) * total / weight_sum : 0);
        // Rounding down to 16 keeps the next base a multiple of 16: 5 * 65011712 / 14 = 23218468
        // becomes 23218464.
        entry.size = uint32(size) & ~uint32(15);
        offset += entry.size;
    }
    pool.laid_out = true;
}

void unpartition_memory_pool() { pool.laid_out = false; }

bool memory_pool_in_use(int16 sub_pool)
{
    return sub_pool >= 0 && sub_pool < number_of_memory_sub_pools && in_use_table[sub_pool] != 0;
}

// A sub-pool with no bytes still yields a non-null address, the point where the next one begins,
// so callers must go by the size. A bad index or a missing block gives null and size 0.
void *get_memory_pool(int16 sub_pool, uint32 *size)
{
    if (sub_pool < 0 || sub_pool >= number_of_memory_sub_pools || !pool.configuration || !pool.block) {
        if (size)
            *size = 0;
        return nullptr;
    }
    const sub_pool_configuration &entry = pool.configuration[sub_pool];
    if (size)
        *size = entry.size;
    return pool.block + entry.base;
}

int16 memory_pool_level() { return pool.level; }
uint32 memory_pool_block_size() { return pool.block_size; }

// block_size and the layout stay, so reallocate_memory_pool can restore the same sizes and
// offsets. Addresses handed out earlier are dead from here on, and the contents are lost.
void release_memory_pool() { free_memory_and_clear(&pool.block); }

void reallocate_memory_pool()
{
    if (pool.block || pool.block_size == 0)
        return;
    pool.block = static_cast<uint8 *>(allocate_memory(pool.block_size));
    if (!pool.block)
        std::exit(-1);
}

} // namespace vask
