// Data arrays: allocation at start-up, the per-map valid/invalid cycle, element
// bookkeeping by salt, and the stored form of a descriptor for snapshots. Called by
// every module that keeps live world state; main thread only.
#include "cseries/data.h"

#include "cseries/crc.h"
#include "cseries/errors.h"
#include "cseries/machine.h"

#include <cstring>

namespace vask {

namespace {

constexpr const char *source_file = "cseries/data";

struct data_array_registry {
    int16 count;
    data_array *arrays[maximum_registered_data_arrays];
};
data_array_registry registry;

uint8 *element_address(const data_array *array, int32 index)
{
    return static_cast<uint8 *>(array->data) + int32(array->size) * index;
}

uint16 element_salt(const data_array *array, int32 index)
{
    uint16 salt;
    std::memcpy(&salt, element_address(array, index), sizeof salt);
    return salt;
}

void set_element_salt(data_array *array, int32 index, uint16 salt)
{
    std::memcpy(element_address(array, index), &salt, sizeof salt);
}

bool index_in_range(const data_array *array, int32 index)
{
    return array->data && index >= 0 && index < array->maximum_count;
}

uint16 advance_salt(uint16 salt)
{
    const uint16 next = uint16(salt + 1);
    return next == 0 ? first_datum_salt : next;
}

void register_array(data_array *array)
{
    for (int i = 0; i < registry.count; ++i)
        if (registry.arrays[i] == array)
            return;
    if (registry.count < maximum_registered_data_arrays)
        registry.arrays[registry.count++] = array;
}

void unregister_array(data_array *array)
{
    for (int i = 0; i < registry.count; ++i) {
        if (registry.arrays[i] == array) {
            std::memmove(&registry.arrays[i], &registry.arrays[i + 1],
                         sizeof(registry.arrays[0]) * size_t(registry.count - i - 1));
            --registry.count;
            return;
        }
    }
}

// The salt an element may carry: the wanted one unless another used element below
// the high water has it, in which case the array's next salt, checked again.
uint16 repaired_salt(const data_array *array, int32 index, uint16 wanted)
{
    uint16 candidate = wanted;
    for (int32 i = 0; i < array->high_water; ++i) {
        if (i == index)
            continue;
        const uint16 salt = element_salt(array, i);
        if (salt != 0 && salt == candidate)
            candidate = array->next_salt;
    }
    return candidate;
}

} // namespace

stored_data_array stored_data_array_of(const data_array *array)
{
    stored_data_array stored{};
    std::memcpy(stored.name, array->name, sizeof stored.name);
    stored.maximum_count = array->maximum_count;
    stored.size = array->size;
    stored.globals_size = array->globals_size;
    stored.free_hint = array->free_hint;
    stored.high_water = array->high_water;
    stored.count = array->count;
    stored.next_salt = array->next_salt;
    // Addresses have no meaning in a file; the slots stay zero.
    return stored;
}

// A stored descriptor is taken only when it describes the live array it is read
// over and its counters fit that array; anything else is damaged data.
bool stored_data_array_fits(const stored_data_array &stored, const data_array *array)
{
    if (std::strncmp(stored.name, array->name, sizeof stored.name) != 0)
        return false;
    if (stored.maximum_count != array->maximum_count || stored.size != array->size ||
        stored.globals_size != array->globals_size)
        return false;
    if (stored.high_water < 0 || stored.high_water > array->maximum_count)
        return false;
    if (stored.count < 0 || stored.count > stored.high_water)
        return false;
    if (stored.free_hint < 0 || stored.free_hint > array->maximum_count)
        return false;
    return stored.next_salt >= first_datum_salt;
}

const byte_swap_code stored_data_array_byte_swap[] = {
    _bs_begin_group, 1, 16, 2, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_4byte, _bs_end_group};

void allocate_data_array(data_array *array)
{
    const int32 bytes = int32(array->maximum_count) * array->size;
    array->data = allocate_memory(uint32(bytes));
    if (!array->data) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for %s data array.",
                     bytes, array->name);
        return;
    }
    if (array->globals_size != 0) {
        array->globals = allocate_memory(uint32(array->globals_size));
        if (!array->globals) {
            report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for %s globals.",
                         int32(array->globals_size), array->name);
            return;
        }
    } else {
        array->globals = nullptr;
    }
    array->high_water = -1;
    registry.count = 0;
}

void make_data_array_valid(data_array *array)
{
    array->free_hint = 0;
    array->high_water = 0;
    array->count = 0;
    array->next_salt = first_datum_salt;
    for (int32 i = 0; i < array->maximum_count; ++i)
        set_element_salt(array, i, 0);
    register_array(array);
}

void invalidate_data_array(data_array *array)
{
    if (array->data && array->high_water != -1)
        array->high_water = -1;
    unregister_array(array);
}

void reset_data_array(data_array *array)
{
    invalidate_data_array(array);
    make_data_array_valid(array);
}

int16 new_datum(data_array *array)
{
    if (array->free_hint >= array->maximum_count)
        return NONE;
    int32 index = array->free_hint;
    while (index < array->maximum_count && element_salt(array, index) != 0)
        ++index;
    if (index >= array->maximum_count) {
        // Full: no free element lies below the end, and the next request answers at once
        // until an element is deleted.
        array->free_hint = array->maximum_count;
        return NONE;
    }

    std::memset(element_address(array, index), 0, size_t(array->size));
    set_element_salt(array, index, array->next_salt);
    array->next_salt = advance_salt(array->next_salt);
    ++array->count;
    array->free_hint = int16(index + 1);
    if (array->high_water <= index)
        array->high_water = int16(index + 1);
    return int16(index);
}

void delete_datum(data_array *array, int16 index)
{
    if (!index_in_range(array, index))
        return;
    set_element_salt(array, index, 0);
    if (index < array->free_hint)
        array->free_hint = index;
    if (index + 1 == array->high_water) {
        while (array->high_water > 0 && element_salt(array, array->high_water - 1) == 0)
            --array->high_water;
    }
    --array->count;
}

void *data_array_globals(data_array *array) { return array->globals; }

void iterate_data_array(data_array *array, datum_procedure procedure)
{
    for (int32 i = 0; i < array->high_water; ++i)
        if (element_salt(array, i) != 0)
            procedure(int16(i));
}

void set_unique_datum_salt(data_array *array, int16 index, int16 salt)
{
    if (salt == 0 || !get_used_datum(array, index))
        return;
    const uint16 repaired = repaired_salt(array, index, uint16(salt));
    // A repair hands out the array's next salt: advance it, or the next new datum
    // would be given the same salt and two elements would share one identifier.
    if (repaired != uint16(salt) && repaired == array->next_salt)
        array->next_salt = advance_salt(array->next_salt);
    set_element_salt(array, index, repaired);
}

void copy_datums_into_array(data_array *array, const void *records, int16 count)
{
    const uint8 *record = static_cast<const uint8 *>(records);
    for (int32 i = 0; i < count; ++i, record += array->size) {
        const int16 index = new_datum(array);
        if (index == NONE)
            continue;
        std::memcpy(element_address(array, index), record, size_t(array->size));
        const uint16 salt = element_salt(array, index);
        if (salt != 0)
            set_element_salt(array, index, repaired_salt(array, index, salt));
    }
}

void compact_data_array(data_array *array)
{
    // In place, live elements moved down in order: each goes to a slot below it, so no
    // copy overlaps, and nothing is allocated that could fail and leave holes behind.
    const int32 bytes = int32(array->maximum_count) * array->size;
    int32 used = 0;
    for (int32 i = 0; i < array->high_water; ++i) {
        if (element_salt(array, i) != 0) {
            if (used != i)
                std::memcpy(element_address(array, used), element_address(array, i), size_t(array->size));
            ++used;
        }
    }
    std::memset(element_address(array, used), 0, size_t(bytes - used * array->size));
    array->free_hint = int16(used);
    array->high_water = int16(used);
    array->count = int16(used);
}

void recount_data_array(data_array *array)
{
    int32 high_water = 0;
    for (int32 i = 0; i < array->maximum_count; ++i)
        if (element_salt(array, i) != 0)
            high_water = i + 1;
    array->high_water = int16(high_water);
}

uint32 data_array_checksum(const data_array *array)
{
    const int32 used = array->high_water > 0 ? array->high_water : 0;
    return crc32_of_memory(array->data, int32(used) * array->size);
}

int16 count_registered_data_arrays() { return registry.count; }

data_array *get_registered_data_array(int16 index)
{
    return index >= 0 && index < registry.count ? registry.arrays[index] : nullptr;
}

int32 datum_arrays_snapshot_size()
{
    int32 total = 0;
    for (int i = 0; i < registry.count; ++i) {
        const data_array *array = registry.arrays[i];
        total += int32(sizeof(stored_data_array)) + int32(array->maximum_count) * array->size + array->globals_size;
    }
    return total;
}

} // namespace vask
