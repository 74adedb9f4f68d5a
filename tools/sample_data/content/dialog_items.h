// How the sample data's dialogs are laid out: a dialog of a size holding its items,
// and the items by kind (buttons 24 pixels high, check boxes 16, texts, lists), and
// the nine-piece frame of the dialogs' backgrounds. The shell's menus and the network
// game's dialogs are built with them.
#pragma once

#include "sample_data/content/art.h"
#include "sample_data/encoders/bitmap_dialogs.h"

namespace sample_data {

using dialog_item = built_dialog_item;

inline built_dialog dialog_of(vask::int16 width, vask::int16 height, std::vector<dialog_item> items)
{
    built_dialog d;
    d.rect = box(0, 0, height, width);
    d.items = std::move(items);
    return d;
}

inline dialog_item button(vask::int16 id, vask::int16 top, vask::int16 left, vask::int16 width, const char *label)
{
    return {vask::button_control_type, id, box(top, left, vask::int16(top + 24), vask::int16(left + width)), label};
}
inline dialog_item text(vask::int16 id, vask::int16 top, vask::int16 left, vask::int16 bottom, vask::int16 right,
                        const char *label)
{
    return {vask::static_text_control_type, id, box(top, left, bottom, right), label};
}
inline dialog_item check(vask::int16 id, vask::int16 top, vask::int16 left, vask::int16 right, const char *label)
{
    return {vask::checkbox_control_type, id, box(top, left, vask::int16(top + 16), right), label};
}
inline dialog_item radio(vask::int16 id, vask::int16 top, vask::int16 left, vask::int16 right, const char *label)
{
    return {vask::radio_control_type, id, box(top, left, vask::int16(top + 16), right), label};
}
inline dialog_item list(vask::int16 id, vask::int16 top, vask::int16 left, vask::int16 bottom, vask::int16 right)
{
    return {vask::string_list_control_type, id, box(top, left, bottom, right), ""};
}
// An edit field (or a password field) 20 pixels high.
inline dialog_item field(vask::int16 id, vask::int16 top, vask::int16 left, vask::int16 right, bool password = false)
{
    return {password ? vask::password_control_type : vask::edit_control_type, id,
            box(top, left, vask::int16(top + 20), right), ""};
}
// An item of the game's own control types, by code.
inline dialog_item control(vask::tag type, vask::int16 id, vask::int16 top, vask::int16 left, vask::int16 bottom,
                           vask::int16 right)
{
    return {type, id, box(top, left, bottom, right), ""};
}
inline dialog_item picture(vask::int16 id, vask::int16 top, vask::int16 left, vask::int16 bottom, vask::int16 right)
{
    return {vask::picture_control_type, id, box(top, left, bottom, right), ""};
}

// A dialog background: a nine-piece frame in sequence 0.
inline built_collection frame_art(ramp border, ramp fill, int level)
{
    art_collection a;
    a.c.colors = palette();
    a.add_sequence("background", nine_pieces(a, "background", border, fill, level));
    return a.c;
}

} // namespace sample_data
