// One line of editable text: the edit-text engine (text, selection, caret, keys,
// clipboard, drawing) and the 'edit' and 'pass' control types built on it. Dialogs
// reach the controls by item id; the game's chat line drives engines directly.
#pragma once

#include "bitmap_dialogs/dialogs.h"

namespace vask {

enum edit_text_flags : uint32 {
    _edit_no_caret_keys = 0x1,
    _edit_no_caret = 0x2,
    _edit_caret_visible = 0x4,
    _edit_hidden_text = 0x8,        // every character drawn as the bullet 0xA5
    _edit_no_frame = 0x10,
    _edit_focus_frame = 0x20,
    _edit_digits_only = 0x40,       // '-' and '0' to '9'
    _edit_no_width_limit = 0x80,
};

constexpr uint32 edit_text_signature = four_cc("edit");
constexpr uint32 disposed_edit_text_signature = four_cc("bad ");
constexpr int32 edit_text_buffer_size = 256;
constexpr int32 default_edit_text_limit = 256;
// The highest limit the buffer holds: a text of limit - 2 characters and its NUL.
constexpr int32 maximum_edit_text_limit = edit_text_buffer_size + 1;
constexpr uint8 hidden_text_bullet = 0xA5;

struct edit_text {
    uint32 signature;
    char text[edit_text_buffer_size];
    rgb_color text_color;
    int32 font;
    uint32 text_flags;      // draw_text flags
    uint32 edit_flags;
    int32 length_limit;     // a character is refused when length + 1 >= limit - 1
    int16 selection_start;  // the caret when the selection is empty
    int16 selection_end;
    screen_rectangle rect;
    uint32 key_time;        // machine ticks of the last key or click
    int16 click_state;      // 0 none, 1 the press gave the focus, 2 the press put the caret at the end
    // The whole text was selected by the focus coming to the field (a dialog opening on
    // it) and neither a click nor a key has touched it since: the first click keeps it
    // selected, as a click that gives the focus does, so that the name typed next
    // replaces a name proposed rather than joining it.
    bool selected_by_focus;
};

edit_text *new_edit_text(const screen_rectangle *rectangle, uint32 edit_flags, int32 ignored);
void dispose_edit_text(edit_text *e);
void set_edit_text_string(edit_text *e, const char *text);
void copy_edit_text_string(const edit_text *e, char *out, int32 size);
int32 set_edit_text_selection(edit_text *e, int32 start, int32 end);
void get_edit_text_selection(const edit_text *e, int32 *start, int32 *end);
void delete_edit_text_selection(edit_text *e);
// Limits above the buffer are held to it.
void set_edit_text_limit(edit_text *e, int32 limit);
void set_edit_text_key_time(edit_text *e, uint32 time);
uint32 get_edit_text_key_time(const edit_text *e);
void set_edit_text_flags(edit_text *e, uint32 mask, int32 on);
int32 test_edit_text_flags(const edit_text *e, uint32 mask);
void set_edit_text_click_state(edit_text *e, int16 state);
int16 get_edit_text_click_state(const edit_text *e);
// Nonzero when the text or the selection changed or the key was used.
int32 edit_text_handle_key(edit_text *e, const input_action *action);
void draw_edit_text(edit_text *e, bitmap_data *port, int32 focused);

dialog_message_result edit_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
dialog_message_result password_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);

edit_text *get_edit_control(dialog *d, int16 id);
void set_edit_control_text(dialog *d, int16 id, const char *text);
void get_edit_control_text(dialog *d, int16 id, char *out, int32 size);
void set_edit_control_selection(dialog *d, int16 id, int32 start, int32 end);
void set_edit_control_style(dialog *d, int16 id, uint32 mask, int32 on);
void set_edit_control_flags(dialog *d, int16 id, uint32 mask, int32 on);
void draw_edit_control(bitmap_data *port, dialog *d, int16 id, uint16 focused);

} // namespace vask
