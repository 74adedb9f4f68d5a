// The interface appearance's stored bytes, for the sample data builder.
#include "sample_data/encoders/interface.h"

#include "sample_data/encoders/cseries.h"

namespace sample_data {

std::vector<vask::uint8> interface_tag_bytes(vask::tag collection_tag,
                                             const vask::tag (&fonts)[vask::interface_font_slots])
{
    vask::interface_definition d{};
    d.collection_tag = collection_tag;
    for (int i = 0; i < vask::interface_font_slots; ++i)
        d.font_tags[i] = fonts[i];
    std::vector<vask::uint8> out;
    append_record(out, d, vask::interface_definition_byte_swap);
    return out;
}

} // namespace sample_data
