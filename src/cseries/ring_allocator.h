// A ring allocator hands out blocks of an address range its user owns (memory or a
// device's), one after another to the end of the range and then again from its
// start, releasing the oldest blocks a new block runs over. All bookkeeping lives in
// a table of blocks named by their index; nothing is written into the range.
// Main thread only.
#pragma once

#include "cseries/cseries.h"

namespace vask {

using ring_address = uintptr_t;

// The owner is the user's own value, normally the address of the user's i16 block
// index. With no callbacks given, a block's index is stored there when it is given
// and -1 when it is taken away.
using ring_allocation_procedure = void (*)(void *owner, int16 block_index);
using ring_release_procedure = void (*)(void *owner);

struct ring_allocator;

// Blocks start and grow in steps of 1 << alignment_shift; with a boundary_shift other
// than -1 no block crosses a multiple of 1 << boundary_shift. None when memory for
// the record or its table of block_count entries cannot be had.
ring_allocator *new_ring_allocator(const char *name, ring_address range_start, ring_address range_end,
                                   int16 block_count, int16 alignment_shift, int16 boundary_shift,
                                   ring_allocation_procedure allocation, ring_release_procedure release);
void dispose_ring_allocator(ring_allocator *ring);   // the range itself is not touched

// The index of the new block, or NONE when it can never fit in the range.
int16 ring_allocate(ring_allocator *ring, int32 size, void *owner);
// Releases every live block, oldest first, and empties the ring.
void ring_free(ring_allocator *ring);

ring_address ring_block_address(const ring_allocator *ring, int16 block_index);
int32 ring_block_size(const ring_allocator *ring, int16 block_index);
bool ring_has_wrapped(const ring_allocator *ring);

} // namespace vask
