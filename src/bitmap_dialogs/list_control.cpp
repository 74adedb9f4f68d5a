// The 'list' control: the model made from the item's definition, clicks and keys
// turned into selections and scrolling, type-ahead, drawing with a focus frame, and
// the row operations by item id. The registry hands it items; the string list and
// the game's list types pass it the messages they do not handle.
#include "bitmap_dialogs/list_control.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "input/action_queue.h"

#include <cctype>
#include <cstring>

namespace vask {

namespace {

// These codes are matched against action->key_code in list_control_handle_key; a key with another
// code goes to type-ahead by its character.
constexpr int16 key_code_up = 72;
constexpr int16 key_code_down = 73;
constexpr int16 key_code_home = 77;
constexpr int16 key_code_page_up = 78;
constexpr int16 key_code_end = 80;
constexpr int16 key_code_page_down = 81;

// Shared by every list: restarts after two seconds without typing.
struct type_ahead_state {
    char text[maximum_type_ahead_length + 1];
    // The tick of the last character typed, not of the first, so each new character gives the text
    // another two seconds.
    uint32 time;
};
// One typed text serves all lists, so creating a list clears it; otherwise letters typed in an
// earlier dialog could become the start of a search in the new one.
type_ahead_state type_ahead = {};

uint16 click_modifiers(const input_action *action)
{
    uint16 modifiers = 0;
    if (test_input_action_bit(action, _function_command_modifier))
        modifiers |= _list_modifier_command;
    if (test_input_action_bit(action, _function_option_modifier))
        modifiers |= _list_modifier_option;
    if (test_input_action_bit(action, _function_control_modifier))
        modifiers |= _list_modifier_control;
    if (test_input_action_bit(action, _function_shift_modifier))
        modifiers |= _list_modifier_shift;
    return modifiers;
}

// The first selectable row from row 1 on, else row 0. Home and Up without a selection
// start below the first row, as the keys have always done.
int16 first_selectable_row(const list_model *model)
{
    // list_model_next_row steps before it tests, so the first row looked at is row 1. With three
    // rows of which only row 0 is selectable, the loop tries 1 and 2 and falls through to 0, which
    // is also the answer when no row is selectable.
    for (int16 row = 0; list_model_next_row(&row, model);)
        if (list_model_row_selectable(model, row))
            return row;
    return 0;
}

// The last selectable row from row count - 2 down, else the last row.
int16 last_selectable_row(const list_model *model)
{
    // With five rows the search starts at row 3, and row 4 is the answer only when rows 3 to 0 are
    // all unselectable. With one row the start is -1, the loop is skipped and row 0 is returned.
    for (int16 row = int16(model->row_count - 2); row >= 0; --row)
        if (list_model_row_selectable(model, row))
            return row;
    return int16(model->row_count - 1);
}

void select_and_show(dialog *d, int16 id, list_model *model, int16 target)
{
    // The other rows are cleared one by one because list_select_row changes nothing when target is
    // unselectable and _list_keeps_selection is on; the old selection would then stay.
    for (int16 row = 0; row < model->row_count; ++row)
        if (row != target)
            list_select_row(0, row, model);
    list_select_row(1, target, model);
    redraw_dialog_item(d, id);
    scroll_list_to_row(target, model);
}

} // namespace

dialog_message_result create_selection_keeping_list(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    // Meant for the creation message alone: the answer is taken for a list_control pointer, while
    // for other messages list_control_proc may answer with plain numbers, such as 1 for a handled
    // key.
    const dialog_message_result answer = list_control_proc(message, d, item_id, parameters);
    if (list_control *control = reinterpret_cast<list_control *>(answer); control && control->model)
        set_list_model_flags(control->model, _list_keeps_selection, 1);
    return answer;
}

void set_list_row_procedures(dialog *d, int16 id, list_draw_procedure draw, list_compare_procedure compare,
                             uint16 flags)
{
    set_list_draw_proc(d, id, draw);
    set_list_compare_proc(d, id, compare);
    set_list_flags(d, id, flags, 1);
}

// The answer's meaning depends on the message: the control record for creation, 1 or 0 for clicks,
// keys and focus, 0 for disposal and drawing.
dialog_message_result list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        const dialog_item_create_parameters *create = static_cast<dialog_item_create_parameters *>(parameters);
        list_control *control = static_cast<list_control *>(allocate_memory(sizeof(list_control)));
        if (!control)
            return 0;
        // new_list may answer null and the record is still returned; the operations by item id
        // check for a missing model and then do nothing or answer 0, null or NONE.
        control->model = new_list(&create->definition->rect, create->definition->options);
        control->extra = nullptr;
        // new_list turns _list_focusable on for every model, so it is turned off again here: a
        // list item takes no focus until set_list_flags sets the flag.
        if (control->model)
            set_list_model_flags(control->model, _list_focusable, 0);
        type_ahead = type_ahead_state{};
        return reinterpret_cast<dialog_message_result>(control);
    }
    case _item_dispose: {
        list_control *control = static_cast<list_control *>(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        if (control)
            dispose_list(control->model);
        free_memory(control);
        return 0;
    }
    case _item_click: {
        const input_action *action = static_cast<dialog_item_action_parameters *>(parameters)->action;
        // Click events keep coming during a press, and one without the primary button ends it.
        // Clearing tracked_part here lets the next press pick a new row or scroll bar part.
        if (!test_input_action_bit(action, _function_primary_button)) {
            clear_list_anchor(d, item_id);
            redraw_dialog_item(d, item_id);
            return 0;
        }
        const point2d point = {action->pointer_x, action->pointer_y};
        return dialog_message_result(list_control_click(d, item_id, &point, click_modifiers(action), 1,
                                                        test_input_action_bit(action, _function_primary_double_click)));
    }
    case _item_key:
        return dialog_message_result(
            list_control_handle_key(d, item_id, static_cast<dialog_item_action_parameters *>(parameters)->action));
    case _item_focus: {
        list_model *model = get_list_control_model(d, item_id);
        return model ? dialog_message_result(list_model_focusable(model)) : 0;
    }
    case _item_draw: {
        const dialog_item_draw_parameters *draw = static_cast<dialog_item_draw_parameters *>(parameters);
        draw_list_control(draw->port, d, item_id, draw->focused);
        return 0;
    }
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

// The cast is unchecked, so id must name an item whose data is a list_control.
list_control *get_list_control(dialog *d, int16 id) { return static_cast<list_control *>(get_dialog_item_data(d, id)); }

list_model *get_list_control_model(dialog *d, int16 id)
{
    list_control *control = get_list_control(d, id);
    return control ? control->model : nullptr;
}

int16 add_list_row(dialog *d, int16 id, const void *data, int16 size, int16 height, int32 selectable)
{
    list_model *model = get_list_control_model(d, id);
    if (!model)
        return int16(NONE);
    redraw_dialog_item(d, id);
    // height counts only in a list with _list_row_heights; otherwise the row gets the height of
    // slot 0, which holds a value even while the list is empty.
    const int16 row_height = (model->flags & _list_row_heights) ? height : list_model_row_height(model);
    return insert_list_row(data, size, model, row_height, selectable);
}

int16 add_list_string_row(dialog *d, int16 id, const char *text, int32 selectable)
{
    list_model *model = get_list_control_model(d, id);
    if (!model || !text)
        return int16(NONE);
    // The size stored includes the NUL: "abc" gives length 3 and size 4. The cap keeps length + 1
    // within an int16, so a 40000-character text is stored as 32767 bytes and then has no NUL at
    // its end.
    const size_t length = strnlen(text, 32766);
    redraw_dialog_item(d, id);
    return insert_list_row(text, int16(length + 1), model, list_model_row_height(model), selectable);
}

void delete_list_row(dialog *d, int16 id, int16 row)
{
    if (list_model *model = get_list_control_model(d, id)) {
        delete_list_row_at(row, model);
        redraw_dialog_item(d, id);
    }
}

void delete_all_list_rows(dialog *d, int16 id)
{
    if (list_model *model = get_list_control_model(d, id)) {
        delete_list_rows(model->row_count, 0, model);
        redraw_dialog_item(d, id);
    }
}

int16 count_list_rows(dialog *d, int16 id)
{
    list_model *model = get_list_control_model(d, id);
    return model ? model->row_count : int16(0);
}

void get_list_row_data(dialog *d, int16 id, int16 row, void *out, int16 *size)
{
    list_model *model = get_list_control_model(d, id);
    // *size is the buffer's capacity on entry and is overwritten below with the row's full size.
    // With a capacity of 16 and a row of 40 bytes, 16 are copied and *size becomes 40, which tells
    // the caller the copy was cut. Without size nothing is copied.
    const int16 capacity = size ? *size : int16(0);
    const int16 row_size = model ? list_model_get_row_data(model, row, out, capacity) : int16(0);
    if (size)
        *size = row_size;
}

void set_list_row_data(dialog *d, int16 id, int16 row, const void *data)
{
    list_model *model = get_list_control_model(d, id);
    if (!model)
        return;
    // data must hold as many bytes as the row already has, since the row's size does not change.
    list_model_set_row_data(model, row, data);
    if (!(model->flags & _list_quiet_data_changes))
        redraw_dialog_item(d, id);
}

int32 list_row_selectable(dialog *d, int16 id, int16 row)
{
    list_model *model = get_list_control_model(d, id);
    return model ? list_model_row_selectable(model, row) : 0;
}

void set_list_row_selectable(dialog *d, int16 id, int16 row, int32 on)
{
    if (list_model *model = get_list_control_model(d, id)) {
        redraw_dialog_item(d, id);
        list_model_set_selectable(model, row, on);
    }
}

void select_list_row(dialog *d, int16 id, int16 row)
{
    list_model *model = get_list_control_model(d, id);
    if (!model)
        return;
    // row itself is skipped and then selected below. An index outside the list, such as -1,
    // matches no row, so every row is cleared and the selection ends up empty.
    for (int16 other = 0; other < model->row_count; ++other)
        if (other != row)
            list_select_row(0, other, model);
    list_select_row(1, row, model);
    redraw_dialog_item(d, id);
}

void deselect_list_rows(dialog *d, int16 id)
{
    list_model *model = get_list_control_model(d, id);
    if (!model)
        return;
    for (int16 row = 0; row < model->row_count; ++row)
        list_select_row(0, row, model);
    redraw_dialog_item(d, id);
}

int16 get_selected_list_row(dialog *d, int16 id)
{
    list_model *model = get_list_control_model(d, id);
    int16 row = 0;
    return model && list_model_next_selected(1, &row, model) ? row : int16(NONE);
}

int32 next_selected_list_row(dialog *d, int16 id, int16 *row)
{
    list_model *model = get_list_control_model(d, id);
    // A walk over the selected rows must pass the found row plus one, or the same row is found
    // again. When none is left *row becomes the row count; without a model it stays as it was.
    return model ? list_model_next_selected(1, row, model) : 0;
}

void set_list_draw_proc(dialog *d, int16 id, list_draw_procedure procedure)
{
    if (list_model *model = get_list_control_model(d, id)) {
        set_list_model_draw_proc(model, procedure);
        redraw_dialog_item(d, id);
    }
}

void set_list_compare_proc(dialog *d, int16 id, list_compare_procedure procedure)
{
    if (list_model *model = get_list_control_model(d, id)) {
        // Rows already in the list keep their order. The procedure places rows added from now on,
        // so a list that is not empty needs sort_list before insertion can rely on the order.
        set_list_model_compare_proc(model, procedure);
        redraw_dialog_item(d, id);
    }
}

void sort_list(dialog *d, int16 id)
{
    if (list_model *model = get_list_control_model(d, id)) {
        sort_list_model(model);
        redraw_dialog_item(d, id);
    }
}

int16 get_list_row_height(dialog *d, int16 id)
{
    list_model *model = get_list_control_model(d, id);
    return model ? list_model_row_height(model) : int16(0);
}

void set_list_row_height(dialog *d, int16 id, int16 height)
{
    if (list_model *model = get_list_control_model(d, id)) {
        set_list_model_row_height(model, height);
        redraw_dialog_item(d, id);
    }
}

void set_list_flags(dialog *d, int16 id, uint16 mask, int32 on)
{
    if (list_model *model = get_list_control_model(d, id)) {
        set_list_model_flags(model, mask, on);
        redraw_dialog_item(d, id);
    }
}

uint16 test_list_flags(dialog *d, int16 id, uint16 mask)
{
    list_model *model = get_list_control_model(d, id);
    return model ? list_model_flags(model, mask) : uint16(0);
}

void set_list_row_limit(dialog *d, int16 id, int16 limit)
{
    // No redraw, because nothing goes at once: rows above the limit are dropped by the next
    // insertion.
    if (list_model *model = get_list_control_model(d, id))
        set_list_model_row_limit(model, limit);
}

void set_list_margins(dialog *d, int16 id, int16 horizontal, int16 vertical)
{
    if (list_model *model = get_list_control_model(d, id)) {
        set_list_model_margins(model, horizontal, vertical);
        redraw_dialog_item(d, id);
    }
}

void set_list_scroll_step(dialog *d, int16 id, int16 step)
{
    if (list_model *model = get_list_control_model(d, id)) {
        set_list_model_scroll_step(model, step);
        redraw_dialog_item(d, id);
    }
}

void set_list_double_click_item(dialog *d, int16 id, int16 item)
{
    if (list_model *model = get_list_control_model(d, id)) {
        set_list_model_double_click_item(model, item);
        redraw_dialog_item(d, id);
    }
}

int32 get_list_font(dialog *d, int16 id)
{
    list_model *model = get_list_control_model(d, id);
    return model ? list_model_font(model) : int32(NONE);
}

int16 list_visible_width(dialog *d, int16 id)
{
    list_model *model = get_list_control_model(d, id);
    return model ? list_model_width(model) : int16(0);
}

int32 focus_list_control(dialog *d, int16 id)
{
    list_model *model = get_list_control_model(d, id);
    if (!model || !list_model_focusable(model))
        return 0;
    // A press sends a click in every event; the focus moves (and the dialog is
    // repainted) only the first time.
    if (get_dialog_focus_item(d) != id)
        set_dialog_focus_item(d, id);
    redraw_dialog_item(d, id);
    return 1;
}

void set_list_control_extra(dialog *d, int16 id, void *extra)
{
    if (list_control *control = get_list_control(d, id)) {
        control->extra = extra;
        redraw_dialog_item(d, id);
    }
}

void *get_list_control_extra(dialog *d, int16 id)
{
    list_control *control = get_list_control(d, id);
    return control ? control->extra : nullptr;
}

void clear_list_anchor(dialog *d, int16 id)
{
    if (list_model *model = get_list_control_model(d, id))
        list_model_clear_anchor(model);
}

void dispose_list_control_model(dialog *d, int16 id)
{
    if (list_control *control = get_list_control(d, id)) {
        dispose_list(control->model);
        // Later calls then take their no-model path, and _item_dispose hands dispose_list a null
        // instead of the freed model.
        control->model = nullptr;
    }
}

// The answer compares the first selected row before and after the click: clicking a selectable row
// 5 with row 2 selected gives 1, while a click that just scrolls gives 0.
int32 list_control_click(dialog *d, int16 id, const point2d *point, uint16 modifiers, int32, int32 double_click)
{
    list_model *model = get_list_control_model(d, id);
    if (!model)
        return 0;
    const int16 before = get_selected_list_row(d, id);
    focus_list_control(d, id);
    // list_click stands first because it must run for its effects, whether or not the list has a
    // double-click item.
    const bool double_clicked = list_click(model, point, modifiers, double_click) && model->double_click_item != NONE;
    redraw_dialog_item(d, id);
    const int32 changed = get_selected_list_row(d, id) != before ? 1 : 0;
    // Last: the double-click item's filter may close the dialog.
    if (double_clicked)
        hit_dialog_item(d, nullptr, model->double_click_item);
    return changed;
}

int32 list_control_handle_key(dialog *d, int16 id, const input_action *action)
{
    list_model *model = get_list_control_model(d, id);
    // An empty list handles no key; past this point row 0 and row_count - 1 both exist, as the
    // searches for a target assume.
    if (!model || model->row_count == 0)
        return 0;
    const int16 selected = get_selected_list_row(d, id);
    int16 target = int16(NONE);
    switch (action->key_code) {
    case key_code_up:
        if (selected != NONE) {
            // Starting from the selected row keeps the selection in place when no row above is
            // selectable. With row 3 selected, row 2 unselectable and row 1 selectable, the loop
            // passes 2 and stops at 1.
            target = selected;
            for (int16 row = int16(selected - 1); row >= 0; --row)
                if (list_model_row_selectable(model, row)) {
                    target = row;
                    break;
                }
        } else {
            target = first_selectable_row(model);
        }
        break;
    case key_code_down:
        if (selected != NONE) {
            target = selected;
            for (int16 row = int16(selected + 1); row < model->row_count; ++row)
                if (list_model_row_selectable(model, row)) {
                    target = row;
                    break;
                }
        } else {
            // Without a selection Down goes where End goes, just as Up goes where Home goes.
            target = last_selectable_row(model);
        }
        break;
    case key_code_home:
        target = first_selectable_row(model);
        break;
    case key_code_end:
        target = last_selectable_row(model);
        break;
    case key_code_page_up:
        // The page keys scroll and leave the selection alone. They return here because target is
        // still NONE, and select_and_show would then clear the selection.
        scroll_list_by(model, _list_part_page_up);
        redraw_dialog_item(d, id);
        return 1;
    case key_code_page_down:
        scroll_list_by(model, _list_part_page_down);
        redraw_dialog_item(d, id);
        return 1;
    default:
        return list_control_type_ahead(d, id, action, compare_list_string_prefix);
    }
    select_and_show(d, id, model, target);
    return 1;
}

int32 list_control_type_ahead(dialog *d, int16 id, const input_action *action, list_match_procedure match)
{
    list_model *model = get_list_control_model(d, id);
    if (!model || model->row_count == 0 || action->character == NONE)
        return 0;
    const uint32 now = machine_tick_count();
    size_t length = std::strlen(type_ahead.text);
    // The unsigned difference stays right when the tick count wraps. "b" at tick 1000 and "a" at
    // 2500 are 1500 apart and make "ba"; "c" at 4600 comes 2100 later and starts over as "c". A
    // character after the 31st also starts over.
    if (now - type_ahead.time < type_ahead_interval && length < size_t(maximum_type_ahead_length)) {
        type_ahead.text[length] = char(uint8(action->character));
        type_ahead.text[length + 1] = 0;
    } else {
        type_ahead.text[0] = char(uint8(action->character));
        type_ahead.text[1] = 0;
    }
    // Kept up to date even when nothing matches, so after an unmatched "x" a quick "b" searches
    // for "xb"; a pause restarts the text.
    type_ahead.time = now;
    int16 target;
    if (!find_list_row(type_ahead.text, int16(std::strlen(type_ahead.text)), match, &target, model))
        return 0;
    select_and_show(d, id, model, target);
    return 1;
}

void draw_list_control(bitmap_data *port, dialog *d, int16 id, uint16 focused)
{
    list_model *model = get_list_control_model(d, id);
    if (!model)
        return;
    draw_list(port, model, dialog_item_enabled(d, id));
    if ((focused & 1) && (model->flags & _list_focus_frame))
        draw_control_focus_frame(port, &model->rect);
}

int32 compare_list_string_prefix(const void *row_data, const void *key, int16 row_size, int16 key_length)
{
    if (row_size < 1 || key_length < 1)
        return 0;
    const char *text = static_cast<const char *>(row_data);
    const char *typed = static_cast<const char *>(key);
    // The row's bytes need not end in a NUL: only its size is read.
    if (key_length > row_size)
        return 0;
    for (int16 i = 0; i < key_length; ++i) {
        // tolower takes values in the unsigned char range, so the bytes are converted first; a
        // plain char may be negative.
        const uint8 a = uint8(text[i]), b = uint8(typed[i]);
        // A NUL in the row ends its text. "ab" stored with its NUL has size 3, so a typed "abc"
        // passes the length test and fails here at the third byte. "Maps" matches "ma", since case
        // is folded on both sides.
        if (a == 0 || std::tolower(a) != std::tolower(b))
            return 0;
    }
    return 1;
}

} // namespace vask
