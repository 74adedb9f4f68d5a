// Stored bytes of records for the sample data's encoders: a copy of the record
// converted with the system's own byte-swap walk.
#include "sample_data/encoders/cseries.h"

#include <vector>

namespace sample_data {

void append_stored_bytes(std::vector<uint8_t> &out, const void *record, vask::int32 size,
                         const vask::byte_swap_code *definition)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(record);
    std::vector<uint8_t> copy(bytes, bytes + size);
    vask::byte_swap_records("builder", copy.data(), size, 1, definition);
    out.insert(out.end(), copy.begin(), copy.end());
}

} // namespace sample_data
