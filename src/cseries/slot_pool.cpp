// Slot pools: creation, the valid/invalid cycle and record bookkeeping by salt, as
// the data arrays do it but with one 32-bit identifier. Used by the tag database.
#include "cseries/slot_pool.h"

#include "cseries/machine.h"

#include <cstring>

namespace vask {

namespace {

// The records start at the header's size rounded up to 16 bytes, so that records
// holding pointers are aligned as the allocator aligns.
constexpr size_t records_offset = (sizeof(slot_pool) + 15) & ~size_t(15);

// The index is not checked here, so callers must keep it within 0 to count - 1.
uint8 *record_address(const slot_pool *pool, int32 index)
{
    return static_cast<uint8 *>(pool->records) + int32(pool->record_size) * index;
}

// The salt is copied bytewise because an odd record_size leaves some records at odd addresses:
// with size 3, record 1 starts 3 bytes in.
uint16 record_salt(const slot_pool *pool, int32 index)
{
    uint16 salt;
    std::memcpy(&salt, record_address(pool, index), sizeof salt);
    return salt;
}

void set_record_salt(slot_pool *pool, int32 index, uint16 salt)
{
    std::memcpy(record_address(pool, index), &salt, sizeof salt);
}

} // namespace

// Only the header is initialised. The record salts and next_salt are not ready until
// make_slot_pool_valid runs, which must happen before the first new_slot. The name pointer is
// kept, not copied, so its text must outlive the pool.
slot_pool *new_slot_pool(const char *name, int16 count, int16 record_size)
{
    // A record needs at least two bytes because its salt occupies the first 16-bit word.
    if (count < 0 || record_size < 2)
        return nullptr;
    const size_t bytes = records_offset + size_t(count) * size_t(record_size);
    uint8 *block = static_cast<uint8 *>(allocate_memory(uint32(bytes)));
    if (!block)
        return nullptr;
    slot_pool *pool = reinterpret_cast<slot_pool *>(block);
    std::memset(pool, 0, sizeof *pool);
    pool->name = name;
    pool->count = count;
    pool->record_size = record_size;
    pool->marker = slot_pool_marker;
    pool->records = block + records_offset;
    return pool;
}

// Making a pool valid also frees every record through clear_slot_pool, so identifiers from an
// earlier cycle no longer find anything.
void make_slot_pool_valid(slot_pool *pool)
{
    pool->valid = 1;
    clear_slot_pool(pool);
}

// Only the flag changes. Records and salts stay, and get_slot does not look at the flag.
void invalidate_slot_pool(slot_pool *pool) { pool->valid = 0; }

void clear_slot_pool(slot_pool *pool)
{
    pool->free_hint = 0;
    pool->high_water = 0;
    pool->used = 0;
    pool->next_salt = first_slot_salt;
    // A zero salt is what marks a record free; the rest of its bytes stay until new_slot zeroes
    // them.
    for (int32 i = 0; i < pool->count; ++i)
        set_record_salt(pool, i, 0);
}

void dispose_slot_pool(slot_pool *pool)
{
    if (!pool)
        return;
    std::memset(pool, 0, sizeof *pool);
    free_memory(pool);
}

// Takes the lowest free record. No free record lies below free_hint, so the search can start
// there, and a hint equal to count means the pool is full.
uint32 new_slot(slot_pool *pool)
{
    if (pool->free_hint >= pool->count)
        return uint32(NONE);
    int32 index = pool->free_hint;
    while (index < pool->count && record_salt(pool, index) != 0)
        ++index;
    if (index >= pool->count)
        return uint32(NONE);
    // The whole record is zeroed first, salt word included, so the salt must be written
    // afterwards.
    std::memset(record_address(pool, index), 0, size_t(pool->record_size));
    const uint16 salt = pool->next_salt;
    set_record_salt(pool, index, salt);
    // After 0xFFFF the next salt is 0x8000 again, never 0, which would make a used record look
    // free.
    pool->next_salt = uint16(salt + 1) == 0 ? first_slot_salt : uint16(salt + 1);
    ++pool->used;
    pool->free_hint = int16(index + 1);
    if (pool->high_water <= index)
        pool->high_water = int16(index + 1);
    return make_slot_identifier(salt, int16(index));
}

// A salt of 0 in the identifier matches whichever used record stands at the index. Any other salt
// must equal the stored one, so an identifier kept after its record was deleted and reused gives
// null.
void *get_slot(const slot_pool *pool, uint32 identifier)
{
    if (!pool || identifier == uint32(NONE))
        return nullptr;
    const uint16 index = uint16(identifier & 0xFFFF);
    if (index == 0xFFFF || int32(index) >= pool->count)
        return nullptr;
    const uint16 stored = record_salt(pool, index);
    if (stored == 0)
        return nullptr;
    const uint16 salt = slot_identifier_salt(identifier);
    if (salt != 0 && salt != stored)
        return nullptr;
    return record_address(pool, index);
}

void *slot_pointer(const slot_pool *pool, uint32 identifier) { return get_slot(pool, identifier); }

// An identifier that finds no record is ignored, so deleting twice does not lower the count twice.
void delete_slot(slot_pool *pool, uint32 identifier)
{
    if (!get_slot(pool, identifier))
        return;
    const int16 index = slot_identifier_index(identifier);
    set_record_salt(pool, index, 0);
    // Lowering the hint keeps the rule that nothing below it is free.
    if (index < pool->free_hint)
        pool->free_hint = index;
    // high_water is one past the highest used index. With records 0, 1 and 4 used it is 5;
    // deleting 4 walks it down over the free 3 and 2 to 2.
    if (index + 1 == pool->high_water) {
        while (pool->high_water > 0 && record_salt(pool, pool->high_water - 1) == 0)
            --pool->high_water;
    }
    --pool->used;
}

// Moves the used records to the front in their old order: those at 0, 2 and 5 end at 0, 1 and 2,
// and free_hint becomes 3. Records keep their salts but change index, so identifiers and pointers
// to moved records must be fetched again. When the temporary table cannot be had, the pool stays
// as it was.
void compact_slot_pool(slot_pool *pool)
{
    const size_t bytes = size_t(pool->count) * size_t(pool->record_size);
    uint8 *table = static_cast<uint8 *>(allocate_memory(uint32(bytes)));
    if (!table)
        return;
    int32 used = 0;
    for (int32 i = 0; i < pool->high_water; ++i) {
        if (record_salt(pool, i) != 0) {
            std::memcpy(table + size_t(used) * size_t(pool->record_size), record_address(pool, i),
                        size_t(pool->record_size));
            ++used;
        }
    }
    std::memcpy(pool->records, table, size_t(used) * size_t(pool->record_size));
    // Clearing the tail sets its salts to 0; otherwise the old places of moved records would still
    // count as used.
    std::memset(record_address(pool, used), 0, bytes - size_t(used) * size_t(pool->record_size));
    free_memory(table);
    pool->free_hint = int16(used);
    pool->high_water = int16(used);
    pool->used = int16(used);
}

void iterate_slot_pool(const slot_pool *pool, slot_procedure procedure)
{
    // The bound is read again at each step, so the procedure may delete the slot it is given.
    for (int32 i = 0; i < pool->high_water; ++i) {
        const uint16 salt = record_salt(pool, i);
        if (salt != 0)
            procedure(make_slot_identifier(salt, int16(i)));
    }
}

void copy_slots_into_pool(slot_pool *pool, const void *records, int16 count)
{
    const uint8 *record = static_cast<const uint8 *>(records);
    for (int32 i = 0; i < count; ++i, record += pool->record_size) {
        const uint32 identifier = new_slot(pool);
        if (identifier == uint32(NONE))
            continue;
        std::memcpy(record_address(pool, slot_identifier_index(identifier)), record, size_t(pool->record_size));
    }
}

bool check_slot_pool(const slot_pool *pool)
{
    return pool && pool->name && pool->records && pool->marker == slot_pool_marker && pool->count >= 0;
}

uint32 slot_identifier_at(const slot_pool *pool, int16 index)
{
    if (!pool || index < 0 || index >= pool->count)
        return uint32(NONE);
    const uint16 salt = record_salt(pool, index);
    return salt == 0 ? uint32(NONE) : make_slot_identifier(salt, index);
}

} // namespace vask
