// The camera's stored bytes, for the sample data builder.
#include "sample_data/encoders/render.h"

#include "sample_data/encoders/cseries.h"

namespace sample_data {

// Each function hands one record filled by the caller, with the byte-swap definition of its type,
// to append_record and returns the bytes; the field layout is kept in those definitions, not here.
std::vector<vask::uint8> observer_constants_tag_bytes(const vask::observer_physics_constants &constants)
{
    std::vector<vask::uint8> out;
    append_record(out, constants, vask::observer_physics_constants_definition);
    return out;
}

std::vector<vask::uint8> render_variables_tag_bytes(const vask::render_variables &variables)
{
    std::vector<vask::uint8> out;
    append_record(out, variables, vask::render_variables_byte_swap);
    return out;
}

} // namespace sample_data
