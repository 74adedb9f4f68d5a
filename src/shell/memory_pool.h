// The game memory pool: one block reserved at start-up from the machine's free
// memory and laid out into sub-pools at every map set-up. Sized by main, laid out by
// the map set-up, given back while a cut-scene plays.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"

namespace vask {

enum memory_sub_pool : int16 {
    _pool_bitmap_cache,
    _pool_submesh_cache,
    _pool_sound_data,
    _pool_hardware_rasterizer,
    number_of_memory_sub_pools
};

// The pool level reached (0 or 1), or -1 when no block could be had.
int16 initialize_memory_pool();
// The same from given figures in bytes, for tests.
int16 initialize_memory_pool_from(int32 available_memory, int32 total_memory);
void partition_memory_pool(bool without_map);
void unpartition_memory_pool();
bool memory_pool_in_use(int16 sub_pool);
void *get_memory_pool(int16 sub_pool, uint32 *size);
int16 memory_pool_level();
uint32 memory_pool_block_size();
void release_memory_pool();
void reallocate_memory_pool();

// What laying out the pool needs to know of the machine: whether the screen device
// is a hardware rasterizer (until registered: no) and whether sound is on (until
// registered: yes). The program registers them at start-up.
struct memory_pool_hooks {
    hook<bool()> screen_is_hardware_rasterizer{"screen_is_hardware_rasterizer"};
    hook<bool()> sound_is_enabled{"sound_is_enabled", [] { return true; }};
};
memory_pool_hooks &get_memory_pool_hooks();

} // namespace vask
