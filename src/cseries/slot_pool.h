// Slot pools: fixed pools of equal records made at run time, each record named by
// a 32-bit identifier salt << 16 | index. The tag database keeps its tag headers,
// open files, plug-ins and entry points in four of them.
#pragma once

#include "cseries/cseries.h"

namespace vask {

constexpr uint32 slot_pool_marker = four_cc("d@t@");
constexpr uint16 first_slot_salt = 0x8000;

// The header; the records follow it in the same allocation. Every record's first
// 16-bit word is its salt (0 free, 0x8000..0xFFFF used).
struct slot_pool {
    const char *name;
    int16 count;
    int16 record_size;
    uint8 valid;
    uint32 marker;
    int16 free_hint;
    int16 high_water;
    int16 used;
    uint16 next_salt;
    void *records;
};

constexpr int16 slot_identifier_index(uint32 identifier) { return int16(identifier & 0xFFFF); }
constexpr uint16 slot_identifier_salt(uint32 identifier) { return uint16(identifier >> 16); }
constexpr uint32 make_slot_identifier(uint16 salt, int16 index) { return (uint32(salt) << 16) | uint16(index); }

slot_pool *new_slot_pool(const char *name, int16 count, int16 record_size);
void make_slot_pool_valid(slot_pool *pool);
void invalidate_slot_pool(slot_pool *pool);
void clear_slot_pool(slot_pool *pool);
void dispose_slot_pool(slot_pool *pool);

uint32 new_slot(slot_pool *pool);
void *get_slot(const slot_pool *pool, uint32 identifier);
void *slot_pointer(const slot_pool *pool, uint32 identifier);
void delete_slot(slot_pool *pool, uint32 identifier);
void compact_slot_pool(slot_pool *pool);

using slot_procedure = void (*)(uint32 identifier);
void iterate_slot_pool(const slot_pool *pool, slot_procedure procedure);
void copy_slots_into_pool(slot_pool *pool, const void *records, int16 count);
bool check_slot_pool(const slot_pool *pool);

// The identifier of the used record at an index, or NONE when that record is free
// or the index lies outside the pool.
uint32 slot_identifier_at(const slot_pool *pool, int16 index);

} // namespace vask
