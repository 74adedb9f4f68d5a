// Popup menus ('popu'): a one-line choice box that opens into a column of items while
// the button is held on it, scrolls at its ends and closes on release. Items are
// blocks of data owned by the control, drawn by a replaceable procedure.
#pragma once

#include "bitmap_dialogs/dialogs.h"

namespace vask {

using popup_draw_procedure = void (*)(bitmap_data *port, const screen_rectangle *row, const void *data, int16 size,
                                      int16 font, uint16 flags);

enum popup_item_flags : uint16 {
    _popup_item_disabled = 0x1,
    _popup_item_highlighted = 0x2,   // only as handed to the draw procedure
};

constexpr uint32 popup_control_signature = four_cc("popu");
constexpr int32 popup_item_growth = 5;

struct popup_item {
    void *data;
    uint16 flags;
    int16 size;
};

struct popup_control {
    uint32 signature;
    popup_draw_procedure draw_proc;
    int32 item_count;
    int32 saved_selection;   // restored when the popup closes outside
    int32 selection;         // NONE when none
    int32 items_allocated;
    int32 first_shown;
    int32 last_shown;
    int32 item_height;
    int32 font;
    screen_rectangle closed_rect;
    int32 is_open;
    popup_item *items;
};

dialog_message_result popup_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);

popup_control *get_popup_control(dialog *d, int16 id);
// The new item's index; NONE when it could not be stored.
int32 add_popup_item(dialog *d, int16 id, const void *data, int16 size);
int32 add_popup_string(dialog *d, int16 id, const char *text);
popup_item *get_popup_item(dialog *d, int16 id, int32 n);
// Copies at most *size bytes; *size becomes the item's size (0 for no item).
void get_popup_item_data(dialog *d, int16 id, int32 n, void *out, int16 *size);
void enable_popup_item(dialog *d, int16 id, int32 n, int32 enable);
int32 count_popup_items(dialog *d, int16 id);
int32 get_popup_selection(dialog *d, int16 id);
void set_popup_selection(dialog *d, int16 id, int32 n);
void set_popup_draw_proc(dialog *d, int16 id, popup_draw_procedure procedure);
void delete_all_popup_items(dialog *d, int16 id);
void fill_popup_from_string_list(dialog *d, int16 id, tag string_list);
void fill_popup_from_string_list_masked(dialog *d, int16 id, tag string_list, uint32 mask);
void open_popup_control(dialog *d, int16 id, int32 open, int32 keep);
void draw_popup_control(bitmap_data *port, dialog *d, int16 id);
void draw_popup_item_text(bitmap_data *port, const screen_rectangle *row, const void *data, int16 size, int16 font,
                          uint16 flags);
void draw_popup_arrow(bitmap_data *port, const screen_rectangle *row, int32 down);

} // namespace vask
