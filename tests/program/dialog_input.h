// Real dialogs of the toolkit driven as a player drives them: synthetic input actions
// (clicks at an item's centre or on a list row, keys, typing) handed to the dialogs,
// and what a dialog shows read back through the toolkit's own calls.
#pragma once

#include "bitmap_dialogs/dialogs.h"
#include "bitmap_dialogs/edit_text.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "bitmap_dialogs/string_list_control.h"
#include "graphics/screen.h"
#include "input/action_queue.h"
#include "interface/entry_point_cache.h"
#include "interface/game_controls.h"
#include "support/input_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dialog_input {

using namespace vask;

// Game key codes the dialogs read.
enum : int16 {
    key_escape = 0,
    key_backspace = 29,
    key_return = 56,
};

using test_support::blank_action;
using test_support::pointer_action;

inline int32 send(input_action action) { return dialogs_handle_event(&action); }

inline void idle_events(int n)
{
    for (int i = 0; i < n; ++i)
        send(blank_action());
}

inline point2d item_center(dialog *d, int16 id)
{
    screen_rectangle interface_rect, r;
    get_interface_rectangle(&interface_rect);
    get_dialog_item_rect(d, id, &r);
    return point2d{int16(interface_rect.left + d->rect.left + (r.left + r.right) / 2),
                   int16(interface_rect.top + d->rect.top + (r.top + r.bottom) / 2)};
}

// A click on an item and the events that let its hit come through.
inline void click(dialog *d, int16 id)
{
    const point2d p = item_center(d, id);
    input_action press = blank_action();
    press.pointer_x = p.x;
    press.pointer_y = p.y;
    set_input_action_bit(&press, _function_primary_button);
    set_input_action_bit(&press, _function_primary_button_pressed);
    send(press);
    input_action release = blank_action();
    release.pointer_x = p.x;
    release.pointer_y = p.y;
    send(release);
    idle_events(12);
}

inline void click_front(int16 id) { click(get_frontmost_dialog(), id); }

inline void key(int16 key_code, int16 character = int16(NONE), std::initializer_list<int16> bits = {})
{
    send(test_support::key_action(key_code, character, bits));
    idle_events(12);
}

// Replaces an edit field's text as the player would: select all, type.
inline void type_into(int16 id, const std::string &text)
{
    dialog *d = get_frontmost_dialog();
    set_dialog_focus_item(d, id);
    set_edit_control_selection(d, id, 0, 32767);
    for (char c : text) {
        input_action action = blank_action();
        action.character = int16(uint8(c));
        action.key_code = 0x7FFF;   // no game key the dialogs react to
        send(action);
    }
    if (text.empty())
        key(key_backspace, 8);
    idle_events(2);
}

// ---- What a dialog shows.

inline std::string static_text_of(dialog *d, int16 id)
{
    char text[256] = "";
    get_static_text(d, id, text, sizeof text);
    return text;
}

inline std::string edit_text_of(dialog *d, int16 id)
{
    char text[256] = "";
    get_edit_control_text(d, id, text, sizeof text);
    return text;
}

inline bool enabled(dialog *d, int16 id) { return dialog_item_enabled(d, id) != 0; }
inline bool visible(dialog *d, int16 id) { return dialog_item_visible(d, id) != 0; }

// The rows of a string list: their texts in list order.
inline std::vector<std::string> rows_of(dialog *d, int16 id)
{
    std::vector<std::string> rows;
    const int16 count = count_list_rows(d, id);
    for (int16 row = 0; row < count; ++row) {
        // String lists, tag lists and map lists: each row's text or name.
        uint8 data[512] = {};
        int16 size = int16(sizeof data);
        get_list_row_data(d, id, row, data, &size);
        if (size == int16(sizeof(tag_list_row)))
            rows.push_back(reinterpret_cast<const tag_list_row *>(data)->name);
        else if (size == int16(sizeof(entry_point_cache_entry)))
            rows.push_back(reinterpret_cast<const entry_point_cache_entry *>(data)->name);
        else
            rows.push_back(reinterpret_cast<const string_list_row *>(data)->text);
    }
    return rows;
}

// Clicks a list's row by its number, as the player would.
inline void click_row(dialog *d, int16 id, int16 row)
{
    list_model *model = get_list_control_model(d, id);
    scroll_list_to_row(row, model);
    const list_row &r = model->rows[row];
    screen_rectangle interface_rect;
    get_interface_rectangle(&interface_rect);
    input_action press = blank_action();
    const int16 x = int16(model->rect.left + model->horizontal_margin + 4);
    const int16 y = int16(model->rect.top + model->vertical_margin + r.top - list_scroll_position(model) + r.height / 2);
    press.pointer_x = int16(interface_rect.left + d->rect.left + x);
    press.pointer_y = int16(interface_rect.top + d->rect.top + y);
    set_input_action_bit(&press, _function_primary_button);
    set_input_action_bit(&press, _function_primary_button_pressed);
    send(press);
    input_action release = press;
    clear_input_action_bit(&release, _function_primary_button);
    clear_input_action_bit(&release, _function_primary_button_pressed);
    send(release);
    idle_events(12);
}

// Clicks the row with that text, as the player would.
inline void select_row(dialog *d, int16 id, const std::string &text)
{
    const std::vector<std::string> rows = rows_of(d, id);
    for (size_t row = 0; row < rows.size(); ++row)
        if (rows[row] == text) {
            click_row(d, id, int16(row));
            return;
        }
    ADD_FAILURE() << "no row " << text;
}

} // namespace dialog_input
