// How the game interface's stored bytes are made: the interface appearance ('inte')
// naming the interface collection and the fonts of its slots.
#pragma once

#include "interface/interface.h"

#include <vector>

namespace sample_data {

std::vector<vask::uint8> interface_tag_bytes(vask::tag collection_tag,
                                             const vask::tag (&fonts)[vask::interface_font_slots]);

} // namespace sample_data
