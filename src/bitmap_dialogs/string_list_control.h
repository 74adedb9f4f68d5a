// String lists ('slst'): a list control whose rows are texts with a caller's id,
// drawn in the dialog palette's colours, kept sorted without regard to case unless
// told otherwise, measured for rows of their own height, and found by id.
#pragma once

#include "bitmap_dialogs/list_control.h"

namespace vask {

constexpr int32 string_list_text_size = 256;

struct string_list_row {
    int32 id;   // the caller's id; for rows from a string list, the string's index
    char text[string_list_text_size];
};
static_assert(sizeof(string_list_row) == 260);

dialog_message_result string_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);

int16 add_string_list_row(dialog *d, int16 item, const char *text, int32 id, int32 selectable);
void fill_string_list_from_strings(dialog *d, int16 item, tag string_list, uint32 mask, int32 add_all);
int32 get_selected_string_list_id(dialog *d, int16 item);
int32 select_string_list_id(dialog *d, int16 item, int32 id);
void select_first_string_list_row(dialog *d, int16 item);
void delete_string_list_id(dialog *d, int16 item, int32 id);
int32 set_string_list_row_text(dialog *d, int16 item, int32 id, const char *text);
// out holds string_list_text_size bytes; *index moves one past the row found.
int32 next_selected_string_list_text(dialog *d, int16 item, char *out, int16 *index);
void set_string_list_sorted(dialog *d, int16 item, int32 on);
int32 compare_string_list_rows(const void *a, int16 size_a, const void *b, int16 size_b);
void draw_string_list_row(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                          const void *data, int16 size, int16 font, int16 row_flags);

} // namespace vask
