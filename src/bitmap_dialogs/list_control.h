// The 'list' control: a list model in a dialog item, with clicks (modifiers and
// double-clicks), keys (arrows, Home, End, page keys, type-ahead), a focus frame, and
// the row operations dialogs call by item id. The string list and the game's own
// list types build on its procedure.
#pragma once

#include "bitmap_dialogs/list_model.h"

namespace vask {

struct list_control {
    list_model *model;
    void *extra;   // free for derived list types
};

constexpr int32 maximum_type_ahead_length = 31;
constexpr uint32 type_ahead_interval = 2000;   // machine ticks (milliseconds)

dialog_message_result list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
// The creation message of a list on which a click that selects nothing keeps the
// selection: the list's own answer, the flag set on its model.
dialog_message_result create_selection_keeping_list(uint32 message, dialog *d, int16 item_id, void *parameters);
// A list's rows drawn and ordered by the procedures, and the flags set.
void set_list_row_procedures(dialog *d, int16 id, list_draw_procedure draw, list_compare_procedure compare,
                             uint16 flags);

list_control *get_list_control(dialog *d, int16 id);
list_model *get_list_control_model(dialog *d, int16 id);
int16 add_list_row(dialog *d, int16 id, const void *data, int16 size, int16 height, int32 selectable);
int16 add_list_string_row(dialog *d, int16 id, const char *text, int32 selectable);
void delete_list_row(dialog *d, int16 id, int16 row);
void delete_all_list_rows(dialog *d, int16 id);
int16 count_list_rows(dialog *d, int16 id);
// Copies at most *size bytes of the row's data; *size becomes the row's size (0 for no row).
void get_list_row_data(dialog *d, int16 id, int16 row, void *out, int16 *size);
void set_list_row_data(dialog *d, int16 id, int16 row, const void *data);
int32 list_row_selectable(dialog *d, int16 id, int16 row);
void set_list_row_selectable(dialog *d, int16 id, int16 row, int32 on);
void select_list_row(dialog *d, int16 id, int16 row);
void deselect_list_rows(dialog *d, int16 id);
int16 get_selected_list_row(dialog *d, int16 id);
int32 next_selected_list_row(dialog *d, int16 id, int16 *row);
void set_list_draw_proc(dialog *d, int16 id, list_draw_procedure procedure);
void set_list_compare_proc(dialog *d, int16 id, list_compare_procedure procedure);
void sort_list(dialog *d, int16 id);
int16 get_list_row_height(dialog *d, int16 id);
void set_list_row_height(dialog *d, int16 id, int16 height);
void set_list_flags(dialog *d, int16 id, uint16 mask, int32 on);
uint16 test_list_flags(dialog *d, int16 id, uint16 mask);
void set_list_row_limit(dialog *d, int16 id, int16 limit);
void set_list_margins(dialog *d, int16 id, int16 horizontal, int16 vertical);
void set_list_scroll_step(dialog *d, int16 id, int16 step);
void set_list_double_click_item(dialog *d, int16 id, int16 item);
int32 get_list_font(dialog *d, int16 id);
int16 list_visible_width(dialog *d, int16 id);
int32 focus_list_control(dialog *d, int16 id);
void set_list_control_extra(dialog *d, int16 id, void *extra);
void *get_list_control_extra(dialog *d, int16 id);
void clear_list_anchor(dialog *d, int16 id);
void dispose_list_control_model(dialog *d, int16 id);
// 1 when the first selected row changed.
int32 list_control_click(dialog *d, int16 id, const point2d *point, uint16 modifiers, int32 pressed,
                         int32 double_click);
int32 list_control_handle_key(dialog *d, int16 id, const input_action *action);
// The type-ahead of a key with a character, shared by every list: 1 when a row
// matched (it is then selected and shown).
int32 list_control_type_ahead(dialog *d, int16 id, const input_action *action, list_match_procedure match);
void draw_list_control(bitmap_data *port, dialog *d, int16 id, uint16 focused);
// Type-ahead's match: the row's text begins with the typed text, whatever the case.
int32 compare_list_string_prefix(const void *row_data, const void *key, int16 row_size, int16 key_length);

} // namespace vask
