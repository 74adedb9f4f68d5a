// The edit-text engine and the 'edit' and 'pass' controls: typing, caret and
// selection keys, the control-letter commands, the X selection (copy, and paste fed
// back through the input queue as typed keys), caret blinking and drawing.
// Dialogs create these through the control-type registry; chat lines use the engine.
#include "bitmap_dialogs/edit_text.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "input/input_controller_linux.h"
#include "shell/oker_x11.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

namespace vask {

namespace {

// Pixels between a framed field's left edge and its text (the frame and one clear);
// a typed character that would not fit beside it is refused.
constexpr int16 edit_text_margin = 2;
// Pasted characters carry this code. It matches none of the tab, caret or editing keys below, so
// edit_text_handle_key passes such an action on to the step that inserts its character.
constexpr int16 key_code_pasted_letter = 45;
constexpr int16 key_code_backspace = 29;
constexpr int16 key_code_tab = 30;
constexpr int16 key_code_left = 74;
constexpr int16 key_code_right = 75;
constexpr int16 key_code_home = 77;
constexpr int16 key_code_delete = 79;
constexpr int16 key_code_end = 80;
constexpr int16 third_mouse_button = 5;
// Counted in machine ticks from key_time: the caret shows for the first 500 ticks of each 1000, so
// setting key_time to the present makes it visible at once.
constexpr uint32 caret_period = 1000;
constexpr uint32 caret_visible_time = 500;
constexpr uint32 initial_text_flags = 34;

// The count stops at 255, so the result fits int16 and leaves room for a terminator at the last
// index.
int16 text_length(const edit_text *e) { return int16(strnlen(e->text, edit_text_buffer_size - 1)); }

// The bytes past the end of the text hold nothing: a password field's text, once
// deleted, leaves no copy of itself behind its terminator.
void remove_bytes(edit_text *e, int16 from, int16 to)
{
    // Offsets are pinned to the text and the caret ends at from. Taking 1 to 3 out of "abcde"
    // moves "de" and its NUL to offset 1, leaves 3 characters, and wipes offsets 4 and 5, where
    // the old tail stood. Equal offsets move and wipe nothing.
    const int16 length = text_length(e);
    from = pin<int16>(from, 0, length);
    to = pin<int16>(to, from, length);
    std::memmove(e->text + from, e->text + to, size_t(length - to + 1));
    const int16 left = int16(length - (to - from));
    wipe_memory(e->text + left + 1, uint32(length - left));
    e->selection_start = e->selection_end = from;
}

// The X selection's text, fed back as typed keys; the queue drops what passes its
// 30 pending actions, so a long paste loses its tail.
void paste_clipboard(bool shift)
{
    const char *text = oker_clipboardget();
    // A null or empty selection queues nothing.
    for (const char *p = text; p && *p; ++p) {
        input_action action;
        // With the whole action cleared, the control bit stays off, so a pasted 'a' is typed
        // rather than taken for the select-to-start command.
        std::memset(&action, 0, sizeof action);
        if (shift)
            set_input_action_bit(&action, _function_shift_modifier);
        action.key_code = key_code_pasted_letter;
        // The field is a single line, so a line feed becomes a space. Going through uint8 keeps
        // bytes from 0x80 up positive instead of sign-extending them.
        action.character = int16(uint8(*p) == '\n' ? ' ' : uint8(*p));
        action.pointer_x = action.pointer_y = 0;
        enqueue_input_action(&action);
    }
}

// The caret keys; NONE when the key is not one of them.
int32 handle_caret_key(edit_text *e, int16 key_code, bool shift)
{
    // Without shift both ends move together; with shift, Left and Home move only the start and
    // Right and End only the end. From a selection of 2 to 5 in single-byte text, Left gives a
    // caret at 1, and shift with Left gives 1 to 5.
    const int16 length = text_length(e);
    int16 start = e->selection_start, end = e->selection_end;
    switch (key_code) {
    case key_code_left:
        if (start > 0)
            get_previous_character(e->text, &start);
        if (!shift)
            end = start;
        break;
    case key_code_right:
        if (end < length)
            get_next_character(e->text, &end);
        // Stepping over a two-byte character whose second byte is absent could pass the
        // terminator, so the end is held to the length.
        end = min_of(end, length);
        if (!shift)
            start = end;
        break;
    case key_code_home:
        start = 0;
        if (!shift)
            end = 0;
        break;
    case key_code_end:
        end = length;
        if (!shift)
            start = end;
        break;
    default:
        return NONE;
    }
    // The test comes after the switch so that a barred caret key is still claimed: 0 stops the
    // caller, while NONE would let it go on to the editing keys and typing.
    if (e->edit_flags & _edit_no_caret_keys)
        return 0;
    // The rest of the engine relies on start never being greater than end.
    e->selection_start = min_of(start, end);
    e->selection_end = max_of(start, end);
    return 1;
}

// Returns NONE for a key that is not an editing key, 0 for a backspace at the very start, and 1
// otherwise. Delete at the end of the text also gives 1, though nothing is removed. With a
// selection, both keys remove just that.
int32 handle_editing_key(edit_text *e, int16 key_code)
{
    const int16 length = text_length(e);
    switch (key_code) {
    case key_code_backspace:
        if (e->selection_start != e->selection_end) {
            delete_edit_text_selection(e);
        } else {
            if (e->selection_start == 0)
                return 0;
            // A two-byte character goes whole.
            int16 previous = e->selection_start;
            get_previous_character(e->text, &previous);
            remove_bytes(e, previous, e->selection_start);
        }
        return 1;
    case key_code_delete:
        if (e->selection_start != e->selection_end) {
            delete_edit_text_selection(e);
        } else if (e->selection_start < length) {
            int16 next = e->selection_start;
            get_next_character(e->text, &next);
            // As with the Right key, a step past the terminator is held to the length.
            remove_bytes(e, e->selection_start, min_of(next, length));
        }
        return 1;
    default:
        return NONE;
    }
}

// Control with A, B, E and F stands in for Home, Left, End and Right, and D for Delete, so these
// share the key handlers' rules, including the bar on caret keys. NONE for other letters lets the
// caller go on to treat them as typed characters.
int32 handle_control_letter(edit_text *e, char letter, bool shift)
{
    switch (letter) {
    case 'A': return handle_caret_key(e, key_code_home, shift);
    case 'B': return handle_caret_key(e, key_code_left, shift);
    case 'E': return handle_caret_key(e, key_code_end, shift);
    case 'F': return handle_caret_key(e, key_code_right, shift);
    case 'D': return handle_editing_key(e, key_code_delete);
    case 'U':
        // Clearing the field is done as a selection of everything followed by a deletion, which
        // also wipes the removed bytes.
        e->selection_start = 0;
        e->selection_end = text_length(e);
        delete_edit_text_selection(e);
        return 1;
    case 'C': {
        // A hidden text is a secret: it never leaves the field.
        if (e->selection_start == e->selection_end || (e->edit_flags & _edit_hidden_text))
            return 0;
        char selected[edit_text_buffer_size];
        // Both offsets lie within a text of at most 255 bytes, so the copy and its NUL fit the
        // buffer.
        const int16 count = int16(e->selection_end - e->selection_start);
        std::memcpy(selected, e->text + e->selection_start, size_t(count));
        selected[count] = 0;
        oker_clipboardput(selected);
        return 1;
    }
    case 'V':
        // The text has not changed yet when this returns; it grows as the queued actions come back
        // through edit_text_handle_key.
        paste_clipboard(shift);
        return 1;
    default:
        return NONE;
    }
}

int16 font_inset(int32 font)
{
    const font_definition *definition = get_font_definition(int16(font));
    return definition ? definition->inset : int16(0);
}

} // namespace

// The caller owns the result and must give it to dispose_edit_text; null means the allocation
// failed. The rectangle is copied, so it need not outlive the call. Clearing the block makes the
// text empty and selected_by_focus false.
edit_text *new_edit_text(const screen_rectangle *rectangle, uint32 edit_flags, int32)
{
    edit_text *e = static_cast<edit_text *>(allocate_memory(sizeof(edit_text)));
    if (!e)
        return nullptr;
    std::memset(e, 0, sizeof *e);
    e->signature = edit_text_signature;
    get_dialog_palette_color(&e->text_color, 1);
    e->font = get_dialog_font();
    e->text_flags = initial_text_flags;
    e->edit_flags = edit_flags;
    e->length_limit = default_edit_text_limit;
    e->selection_start = e->selection_end = 0;
    e->rect = *rectangle;
    e->click_state = 0;
    return e;
}

void dispose_edit_text(edit_text *e)
{
    if (!e)
        return;
    // The wipe has to come before the block is released, or a typed password would stay in freed
    // memory.
    wipe_memory(e->text, sizeof e->text);
    e->signature = disposed_edit_text_signature;
    free_memory(e);
}

// Null gives an empty text, and anything past 255 bytes is cut. The length limit, digits-only flag
// and width test apply to typing and are not consulted here. The caret goes to the start.
void set_edit_text_string(edit_text *e, const char *text)
{
    const size_t length = text ? strnlen(text, edit_text_buffer_size - 1) : 0;
    // The whole buffer goes first, so that no byte of a longer earlier text is left.
    wipe_memory(e->text, sizeof e->text);
    if (length)
        std::memcpy(e->text, text, length);
    e->text[length] = 0;
    e->selection_start = e->selection_end = 0;
}

// The size counts the terminator: "hello" copied with size 4 gives "hel" and a NUL. A size of zero
// or less writes nothing, not even the NUL.
void copy_edit_text_string(const edit_text *e, char *out, int32 size)
{
    if (size <= 0)
        return;
    const size_t length = min_of<size_t>(strnlen(e->text, edit_text_buffer_size - 1), size_t(size - 1));
    std::memcpy(out, e->text, length);
    out[length] = 0;
}

// Out-of-range values are brought into the text, which lets callers pass 32767 for the end. With 5
// characters, 0 and 32767 select them all, while 32767 twice puts the caret at 5. A negative end
// puts it at 0. The return value is the end actually set.
int32 set_edit_text_selection(edit_text *e, int32 start, int32 end)
{
    const int32 length = text_length(e);
    if (start < 0)
        start = 0;
    if (end > length)
        end = length;
    if (start > end)
        start = end;
    if (end < 0)
        start = end = 0;
    e->selection_start = int16(start);
    e->selection_end = int16(end);
    return end;
}

void get_edit_text_selection(const edit_text *e, int32 *start, int32 *end)
{
    *start = e->selection_start;
    *end = e->selection_end;
}

// An empty selection removes nothing, so callers need not test for one first.
void delete_edit_text_selection(edit_text *e) { remove_bytes(e, e->selection_start, e->selection_end); }

void set_edit_text_limit(edit_text *e, int32 limit)
{
    // A higher limit would let typing run past the text buffer.
    e->length_limit = min_of(limit, maximum_edit_text_limit);
}

// Blinking is timed from this value, so an owner that drives an engine without the control
// procedure keeps it up to date itself.
void set_edit_text_key_time(edit_text *e, uint32 time) { e->key_time = time; }

uint32 get_edit_text_key_time(const edit_text *e) { return e->key_time; }

void set_edit_text_flags(edit_text *e, uint32 mask, int32 on)
{
    e->edit_flags = on ? (e->edit_flags | mask) : (e->edit_flags & ~mask);
}

int32 test_edit_text_flags(const edit_text *e, uint32 mask) { return (e->edit_flags & mask) ? 1 : 0; }

void set_edit_text_click_state(edit_text *e, int16 state) { e->click_state = state; }

int16 get_edit_text_click_state(const edit_text *e) { return e->click_state; }

// The tests run from the most specific to the plainest: middle-button paste, caret keys, editing
// keys, control letters, then a character to insert. Each helper answers NONE for "not mine"; any
// other result, 0 included, ends the handling.
int32 edit_text_handle_key(edit_text *e, const input_action *action)
{
    const bool shift = test_input_action_bit(action, _function_shift_modifier);
    if (test_input_action_bit(action, _function_third_button) && is_mouse_button_down(third_mouse_button)) {
        // The call blocks here, pumping input events, until the button is up, so one press pastes
        // once.
        while (is_mouse_button_down(third_mouse_button)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pump_input_events();
        }
        paste_clipboard(shift);
        // Zero, because the text itself changes only when the queued characters arrive.
        return 0;
    }
    if (action->key_code == NONE)
        return 0;
    // Tab is left unused here, so it is never inserted as a character.
    if (action->key_code == key_code_tab)
        return 0;
    int32 result = handle_caret_key(e, action->key_code, shift);
    if (result != NONE)
        return result;
    result = handle_editing_key(e, action->key_code);
    if (result != NONE)
        return result;

    if (action->character == NONE)
        return 0;
    // std::isalpha is defined only for unsigned char values and EOF, so the character is narrowed
    // to a byte before the test.
    const uint8 byte = uint8(action->character);
    if (test_input_action_bit(action, _function_control_modifier) && std::isalpha(byte)) {
        result = handle_control_letter(e, char(std::toupper(byte)), shift);
        if (result != NONE)
            return result;
    }
    // This filter stands after the control letters, so copying, pasting and moving still work in a
    // digits-only field; pasted characters meet it one by one.
    if ((e->edit_flags & _edit_digits_only) && byte != '-' && !(byte >= '0' && byte <= '9'))
        return 0;
    // A NUL would end the text where it was typed.
    if (byte == 0)
        return 0;

    int16 length = text_length(e);
    // With the default limit of 256, a character is accepted at length 253 (254 < 255) and refused
    // at 254, so typing stops at 254 characters. The length still includes any selected text.
    if (length + 1 >= e->length_limit - 1)
        return 0;
    delete_edit_text_selection(e);
    // The deletion may have shortened the text, so the length is taken again before it is used for
    // copying and moving.
    length = text_length(e);
    if (!(e->edit_flags & _edit_no_width_limit)) {
        char appended[edit_text_buffer_size + 1];
        std::memcpy(appended, e->text, size_t(length));
        // The new byte is put at the end rather than at the caret, since only the total width
        // matters. In a field 100 pixels wide, a result of 97 fits and one of 98 is refused.
        appended[length] = char(byte);
        appended[length + 1] = 0;
        const bool too_wide = get_text_width(int16(e->font), _style_plain, appended) >=
                              rectangle_width(&e->rect) - edit_text_margin;
        // The scratch copy may hold a password, so it is wiped before either way out.
        wipe_memory(appended, uint32(length + 1));
        if (too_wide)
            return 0;
    }
    // At length 254 the insertion moves the NUL to index 255, the last byte; one character more
    // would push it out of the buffer.
    if (length >= edit_text_buffer_size - 1)
        return 0;
    const int16 caret = e->selection_start;
    // The count includes the NUL, so the text stays terminated. With "ac" and the caret at 1, "c"
    // and the NUL move up one place and the new byte takes offset 1.
    std::memmove(e->text + caret + 1, e->text + caret, size_t(length - caret + 1));
    e->text[caret] = char(byte);
    e->selection_start = e->selection_end = int16(caret + 1);
    return 1;
}

// The text is drawn in up to three runs: before the selection, the selection, and after it. The
// running x where the first run ends also places the caret or the highlight.
void draw_edit_text(edit_text *e, bitmap_data *port, int32 focused)
{
    // A hidden text is never copied: what is drawn is as many bullets.
    const bool hidden = (e->edit_flags & _edit_hidden_text) != 0;
    char shown[edit_text_buffer_size];
    // Bullets are counted in bytes, so the selection offsets index the shown string exactly as
    // they do the real one.
    const int16 length = text_length(e);
    if (hidden)
        std::memset(shown, hidden_text_bullet, size_t(length));
    else
        std::memcpy(shown, e->text, size_t(length));
    shown[length] = 0;

    if (!(e->edit_flags & _edit_no_frame))
        draw_control_well(port, &e->rect);
    // The text starts clear of the well's frame: a letter without a left bearing
    // ("I") would otherwise sit on the frame's line.
    screen_rectangle area = e->rect;
    if (!(e->edit_flags & _edit_no_frame))
        area.left = int16(area.left + edit_text_margin);

    const int16 font = int16(e->font);
    // Pinning the offsets in order keeps each run's byte count from going negative.
    const int16 start = pin<int16>(e->selection_start, 0, length);
    const int16 end = pin<int16>(e->selection_end, start, length);
    char part[edit_text_buffer_size];
    // Each part continues where the one before it ended; x counts from the first.
    int16 x = 0;
    auto draw_part = [&](int16 from, int16 to, const rgb_color *color, uint32 flags) {
        const size_t count = size_t(to - from);
        std::memcpy(part, shown + from, count);
        part[count] = 0;
        // The pen goes in holding the run's starting offset, and what draw_text leaves in it is
        // added to x as the advance. The runs must therefore be drawn in text order.
        point2d pen = {x, 0};
        draw_text(port, &pen, &area, nullptr, font, _style_plain, color, part, uint16(flags), 0);
        x = int16(x + pen.x);
    };

    draw_part(0, start, &e->text_color, e->text_flags);
    // The caret and highlight are placed by hand, so the font's inset is added here to line them
    // up with the letters.
    const int16 text_left = int16(area.left + font_inset(e->font));
    const bool shows_selection = focused && !(e->edit_flags & _edit_no_caret);
    // The caret needs focus, an empty selection and the visible flag, which the control's idle
    // handling turns on and off.
    if (shows_selection && start == end && (e->edit_flags & _edit_caret_visible)) {
        const int16 line = get_font_line_height(font);
        // Centred on the field: with a height of 20 and a line of 12, the caret begins 4 pixels
        // down and covers 12 rows.
        const int16 top = int16(e->rect.top + (rectangle_height(&e->rect) - line) / 2);
        const point2d a = {int16(text_left + x + 1), top};
        const point2d b = {int16(text_left + x + 1), int16(top + line - 1)};
        draw_line(port, &e->text_color, 0, nullptr, &e->rect, a, b);
    }
    if (start != end) {
        if (shows_selection) {
            std::memcpy(part, shown + start, size_t(end - start));
            part[end - start] = 0;
            // The highlight begins a pixel before the selected text's first letter,
            // so that no part of that letter is drawn dark outside it.
            screen_rectangle box = area;
            box.left = int16(text_left + x - 1);
            // A selection reaching the end of the text keeps the area's right edge, so the
            // highlight runs to the end of the field. Otherwise the extra 1 makes up for the box
            // starting a pixel early.
            if (end < length)
                box.right = int16(box.left + get_text_width(font, _style_plain, part) + 1);
            screen_rectangle clipped;
            // The box can begin left of the area, as at x 0 with no inset, or run past its right
            // edge, so it is clipped before filling.
            if (intersect_rectangles(&box, &area, &clipped)) {
                const rgb_color white = {65535, 65535, 65535, 0};
                draw_rectangle(port, &white, &clipped, nullptr, 16384, get_transparency_table(0));
            }
            const rgb_color black = {0, 0, 0, 0};
            // The highlight must already be down, since these letters go over it; the shadow flag
            // is dropped for them.
            draw_part(start, end, &black, e->text_flags & ~uint32(_text_shadow));
        } else {
            // Without a highlight the selected characters are drawn as the rest.
            draw_part(start, end, &e->text_color, e->text_flags);
        }
    }
    draw_part(end, length, &e->text_color, e->text_flags);
}

// Creation hands back the edit_text as the message result. Later messages find it through
// get_edit_control and do nothing much when it is null, as after a failed allocation; disposal
// receives it as private_data.
dialog_message_result edit_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        const dialog_item_create_parameters *create = static_cast<dialog_item_create_parameters *>(parameters);
        edit_text *e = new_edit_text(&create->definition->rect, uint32(create->definition->options) | _edit_focus_frame, 0);
        if (!e)
            return 0;
        set_edit_text_string(e, static_cast<const char *>(create->text));
        // Starting the blink period now makes the caret visible first.
        e->key_time = machine_tick_count();
        return reinterpret_cast<dialog_message_result>(e);
    }
    case _item_dispose:
        dispose_edit_text(static_cast<edit_text *>(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data));
        return 0;
    case _item_click: {
        edit_text *e = get_edit_control(d, item_id);
        if (!e)
            return 0;
        const input_action *action = static_cast<dialog_item_action_parameters *>(parameters)->action;
        if (test_input_action_bit(action, _function_primary_button)) {
            // A press acts only while click_state is 0. Once it is 1 or 2, further primary-button
            // messages change nothing until a click message with neither the primary nor the third
            // button resets it below.
            if (e->click_state == 0) {
                const int32 length = text_length(e);
                const bool all_selected = length > 0 && e->selection_start == 0 && e->selection_end == length;
                if (get_dialog_focus_item(d) != item_id) {
                    set_dialog_focus_item(d, item_id);
                    e->click_state = 1;
                } else if (e->selected_by_focus && all_selected) {
                    // The dialog opened on the field with its text selected: this
                    // first click is the one that would have given the focus.
                    e->click_state = 1;
                } else {
                    // The pointer's position is not consulted: both values are held to the length,
                    // so the caret goes to the end of the text.
                    set_edit_text_selection(e, 32767, 32767);
                    e->click_state = 2;
                    e->key_time = machine_tick_count();
                }
                // Cleared only after the branch above has read it, so just the first click is
                // spared.
                e->selected_by_focus = false;
                redraw_dialog_item(d, item_id);
            }
            return 0;
        }
        if (test_input_action_bit(action, _function_third_button))
            return edit_text_handle_key(e, action);
        e->click_state = 0;
        return 0;
    }
    case _item_key: {
        edit_text *e = get_edit_control(d, item_id);
        if (!e)
            return 0;
        const int32 result = edit_text_handle_key(e, static_cast<dialog_item_action_parameters *>(parameters)->action);
        // Set even when the key was refused, so the caret stays lit while keys keep coming.
        e->key_time = machine_tick_count();
        e->selected_by_focus = false;
        return dialog_message_result(result);
    }
    case _item_focus: {
        edit_text *e = get_edit_control(d, item_id);
        // A hidden or disabled item answers 0 and its selection is left alone; other focus changes
        // answer 1.
        if (static_cast<dialog_item_focus_parameters *>(parameters)->gaining) {
            dialog_item *item = get_dialog_item(d, item_id);
            if (!item || (item->flags & (_item_hidden | _item_disabled)))
                return 0;
            if (e) {
                // With everything selected, the next typed character replaces the old text.
                set_edit_text_selection(e, 0, 32767);
                e->selected_by_focus = true;
            }
        } else if (e) {
            // Leaving the field drops the selection and puts the caret at the end.
            set_edit_text_selection(e, 32767, 32767);
            e->selected_by_focus = false;
        }
        return 1;
    }
    case _item_draw: {
        const dialog_item_draw_parameters *draw = static_cast<dialog_item_draw_parameters *>(parameters);
        draw_edit_control(draw->port, d, item_id, draw->focused);
        return 0;
    }
    case _item_wants_idle:
        return 1;
    case _item_idle: {
        edit_text *e = get_edit_control(d, item_id);
        // No caret is drawn over a selection or in an unfocused field, so there is nothing to
        // blink.
        if (!e || get_dialog_focus_item(d) != item_id || e->selection_start != e->selection_end)
            return 0;
        // 1300 ticks after the last key the remainder is 300 and the caret shows; at 1700 it is
        // 700 and the caret is off.
        const bool visible = ((machine_tick_count() - e->key_time) % caret_period) < caret_visible_time;
        if (visible == ((e->edit_flags & _edit_caret_visible) != 0))
            return 0;
        set_edit_text_flags(e, _edit_caret_visible, visible);
        // Returned only when the flag flips, so idle calls between flips report no change.
        return 1;
    }
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

// Differs from the edit control only at creation, where the hidden-text flag is added; masked
// drawing and the refusal to copy follow from that flag.
dialog_message_result password_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    if (message == _item_create) {
        const dialog_item_create_parameters *create = static_cast<dialog_item_create_parameters *>(parameters);
        // The flag is set on a copy, leaving the dialog's own definition unchanged. The copies may
        // live on the stack because creation copies the rectangle and text and keeps no pointer to
        // either.
        dialog_item_definition hidden = *create->definition;
        hidden.options = uint16(hidden.options | _edit_hidden_text);
        dialog_item_create_parameters own = {&hidden, create->text};
        return edit_control_proc(message, d, item_id, &own);
    }
    return edit_control_proc(message, d, item_id, parameters);
}

// The cast is unchecked, so the id must belong to an edit or pass control.
edit_text *get_edit_control(dialog *d, int16 id) { return static_cast<edit_text *>(get_dialog_item_data(d, id)); }

void set_edit_control_text(dialog *d, int16 id, const char *text)
{
    if (edit_text *e = get_edit_control(d, id)) {
        set_edit_text_string(e, text);
        redraw_dialog_item(d, id);
    }
}

// When the item has no edit text, out is left untouched, so callers should give it a value
// beforehand.
void get_edit_control_text(dialog *d, int16 id, char *out, int32 size)
{
    if (edit_text *e = get_edit_control(d, id))
        copy_edit_text_string(e, out, size);
}

void set_edit_control_selection(dialog *d, int16 id, int32 start, int32 end)
{
    if (edit_text *e = get_edit_control(d, id)) {
        set_edit_text_selection(e, start, end);
        redraw_dialog_item(d, id);
    }
}

// Changes the draw_text flags, not the edit flags, and does not redraw the item, unlike the
// setters around it.
void set_edit_control_style(dialog *d, int16 id, uint32 mask, int32 on)
{
    if (edit_text *e = get_edit_control(d, id))
        e->text_flags = on ? (e->text_flags | mask) : (e->text_flags & ~mask);
}

void set_edit_control_flags(dialog *d, int16 id, uint32 mask, int32 on)
{
    if (edit_text *e = get_edit_control(d, id)) {
        set_edit_text_flags(e, mask, on);
        redraw_dialog_item(d, id);
    }
}

void draw_edit_control(bitmap_data *port, dialog *d, int16 id, uint16 focused)
{
    edit_text *e = get_edit_control(d, id);
    dialog_item *item = get_dialog_item(d, id);
    if (!e || !item)
        return;
    // Only bit 0 of focused counts. The focus frame follows the item's rectangle, while the text
    // and its well use the rectangle stored at creation.
    if ((focused & 1) && (e->edit_flags & _edit_focus_frame))
        draw_control_focus_frame(port, &item->rect);
    draw_edit_text(e, port, focused & 1);
}

} // namespace vask
