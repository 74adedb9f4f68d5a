// Two caches that keep recently used data in a fixed buffer and give memory back by
// forgetting the oldest entries. The block cache lays blocks of any size one after
// another through its buffer like a ring, purging the unlocked blocks in the way;
// the slot cache reuses the least recently used unlocked slot of one fixed size.
// Each entry has an owner, told through two callbacks when its entry is placed and
// when it is taken away. Main thread only.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// In front of each entry's data, in the cache's buffer: the owner (pointer-wide),
// a word of flags (bit 0 locked, bit 1 purged) with the slot tag "Ublj" or the
// offset of the next block, and the block's total size or the slot's use stamp.
constexpr int32 cache_entry_header_size = 16;
constexpr uint32 cache_entry_locked = 1;
constexpr uint32 cache_entry_purged = 2;

// The owner is the user's own value, normally the address of the user's pointer to
// the entry's data. With no callbacks given, placing an entry stores its data
// address there and taking it away stores none.
using cache_allocation_procedure = void (*)(void *owner, void *data);
using cache_purge_procedure = void (*)(void *owner, void *header);
using cache_release_procedure = void (*)(void *owner);

struct block_cache;
struct slot_cache;

// Block cache. Entries are aligned to 4 bytes within the buffer.
// With no buffer, one of size bytes is allocated and owned; none when memory cannot be had.
block_cache *new_block_cache(const char *name, int32 size, cache_allocation_procedure allocation,
                             cache_purge_procedure purge, void *buffer);
void dispose_block_cache(block_cache *cache);   // calls no callback
// Places a block of size bytes (16 more with its header, rounded up to 4); none when
// it is larger than the buffer or locked blocks leave no room after one wrap.
// purged tells whether older blocks were purged to make room.
void *block_cache_allocate(block_cache *cache, int32 size, void *owner, bool *purged);
void purge_cache_block(block_cache *cache, void *data);
void purge_block(block_cache *cache, void *header);
void flush_block_cache(block_cache *cache);

// Both caches: a locked entry is never purged or released to make room.
void lock_cache_block(block_cache *cache, void *data);
void unlock_cache_block(block_cache *cache, void *data);
void lock_cache_block(slot_cache *cache, void *data);
void unlock_cache_block(slot_cache *cache, void *data);

// Slot cache: slots of data_size bytes (stride data_size + 16 rounded up to 4), as
// many as total_size holds.
slot_cache *new_slot_cache(const char *name, int32 total_size, int32 data_size, cache_allocation_procedure allocation,
                           cache_release_procedure release, void *buffer);
void dispose_slot_cache(slot_cache *cache);
// A never-used slot while there is one, else the least recently used unlocked slot
// (its owner released first); none when every slot is locked.
void *slot_cache_allocate(slot_cache *cache, void *owner);
void touch_cache_slot(slot_cache *cache, void *data);   // most recently used now
int32 slot_cache_free_count(const slot_cache *cache);   // slots never handed out
int32 slot_cache_count(const slot_cache *cache);
void flush_slot_cache(slot_cache *cache);

} // namespace vask
