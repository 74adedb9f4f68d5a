// String lists: the 'slst' procedure over the list control, rows of {id, text},
// filling from string-list tags, lookups by id, sorting and row drawing. Preference
// panes, the network dialogs and the online client fill their choice lists with it.
#include "bitmap_dialogs/string_list_control.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/string_utilities.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "tag_files/string_definitions.h"

#include <cctype>
#include <cstring>

namespace vask {

namespace {

// The six keys that string_list_control_proc leaves to the list control; other keys go to
// type-ahead.
constexpr int16 key_code_up = 72;
constexpr int16 key_code_down = 73;
constexpr int16 key_code_home = 77;
constexpr int16 key_code_page_up = 78;
constexpr int16 key_code_end = 80;
constexpr int16 key_code_page_down = 81;

// Turns a list row's raw bytes into a string row, or null when there are none or fewer than 260.
// Readers of row data in this file go through it, so a row of another shape is passed over and not
// read past its end.
const string_list_row *row_of(const void *data, int16 size)
{
    return data && size >= int16(sizeof(string_list_row)) ? static_cast<const string_list_row *>(data) : nullptr;
}

// Clearing the whole record first ends the text with a NUL, since at most 255 of its 256 bytes are
// filled, and leaves no stray stack bytes in the copy handed to the list. A null text makes an
// empty row.
void build_row(string_list_row *row, const char *text, int32 id)
{
    std::memset(row, 0, sizeof *row);
    row->id = id;
    const size_t length = text ? strnlen(text, string_list_text_size - 1) : 0;
    if (length)
        std::memcpy(row->text, text, length);
}

// Type-ahead on a string list matches the rows' texts, not their leading id bytes.
int32 match_string_list_text(const void *row_data, const void *key, int16 row_size, int16 key_length)
{
    // The length passed on counts the closing NUL: "abc" goes in as 4. The strnlen bound of 255
    // keeps the count within the array.
    const string_list_row *row = row_of(row_data, row_size);
    return row ? compare_list_string_prefix(row->text, key, int16(strnlen(row->text, string_list_text_size - 1) + 1),
                                            key_length)
               : 0;
}

// The first row with the id (and, when asked, selectable), or NONE.
int16 find_row_with_id(list_model *model, int32 id, bool selectable_only)
{
    // Walks from the top, so of several rows with one id the first wins. Selecting asks for a
    // selectable row and may therefore land on a later duplicate than deleting or renaming, which
    // take the first one whatever its state.
    for (int16 row = 0; row < model->row_count; ++row) {
        const string_list_row *r = row_of(model->rows[row].data, model->rows[row].size);
        if (r && r->id == id && (!selectable_only || list_model_row_selectable(model, row)))
            return row;
    }
    return int16(NONE);
}

} // namespace

dialog_message_result string_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    // Sets up the model and then falls through, so the list control still gets its own initialize
    // message, with the string list's procedures, row height and flags already in place.
    if (message == _item_initialize) {
        if (list_model *model = get_list_control_model(d, item_id)) {
            set_list_model_draw_proc(model, draw_string_list_row);
            set_list_model_compare_proc(model, compare_string_list_rows);
            set_list_model_row_height(model, get_font_line_height(get_dialog_font()));
            set_list_model_flags(model, _list_framed | _list_draws_track | _list_keeps_selection, 1);
        }
    }
    if (message == _item_key) {
        const input_action *action = static_cast<dialog_item_action_parameters *>(parameters)->action;
        // Movement keys break out to the list control below. For other keys the type-ahead result
        // is the answer, and the list control's procedure does not see the message.
        switch (action->key_code) {
        case key_code_up:
        case key_code_down:
        case key_code_home:
        case key_code_end:
        case key_code_page_up:
        case key_code_page_down:
            break;
        default:
            return dialog_message_result(list_control_type_ahead(d, item_id, action, match_string_list_text));
        }
    }
    return list_control_proc(message, d, item_id, parameters);
}

int16 add_string_list_row(dialog *d, int16 item, const char *text, int32 id, int32 selectable)
{
    list_model *model = get_list_control_model(d, item);
    if (!model)
        return int16(NONE);
    string_list_row row;
    build_row(&row, text, id);
    int16 height = 0;
    // Measured from row.text, the text as cut to 255 characters, and at the width left beside the
    // scroll bar, so the height matches what is later drawn wrapped in that space.
    get_text_height(row.text, get_dialog_font(), int16(list_model_width(model) - list_scroll_bar_width), &height);
    return add_list_row(d, item, &row, int16(sizeof row), height, selectable);
}

// The mask has one bit per string, and the string's index becomes the row's id. With four strings
// and mask 5 (bits 0 and 2), a positive add_all adds rows 0 to 3 with only 0 and 2 selectable;
// otherwise just 0 and 2 are added, keeping the ids 0 and 2.
void fill_string_list_from_strings(dialog *d, int16 item, tag string_list, uint32 mask, int32 add_all)
{
    const int16 list = load_string_list(string_list);
    if (list == NONE)
        return;
    const int16 count = string_list_count(list);
    for (int16 i = 0; i < count; ++i) {
        // The test for i < 32 comes first because shifting a 32-bit value by 32 or more is
        // undefined. Strings from index 32 on thus count as not in the mask.
        const bool bit = i < 32 && (mask & (1u << i));
        if (add_all > 0)
            add_string_list_row(d, item, get_string_from_list(list, i), i, bit);
        else if (bit)
            add_string_list_row(d, item, get_string_from_list(list, i), i, 1);
    }
}

// NONE stands for no control, no selection or an unreadable row, so a row whose own id equals NONE
// cannot be told apart from these.
int32 get_selected_string_list_id(dialog *d, int16 item)
{
    list_model *model = get_list_control_model(d, item);
    const int16 row = get_selected_list_row(d, item);
    if (!model || row == NONE)
        return NONE;
    const string_list_row *r = row_of(model->rows[row].data, model->rows[row].size);
    return r ? r->id : NONE;
}

// Returns 1 when a row was selected. When the id is missing, or its rows are not selectable, it
// returns 0 and leaves the selection as it was.
int32 select_string_list_id(dialog *d, int16 item, int32 id)
{
    list_model *model = get_list_control_model(d, item);
    const int16 row = model ? find_row_with_id(model, id, true) : int16(NONE);
    if (row == NONE)
        return 0;
    select_list_row(d, item, row);
    return 1;
}

void select_first_string_list_row(dialog *d, int16 item)
{
    list_model *model = get_list_control_model(d, item);
    if (!model)
        return;
    for (int16 row = 0; row < model->row_count; ++row)
        if (list_model_row_selectable(model, row)) {
            select_list_row(d, item, row);
            return;
        }
}

void delete_string_list_id(dialog *d, int16 item, int32 id)
{
    list_model *model = get_list_control_model(d, item);
    const int16 row = model ? find_row_with_id(model, id, false) : int16(NONE);
    if (row != NONE)
        delete_list_row(d, item, row);
}

int32 set_string_list_row_text(dialog *d, int16 item, int32 id, const char *text)
{
    list_model *model = get_list_control_model(d, item);
    const int16 row = model ? find_row_with_id(model, id, false) : int16(NONE);
    if (row == NONE)
        return 0;
    string_list_row replacement;
    // The id goes in again because the new record replaces the row's data as a whole; without it
    // later lookups by id would miss the row.
    build_row(&replacement, text, id);
    set_list_row_data(d, item, row, &replacement);
    return 1;
}

// One step of a walk over the selected rows: the caller keeps *index between calls and repeats
// until 0 comes back. If row 3 is found, *index becomes 4 and the next search goes on from there.
// On 0, neither out nor *index has been changed.
int32 next_selected_string_list_text(dialog *d, int16 item, char *out, int16 *index)
{
    list_model *model = get_list_control_model(d, item);
    int16 row = *index;
    if (!model || !list_model_next_selected(1, &row, model))
        return 0;
    const string_list_row *r = row_of(model->rows[row].data, model->rows[row].size);
    if (!r)
        return 0;
    const size_t length = strnlen(r->text, string_list_text_size - 1);
    std::memcpy(out, r->text, length);
    out[length] = 0;
    *index = int16(row + 1);
    return 1;
}

void set_string_list_sorted(dialog *d, int16 item, int32 on)
{
    if (on) {
        // The comparison has to be in place before sort_list runs. Switching off only removes the
        // comparison here; it does not bring back the order in which rows were added.
        set_list_compare_proc(d, item, compare_string_list_rows);
        sort_list(d, item);
    } else {
        set_list_compare_proc(d, item, nullptr);
    }
}

// Orders by text alone, so rows that differ only in case or id compare equal. The sign follows
// strcasecmp: "Apple" against "banana" is negative. An unreadable row on either side gives 0.
int32 compare_string_list_rows(const void *a, int16 size_a, const void *b, int16 size_b)
{
    const string_list_row *first = row_of(a, size_a), *second = row_of(b, size_b);
    if (!first || !second)
        return 0;
    char x[string_list_text_size], y[string_list_text_size];
    std::memcpy(x, first->text, sizeof x);
    std::memcpy(y, second->text, sizeof y);
    // A NUL forced into the last byte stops strcasecmp inside the copies even if a row's text
    // fills its array.
    x[string_list_text_size - 1] = y[string_list_text_size - 1] = 0;
    return strcasecmp(x, y);
}

void draw_string_list_row(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                          const void *data, int16 size, int16 font, int16 row_flags)
{
    const string_list_row *row = row_of(data, size);
    if (!row)
        return;
    // Palette entry 3 is for selectable rows and 4 for the rest; a selected row ends with 7
    // whichever it had.
    int16 color_index = (row_flags & _row_selectable) ? 3 : 4;
    if (row_flags & _row_selected) {
        screen_rectangle filled;
        // The highlight is cut to the clip by hand, so a row partly scrolled out does not paint
        // outside the list. With no overlap nothing is filled.
        if (intersect_rectangles(row_rect, clip, &filled)) {
            rgb_color highlight;
            get_dialog_palette_color(&highlight, 6);
            draw_rectangle(port, &highlight, &filled, nullptr, 16384, get_transparency_table(0));
        }
        color_index = 7;
    }
    rgb_color color;
    get_dialog_palette_color(&color, color_index);
    char text[string_list_text_size];
    std::memcpy(text, row->text, sizeof text);
    text[string_list_text_size - 1] = 0;
    // Wrapping is tied to the own-height flag: those rows have room for several lines, while rows
    // of the common height hold one line.
    draw_text(port, nullptr, row_rect, clip, font, _style_plain, &color, text,
              (row_flags & _row_own_height) ? _text_wrap : 0, 0);
}

} // namespace vask
