// How the dialog toolkit's stored bytes are made: dialog definitions ('bina') from
// plain descriptions with the toolkit's own byte-swap definitions, and the texts of
// their items ('ditl'). The sample data's content, the tests, the benchmarks and
// the fuzz seeds use them.
#pragma once

#include "bitmap_dialogs/dialog_definitions.h"

#include <string>
#include <vector>

namespace sample_data {

struct built_dialog_item {
    vask::tag type;
    vask::int16 id;
    vask::screen_rectangle rect;   // top, left, bottom, right in dialog coordinates
    std::string text;
    vask::uint16 options = 0;
    vask::int16 initial_value = 0;
};

struct built_dialog {
    vask::screen_rectangle rect;   // interface coordinates
    std::vector<built_dialog_item> items;
    vask::uint16 version = 1;
};

std::vector<vask::uint8> dialog_tag_bytes(const built_dialog &dialog);

// A 'ditl' tag's bytes: the strings each ended by a CR (every CR, LF or NUL ends a
// dialog string, so a CR LF pair would make an empty string between them).
std::vector<vask::uint8> dialog_strings_bytes(const std::vector<std::string> &lines);

inline vask::screen_rectangle box(vask::int16 top, vask::int16 left, vask::int16 bottom, vask::int16 right)
{
    return {top, left, bottom, right};
}

} // namespace sample_data
