// The block cache and the slot cache, kept by the shapes module for streamed bitmaps
// and submesh textures and by the sound module for sample data. Nothing here
// allocates after a cache is created, and nothing reports.
//
// On this machine owners are 64-bit addresses, so an entry header holds the owner in
// two words. A block's link to the next block is kept as its offset in the buffer,
// sharing the flags word (offsets are multiples of 4, so bits 0 and 1 stay free for
// the flags); the header stays 16 bytes and a block takes what it always took.
#include "cseries/lru_cache.h"

#include "cseries/machine.h"

#include <cstring>

namespace vask {

namespace {

struct entry_header {
    uint64 owner;
    uint32 flags_word;       // slot: "Ublj" | flags; block: next block's offset | flags (0: none)
    uint32 size_or_stamp;    // block: total size with the header; slot: use stamp
};
static_assert(sizeof(entry_header) == cache_entry_header_size);

constexpr uint32 flag_bits = cache_entry_locked | cache_entry_purged;
constexpr int32 name_size = 32;

// Entries sit at multiples of 4 in the buffer, so headers are copied in and out.
entry_header load_header(const uint8 *at)
{
    entry_header header;
    std::memcpy(&header, at, sizeof header);
    return header;
}

void store_header(uint8 *at, const entry_header &header) { std::memcpy(at, &header, sizeof header); }

void *owner_of(const entry_header &header) { return reinterpret_cast<void *>(uintptr_t(header.owner)); }
uint64 owner_word(void *owner) { return uint64(reinterpret_cast<uintptr_t>(owner)); }

uint8 *header_of(void *data) { return static_cast<uint8 *>(data) - cache_entry_header_size; }

void set_entry_flags(void *data, uint32 set, uint32 clear)
{
    uint8 *at = header_of(data);
    entry_header header = load_header(at);
    header.flags_word = (header.flags_word & ~clear) | set;
    store_header(at, header);
}

void copy_name(char *to, const char *name)
{
    std::memset(to, 0, name_size);
    if (name)
        std::strncpy(to, name, name_size - 1);
}

void default_allocation(void *owner, void *data)
{
    if (owner)
        *static_cast<void **>(owner) = data;
}

void default_purge(void *owner, void *)
{
    if (owner)
        *static_cast<void **>(owner) = nullptr;
}

void default_release(void *owner)
{
    if (owner)
        *static_cast<void **>(owner) = nullptr;
}

int64 round_up_to_4(int64 n) { return (n + 3) & ~int64(3); }

} // namespace

struct block_cache {
    tag signature;   // 'lrac'
    char name[name_size];
    int32 buffer_size;
    uint8 *buffer;
    bool owns_buffer;
    int32 last_block;   // offset of the most recently placed block, NONE when none
    cache_allocation_procedure allocation;
    cache_purge_procedure purge;
};

struct slot_cache {
    tag signature;   // 'lruc'
    char name[name_size];
    int32 slot_count;
    int32 slot_stride;
    int32 total_bytes;
    cache_allocation_procedure allocation;
    cache_release_procedure release;
    uint8 *buffer;
    bool owns_buffer;
    uint32 next_stamp;
    int32 slots_used;   // slots handed out at least once
};

// Block cache -------------------------------------------------------------------

namespace {

int32 next_block(const block_cache *cache, int32 offset)
{
    const uint32 link = load_header(cache->buffer + offset).flags_word & ~flag_bits;
    return link ? int32(link) : NONE;
}

void set_next_block(block_cache *cache, int32 offset, int32 next)
{
    entry_header header = load_header(cache->buffer + offset);
    header.flags_word = (header.flags_word & flag_bits) | (next == NONE ? 0u : uint32(next));
    store_header(cache->buffer + offset, header);
}

int32 block_size(const block_cache *cache, int32 offset)
{
    return int32(load_header(cache->buffer + offset).size_or_stamp);
}

bool block_locked(const block_cache *cache, int32 offset)
{
    return load_header(cache->buffer + offset).flags_word & cache_entry_locked;
}

} // namespace

block_cache *new_block_cache(const char *name, int32 size, cache_allocation_procedure allocation,
                             cache_purge_procedure purge, void *buffer)
{
    if (size < 0)
        return nullptr;
    auto *cache = static_cast<block_cache *>(allocate_memory(sizeof(block_cache)));
    if (!cache)
        return nullptr;
    cache->signature = four_cc("lrac");
    copy_name(cache->name, name);
    cache->buffer_size = size;
    cache->owns_buffer = buffer == nullptr;
    cache->buffer = static_cast<uint8 *>(buffer ? buffer : allocate_memory(uint32(size)));
    if (!cache->buffer) {
        free_memory(cache);
        return nullptr;
    }
    cache->last_block = NONE;
    if (!allocation || !purge) {
        allocation = default_allocation;
        purge = default_purge;
    }
    cache->allocation = allocation;
    cache->purge = purge;
    return cache;
}

void dispose_block_cache(block_cache *cache)
{
    if (!cache)
        return;
    if (cache->owns_buffer)
        free_memory(cache->buffer);
    free_memory(cache);
}

void *block_cache_allocate(block_cache *cache, int32 size, void *owner, bool *purged)
{
    if (purged)
        *purged = false;
    const int64 need = round_up_to_4(int64(size) + cache_entry_header_size);
    if (need < 0 || need > cache->buffer_size)
        return nullptr;

    int32 previous = cache->last_block;
    int32 next = previous == NONE ? NONE : next_block(cache, previous);
    int32 run = NONE;   // the first of the unlocked blocks in the way
    bool wrapped = false;
    int64 offset;
    for (;;) {
        offset = previous == NONE ? 0 : int64(previous) + block_size(cache, previous);
        if (next != NONE && offset + need > next) {
            if (!block_locked(cache, next)) {
                if (run == NONE)
                    run = next;
            } else {
                // A locked block stays: the new block can only go behind it.
                previous = next;
                run = NONE;
            }
            next = next_block(cache, next);
            continue;
        }
        if (offset + need > cache->buffer_size) {
            if (wrapped)
                return nullptr;   // nothing has been purged
            wrapped = true;
            previous = NONE;
            next = 0;   // once anything was placed, a block always starts the buffer
            run = NONE;
            continue;
        }
        break;
    }

    for (int32 block = run; block != NONE && block != next; block = next_block(cache, block)) {
        purge_block(cache, cache->buffer + block);
        if (purged)
            *purged = true;
    }

    const int32 at = int32(offset);
    store_header(cache->buffer + at, {owner_word(owner), next == NONE ? 0u : uint32(next), uint32(need)});
    if (previous != NONE)
        set_next_block(cache, previous, at);
    cache->last_block = at;
    void *data = cache->buffer + at + cache_entry_header_size;
    cache->allocation(owner, data);
    return data;
}

void purge_block(block_cache *cache, void *header_address)
{
    uint8 *at = static_cast<uint8 *>(header_address);
    entry_header header = load_header(at);
    if (header.flags_word & cache_entry_purged)
        return;
    cache->purge(owner_of(header), at);
    header = load_header(at);
    header.flags_word = (header.flags_word & ~cache_entry_locked) | cache_entry_purged;
    store_header(at, header);
}

void purge_cache_block(block_cache *cache, void *data) { purge_block(cache, header_of(data)); }

void flush_block_cache(block_cache *cache)
{
    if (cache->last_block == NONE)
        return;
    for (int32 block = 0; block != NONE; block = next_block(cache, block))
        purge_block(cache, cache->buffer + block);
    cache->last_block = NONE;
}

void lock_cache_block(block_cache *, void *data) { set_entry_flags(data, cache_entry_locked, 0); }
void unlock_cache_block(block_cache *, void *data) { set_entry_flags(data, 0, cache_entry_locked); }
void lock_cache_block(slot_cache *, void *data) { set_entry_flags(data, cache_entry_locked, 0); }
void unlock_cache_block(slot_cache *, void *data) { set_entry_flags(data, 0, cache_entry_locked); }

// Slot cache --------------------------------------------------------------------

slot_cache *new_slot_cache(const char *name, int32 total_size, int32 data_size, cache_allocation_procedure allocation,
                           cache_release_procedure release, void *buffer)
{
    const int64 stride = round_up_to_4(int64(data_size) + cache_entry_header_size);
    if (total_size < 0 || data_size < 0 || stride > INT32_MAX)
        return nullptr;
    auto *cache = static_cast<slot_cache *>(allocate_memory(sizeof(slot_cache)));
    if (!cache)
        return nullptr;
    cache->signature = four_cc("lruc");
    copy_name(cache->name, name);
    cache->slot_stride = int32(stride);
    cache->slot_count = int32(total_size / stride);
    cache->total_bytes = cache->slot_count * cache->slot_stride;
    cache->owns_buffer = buffer == nullptr;
    cache->buffer = static_cast<uint8 *>(buffer ? buffer : allocate_memory(uint32(cache->total_bytes)));
    if (!cache->buffer) {
        free_memory(cache);
        return nullptr;
    }
    if (!allocation || !release) {
        allocation = default_allocation;
        release = default_release;
    }
    cache->allocation = allocation;
    cache->release = release;
    cache->next_stamp = 0;
    cache->slots_used = 0;
    return cache;
}

void dispose_slot_cache(slot_cache *cache)
{
    if (!cache)
        return;
    if (cache->owns_buffer)
        free_memory(cache->buffer);
    free_memory(cache);
}

void *slot_cache_allocate(slot_cache *cache, void *owner)
{
    int32 slot = NONE;
    if (cache->slots_used < cache->slot_count) {
        slot = cache->slots_used++;
    } else {
        uint32 oldest_stamp = 0;
        for (int32 s = 0; s < cache->slot_count; ++s) {
            const entry_header header = load_header(cache->buffer + s * cache->slot_stride);
            if (header.flags_word & cache_entry_locked)
                continue;
            // Among equal stamps the first slot wins.
            if (slot == NONE || header.size_or_stamp < oldest_stamp) {
                slot = s;
                oldest_stamp = header.size_or_stamp;
            }
        }
        if (slot == NONE)
            return nullptr;
        cache->release(owner_of(load_header(cache->buffer + slot * cache->slot_stride)));
    }
    uint8 *at = cache->buffer + slot * cache->slot_stride;
    // The tag is written as it stands; slots never read its purged bit.
    store_header(at, {owner_word(owner), four_cc("Ublj"), cache->next_stamp++});
    void *data = at + cache_entry_header_size;
    cache->allocation(owner, data);
    return data;
}

void touch_cache_slot(slot_cache *cache, void *data)
{
    uint8 *at = header_of(data);
    entry_header header = load_header(at);
    header.size_or_stamp = cache->next_stamp++;
    store_header(at, header);
}

int32 slot_cache_free_count(const slot_cache *cache) { return cache->slot_count - cache->slots_used; }
int32 slot_cache_count(const slot_cache *cache) { return cache->slot_count; }

void flush_slot_cache(slot_cache *cache)
{
    for (int32 s = 0; s < cache->slots_used; ++s)
        cache->release(owner_of(load_header(cache->buffer + s * cache->slot_stride)));
    cache->slots_used = 0;
}

} // namespace vask
