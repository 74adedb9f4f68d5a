// The keyboard preferences dialog ('kepd'): choose one of the five keyboard sets,
// rebind the keys of its editable functions, switch edge scrolling and its options,
// reset a set to its defaults. It refuses to close, or to switch sets, while two
// functions of the edited set share a key. The preferences dialog's keyboard button
// opens it (registered with the keyboard configurations at start-up).
#pragma once

#include "cseries/cseries.h"

namespace vask {

enum keyboard_dialog_item : int16 {
    _keyboard_ok = 1,
    _keyboard_cancel = 2,
    _keyboard_message = 3,
    _keyboard_set_list = 5,
    _keyboard_defaults = 6,
    _keyboard_top_zones_box = 7,
    _keyboard_bottom_zones_box = 8,
    _keyboard_reversed_box = 9,
    _keyboard_edge_scrolling_box = 10,
    _keyboard_first_column = 11,
    _keyboard_second_column = 12,
    _keyboard_hidden_item = 13,
    _keyboard_first_binding = 14,   // 14 + 2k the label, 15 + 2k the key field of binding k
};

constexpr tag keyboard_dialog_tag = four_cc("kepd");
constexpr int16 keyboard_row_height = 19;
constexpr int16 keyboard_field_width = 115;
constexpr int16 keyboard_field_height = 17;

// True when OK closed it.
bool edit_keyboard_preferences();
// The edited set: remembered between openings (NONE before the first).
int16 get_edited_keyboard_set();
void reset_edited_keyboard_set();

} // namespace vask
