// Data arrays: the fixed tables of equal records that hold all live world state,
// each element named from outside by a datum reference {index, salt}. Owners declare
// one static descriptor per array; the shell's set-up and disposal make it valid and
// invalid around each map.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"

#include <cstring>

namespace vask {

// The static descriptor of one array. Owners fill name, maximum count, element size
// and globals size; everything else is zero until allocate_data_array.
struct data_array {
    char name[16];
    int16 maximum_count;
    int16 size;
    int16 globals_size;
    int16 free_hint;    // no free element lies below this index
    int16 high_water;   // one past the last used element; -1 while invalid
    int16 count;
    uint16 next_salt;   // always in 0x8000..0xFFFF
    void *data;
    void *globals;
};

// What a datum reference stores in place of a pointer.
struct datum_reference {
    int16 index;
    int16 salt;
};
static_assert(sizeof(datum_reference) == 4);

constexpr int maximum_registered_data_arrays = 256;
constexpr uint16 first_datum_salt = 0x8000;

// The stored form of a descriptor in a snapshot: the live descriptor's fields with
// both address slots written as zero.
struct stored_data_array {
    char name[16];
    int16 unused;
    int16 maximum_count;
    int16 size;
    int16 globals_size;
    int16 free_hint;
    int16 high_water;
    int16 count;
    uint16 next_salt;
    uint32 data_address;
    uint32 globals_address;
};
static_assert(sizeof(stored_data_array) == 40);
extern const byte_swap_code stored_data_array_byte_swap[];

// Called by each owner's initialiser at start-up; allocation failure is fatal.
void allocate_data_array(data_array *array);
// Called when a map, film or network game begins.
void make_data_array_valid(data_array *array);
// Called when the map ends; storage is kept.
void invalidate_data_array(data_array *array);
void reset_data_array(data_array *array);

int16 new_datum(data_array *array);
void delete_datum(data_array *array, int16 index);
// The element of a reference (an index and salt) or of a used index, or none; these
// are called from every loop over the world, and are inline for it.
inline void *datum_pointer(data_array *array, int16 index)
{
    return static_cast<uint8 *>(array->data) + int32(array->size) * index;
}

inline void *get_datum(data_array *array, int16 index, int16 salt)
{
    if (!array->data || index < 0 || index >= array->maximum_count)
        return nullptr;
    void *element = datum_pointer(array, index);
    uint16 stored;
    std::memcpy(&stored, element, sizeof stored);
    return stored != 0 && stored == uint16(salt) ? element : nullptr;
}

inline void *get_used_datum(data_array *array, int16 index)
{
    if (!array->data || index < 0 || index >= array->maximum_count)
        return nullptr;
    void *element = datum_pointer(array, index);
    uint16 stored;
    std::memcpy(&stored, element, sizeof stored);
    return stored != 0 ? element : nullptr;
}
void *data_array_globals(data_array *array);

using datum_procedure = void (*)(int16 index);
void iterate_data_array(data_array *array, datum_procedure procedure);

void set_unique_datum_salt(data_array *array, int16 index, int16 salt);
void copy_datums_into_array(data_array *array, const void *records, int16 count);
void compact_data_array(data_array *array);
void recount_data_array(data_array *array);
uint32 data_array_checksum(const data_array *array);

// The arrays allocated so far, in order of allocation (the tag database's snapshots
// walk them); none past the count.
int16 count_registered_data_arrays();
data_array *get_registered_data_array(int16 index);
// The stored form of a live descriptor, and whether a stored one describes the live
// array it would be read over with counters that fit it.
stored_data_array stored_data_array_of(const data_array *array);
bool stored_data_array_fits(const stored_data_array &stored, const data_array *array);
// The bytes a snapshot of the registered arrays takes.
int32 datum_arrays_snapshot_size();

} // namespace vask
