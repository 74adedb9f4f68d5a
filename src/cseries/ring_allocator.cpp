// The ring block allocator: a sibling of the block cache for ranges the allocator
// must not write into (device memory), keeping its blocks in a table. Nothing in the
// game uses it at present.
#include "cseries/ring_allocator.h"

#include "cseries/machine.h"

#include <cstring>

namespace vask {

namespace {

struct ring_block {
    void *owner;
    tag signature;   // 'Rblk'
    ring_address address;
    int32 size;
};

constexpr int32 name_size = 32;

void default_allocation(void *owner, int16 block_index)
{
    if (owner)
        *static_cast<int16 *>(owner) = block_index;
}

void default_release(void *owner)
{
    if (owner)
        *static_cast<int16 *>(owner) = NONE;
}

} // namespace

struct ring_allocator {
    tag signature;   // 'lrar'
    char name[name_size];
    int16 alignment_shift;
    int16 boundary_shift;   // -1: blocks may cross any boundary
    ring_address start;     // the range's start rounded up to the alignment
    ring_address end;
    int64 size;
    ring_block *blocks;
    int16 oldest;
    int16 newest;
    int16 wrap;             // the block that first went back to the start, NONE before
    int16 block_count;
    ring_allocation_procedure allocation;
    ring_release_procedure release;
};

ring_allocator *new_ring_allocator(const char *name, ring_address range_start, ring_address range_end,
                                   int16 block_count, int16 alignment_shift, int16 boundary_shift,
                                   ring_allocation_procedure allocation, ring_release_procedure release)
{
    if (block_count <= 0 || alignment_shift < 0 || alignment_shift > 30 || boundary_shift < -1 || boundary_shift > 62)
        return nullptr;
    auto *ring = static_cast<ring_allocator *>(allocate_memory(sizeof(ring_allocator)));
    if (!ring)
        return nullptr;
    ring->blocks = static_cast<ring_block *>(allocate_memory(uint32(block_count) * sizeof(ring_block)));
    if (!ring->blocks) {
        free_memory(ring);
        return nullptr;
    }
    std::memset(ring->blocks, 0, size_t(block_count) * sizeof(ring_block));
    ring->signature = four_cc("lrar");
    std::memset(ring->name, 0, name_size);
    if (name)
        std::strncpy(ring->name, name, name_size - 1);
    ring->alignment_shift = alignment_shift;
    ring->boundary_shift = boundary_shift;
    const ring_address step = ring_address(1) << alignment_shift;
    ring->start = (range_start + step - 1) & ~(step - 1);
    ring->end = range_end;
    ring->size = range_end > ring->start ? int64(range_end - ring->start) : 0;
    ring->oldest = ring->newest = ring->wrap = NONE;
    ring->block_count = block_count;
    if (!allocation || !release) {
        allocation = default_allocation;
        release = default_release;
    }
    ring->allocation = allocation;
    ring->release = release;
    return ring;
}

void dispose_ring_allocator(ring_allocator *ring)
{
    if (!ring)
        return;
    free_memory(ring->blocks);
    free_memory(ring);
}

namespace {

// Moves a block that would cross (or end exactly on) a boundary up to the next piece.
ring_address place_within_piece(const ring_allocator *ring, ring_address position, int64 n)
{
    if (ring->boundary_shift == -1)
        return position;
    const int shift = ring->boundary_shift;
    if ((position >> shift) != ((position + ring_address(n)) >> shift))
        return ((position >> shift) + 1) << shift;
    return position;
}

} // namespace

int16 ring_allocate(ring_allocator *ring, int32 size, void *owner)
{
    const int64 step = int64(1) << ring->alignment_shift;
    const int64 n = (int64(size) + step - 1) & ~(step - 1);
    if (n < 0 || n > ring->size)
        return NONE;
    // A block that does not fit even at the start of the range never fits: refuse it
    // here rather than wrap for ever.
    if (place_within_piece(ring, ring->start, n) + ring_address(n) > ring->end)
        return NONE;

    const int16 new_index = int16(ring->newest + 1 >= ring->block_count ? 0 : ring->newest + 1);
    const int16 last_live = ring->newest;
    int16 candidate = ring->oldest;
    for (;;) {
        ring_address position = ring->newest == NONE
                                    ? ring->start
                                    : ring->blocks[ring->newest].address + ring_address(ring->blocks[ring->newest].size);
        position = place_within_piece(ring, position, n);

        // Release the oldest blocks the new one runs over. A full table gives up its
        // oldest entry with a release also before the ring first wrapped, so that no
        // owner keeps an index that now names another block; and releasing stops at
        // the newest live block, so that the owners of entries already released are
        // never told again.
        while (candidate != NONE) {
            const ring_block &block = ring->blocks[candidate];
            const bool table_full = candidate == new_index;
            const bool run_over =
                ring->wrap != NONE && candidate != ring->wrap && position + ring_address(n) > block.address;
            if (!table_full && !run_over)
                break;
            ring->release(block.owner);
            if (candidate == last_live) {
                candidate = NONE;
                break;
            }
            candidate = int16(candidate + 1 >= ring->block_count ? 0 : candidate + 1);
        }

        if (position + ring_address(n) > ring->end) {
            ring->newest = NONE;
            ring->wrap = new_index;
            continue;
        }
        ring->blocks[new_index] = {owner, four_cc("Rblk"), position, int32(n)};
        ring->allocation(owner, new_index);
        break;
    }
    ring->oldest = candidate == NONE ? new_index : candidate;
    ring->newest = new_index;
    return new_index;
}

void ring_free(ring_allocator *ring)
{
    if (ring->oldest != NONE) {
        for (int16 i = ring->oldest;; i = int16(i + 1 >= ring->block_count ? 0 : i + 1)) {
            ring->release(ring->blocks[i].owner);
            if (i == ring->newest)
                break;
        }
    }
    ring->oldest = ring->newest = ring->wrap = NONE;
}

ring_address ring_block_address(const ring_allocator *ring, int16 block_index)
{
    return ring->blocks[block_index].address;
}

int32 ring_block_size(const ring_allocator *ring, int16 block_index) { return ring->blocks[block_index].size; }

bool ring_has_wrapped(const ring_allocator *ring) { return ring->wrap != NONE; }

} // namespace vask
