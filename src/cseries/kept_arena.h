// Kept arenas: memory for a level's large blocks (a collection's data, the mesh's
// block) that stays with the process from one level to the next. An arena reserves
// its address range once, asks for large pages over it, and hands out blocks one
// after another; when every block it gave is given back, the next block starts again
// at its beginning, on pages the last level already touched. The map set-up's
// readers allocate from it and give back when the map ends. Main thread only.
#pragma once

#include "cseries/cseries.h"

namespace vask {

struct kept_arena {
    const char *name;
    uint32 reserved;   // bytes of address range, reserved at the first allocation
    // Filled by the arena:
    uint8 *base;       // null until reserved (or when it could not be)
    uint32 top;        // bytes handed out since the arena was last empty
    int32 live;        // blocks handed out and not given back
    uint32 high_water; // the largest top reached: the bytes whose pages were touched
    bool refused;      // the range could not be reserved: every block comes from the heap
};

// A block of size bytes, aligned to 16, from the arena while it has room, or else from
// allocate_memory; null only when neither has it. The block's bytes are not cleared:
// they may hold what the last level left.
void *allocate_kept(kept_arena *arena, uint32 size);
// Gives back a block allocate_kept gave (or null): to the arena when it lies in it,
// else to free_memory.
void free_kept(kept_arena *arena, void *block);
bool arena_holds(const kept_arena *arena, const void *block);

} // namespace vask
