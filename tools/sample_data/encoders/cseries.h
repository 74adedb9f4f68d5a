// Stored bytes of records: a record held in this machine's order, converted through
// its own byte-swap definition as the readers convert it back. Every other encoder
// of the sample data builder builds on it.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"

#include <cstdint>
#include <vector>

namespace sample_data {

// Appends size bytes of a record in stored (big-endian) order.
void append_stored_bytes(std::vector<uint8_t> &out, const void *record, vask::int32 size,
                         const vask::byte_swap_code *definition);

template <typename record>
void append_record(std::vector<uint8_t> &out, const record &r, const vask::byte_swap_code *definition)
{
    append_stored_bytes(out, &r, vask::int32(sizeof r), definition);
}

} // namespace sample_data
