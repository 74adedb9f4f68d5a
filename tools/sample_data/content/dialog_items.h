// The dialog definitions' common pieces for the content writers: a dialog of a size
// and its items, buttons and static texts.
#pragma once

#include "sample_data/encoders/bitmap_dialogs.h"

#include <utility>
#include <vector>

namespace sample_data {

inline built_dialog dialog_of(vask::int16 width, vask::int16 height, std::vector<built_dialog_item> items)
{
    built_dialog d;
    d.rect = box(0, 0, height, width);
    d.items = std::move(items);
    return d;
}

inline built_dialog_item button(vask::int16 id, vask::int16 top, vask::int16 left, vask::int16 width,
                                      const char *label)
{
    return {vask::button_control_type, id, box(top, left, vask::int16(top + 24), vask::int16(left + width)), label};
}

inline built_dialog_item text(vask::int16 id, vask::int16 top, vask::int16 left, vask::int16 bottom,
                                    vask::int16 right, const char *label)
{
    return {vask::static_text_control_type, id, box(top, left, bottom, right), label};
}

} // namespace sample_data
