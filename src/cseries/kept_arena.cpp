// Kept arenas over an address range reserved once. A fresh process's first level
// touches every page of its large blocks for the first time; over large pages that is
// one fault a 2 MB page instead of one a 4 KB page, and a later level reuses the pages
// already touched. Under the address sanitizer the bytes no block holds are poisoned,
// so a read past a block is caught as it is on the heap.
#include "cseries/kept_arena.h"

#include "cseries/machine.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VASK_ARENA_POISONING 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VASK_ARENA_POISONING 1
#endif
#if defined(VASK_ARENA_POISONING)
#include <sanitizer/asan_interface.h>
#endif

namespace vask {

namespace {

constexpr uintptr_t large_page_bytes = uintptr_t(2) << 20;
constexpr uint32 block_alignment = 16;
constexpr uint32 header_bytes = 16;   // the block's size, in the word before its bytes
#if defined(VASK_ARENA_POISONING)
constexpr uint32 block_gap = 32;   // poisoned bytes after each block
#else
constexpr uint32 block_gap = 0;
#endif

void poison(void *start, uint32 bytes)
{
#if defined(VASK_ARENA_POISONING)
    ASAN_POISON_MEMORY_REGION(start, bytes);
#else
    (void)start, (void)bytes;
#endif
}

void unpoison(void *start, uint32 bytes)
{
#if defined(VASK_ARENA_POISONING)
    ASAN_UNPOISON_MEMORY_REGION(start, bytes);
#else
    (void)start, (void)bytes;
#endif
}

// The range, aligned to a large page so that the kernel can back it with them; the
// pages are had only when first touched.
bool reserve(kept_arena *arena)
{
    if (arena->base || arena->refused)
        return arena->base != nullptr;
    const size_t bytes = size_t(arena->reserved) + large_page_bytes;
    void *range = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (arena->reserved == 0 || range == MAP_FAILED) {
        arena->refused = true;
        return false;
    }
    const uintptr_t start = (reinterpret_cast<uintptr_t>(range) + large_page_bytes - 1) & ~(large_page_bytes - 1);
    arena->base = reinterpret_cast<uint8 *>(start);
#if defined(MADV_HUGEPAGE)
    madvise(arena->base, arena->reserved, MADV_HUGEPAGE);   // a hint: small pages serve as well
#endif
    poison(arena->base, arena->reserved);
    arena->top = 0;
    arena->live = 0;
    return true;
}

} // namespace

bool arena_holds(const kept_arena *arena, const void *block)
{
    const uint8 *p = static_cast<const uint8 *>(block);
    return arena->base && p >= arena->base && p < arena->base + arena->reserved;
}

void *allocate_kept(kept_arena *arena, uint32 size)
{
    if (reserve(arena)) {
        const uint64 start =
            ((uint64(arena->top) + block_alignment - 1) & ~uint64(block_alignment - 1)) + header_bytes;
        const uint64 end = start + size + block_gap;
        if (size > 0 && end <= arena->reserved) {
            uint8 *block = arena->base + start;
            unpoison(block - sizeof size, sizeof size);
            std::memcpy(block - sizeof size, &size, sizeof size);
            poison(block - sizeof size, sizeof size);
            unpoison(block, size);
            arena->top = uint32(end);
            arena->high_water = max_of(arena->high_water, arena->top);
            ++arena->live;
            return block;
        }
    }
    return allocate_memory(size);
}

void free_kept(kept_arena *arena, void *block)
{
    if (!block)
        return;
    if (!arena_holds(arena, block)) {
        free_memory(block);
        return;
    }
    // The block's bytes stay where they are until the arena is empty; then the next
    // block starts again at the beginning.
    uint8 *bytes = static_cast<uint8 *>(block);
    uint32 size;
    unpoison(bytes - sizeof size, sizeof size);
    std::memcpy(&size, bytes - sizeof size, sizeof size);
    poison(bytes - sizeof size, size + uint32(sizeof size));
    --arena->live;
    if (arena->live <= 0) {
        poison(arena->base, arena->top);
        arena->live = 0;
        arena->top = 0;
    }
}

} // namespace vask
