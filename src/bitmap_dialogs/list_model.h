// The list model behind every scrolling list: rows owning copies of callers' data, a
// row limit that drops the oldest rows, sorted insertion, single selection, pixel
// scrolling with a scroll bar, and row drawing through a caller's procedure. The
// 'list' control owns one model per item; it knows nothing of dialogs.
#pragma once

#include "bitmap_dialogs/dialogs.h"

namespace vask {

using list_draw_procedure = void (*)(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                                     const void *data, int16 size, int16 font, int16 row_flags);
// Negative, zero or positive for (a, b).
using list_compare_procedure = int32 (*)(const void *a, int16 size_a, const void *b, int16 size_b);
// Nonzero when the row matches the key.
using list_match_procedure = int32 (*)(const void *row_data, const void *key, int16 row_size, int16 key_length);

enum list_flags : uint16 {
    _list_scroll_bar_enabled = 0x1,   // kept by the model: the rows are taller than the view
    _list_focusable = 0x2,
    _list_bottom_aligned = 0x4,
    _list_keeps_selection = 0x8,      // a click that selects nothing keeps the selection
    _list_scrolls_to_new_row = 0x10,
    _list_framed = 0x20,
    _list_draws_track = 0x40,
    _list_click_deselects = 0x80,
    _list_focus_frame = 0x100,
    _list_extended_click = 0x200,     // kept by the model: option or control held on the last selecting click
    _list_all_selectable = 0x400,
    _list_row_heights = 0x800,        // rows have their own heights
    _list_ignores_row_clicks = 0x1000,
    _list_quiet_data_changes = 0x2000,
};

enum list_row_flags : uint16 {
    _row_selected = 0x1,
    _row_selectable = 0x2,
    _row_own_height = 0x4,   // handed to the draw procedure under list flag 2048
};

// What a press is doing.
enum list_tracked_part : int16 {
    _list_part_up_arrow = 0,
    _list_part_down_arrow = 1,
    _list_part_thumb = 2,
    _list_part_page_up = 3,
    _list_part_page_down = 4,
    _list_part_deselecting = 5,
    _list_part_selecting = 6,
};

enum list_click_modifiers : uint16 {
    _list_modifier_command = 0x1,
    _list_modifier_option = 0x2,
    _list_modifier_control = 0x4,
    _list_modifier_shift = 0x8,
};

constexpr uint32 list_model_signature = four_cc("list");
constexpr int16 list_row_growth = 10;
constexpr int16 default_list_row_limit = 100;
constexpr int16 list_scroll_bar_width = 16;
constexpr int16 list_arrow_height = 14;
constexpr int16 list_thumb_height = 14;
// The dialog art: the scroll bar's track (a nine-piece frame) and its arrows and thumb.
constexpr int16 list_track_sequence = 4;
constexpr int16 list_scroll_parts_sequence = 0;

struct list_row {
    void *data;     // the row's own copy
    int16 height;
    int16 top;      // the heights of the rows before it
    int16 size;
    uint16 flags;
};

struct list_model {
    uint32 signature;
    screen_rectangle rect;   // dialog coordinates
    uint16 flags;
    int32 font;
    int16 row_count;
    int16 rows_allocated;
    int16 row_limit;
    int16 first_visible_row;
    int16 first_row_offset;
    int16 last_clicked_row;   // the same row through inserts, deletions and sorts
    list_row *rows;
    list_draw_procedure draw_proc;
    list_compare_procedure compare_proc;
    int16 tracked_part;
    int16 double_click_item;
    int16 horizontal_margin;
    int16 vertical_margin;
    int16 scroll_step;
    int16 page_divisor;
};

list_model *new_list(const screen_rectangle *rectangle, uint16 flags);
void dispose_list(list_model *model);
// The row's index (see the algorithm), NONE when it cannot be stored.
int16 insert_list_row(const void *data, int16 size, list_model *model, int16 height, int32 selectable);
void place_list_row(list_model *model, const list_row *row);
void delete_list_row_at(int16 row, list_model *model);
void delete_list_rows(int16 n, int16 row, list_model *model);
int32 list_select_row(int32 select, int16 row, list_model *model);
// 1 for a double-click.
int32 list_click(list_model *model, const point2d *point, uint16 modifiers, int32 double_click);
void draw_list(bitmap_data *port, list_model *model, int32 enabled);
void draw_list_scroll_bar(bitmap_data *port, const screen_rectangle *list_rect, list_model *model, int32 enabled);
int32 list_scroll_bar_rects(const list_model *model, const screen_rectangle *bar, screen_rectangle *up,
                            screen_rectangle *down, screen_rectangle *thumb);
int32 list_scroll_bar_click(const point2d *point, list_model *model);
void scroll_list_by(list_model *model, int16 part);
void drag_list_thumb(list_model *model, const screen_rectangle *bar, const point2d *point);
void scroll_list_to_row(int16 row, list_model *model);
int32 list_scroll_position(const list_model *model);
void set_list_scroll_position(list_model *model, int32 position);
void list_content_heights(const list_model *model, int16 *view, int16 *total);
void layout_list_rows(list_model *model);
void update_list_scroll_need(list_model *model);
void sort_list_model(list_model *model);
int32 compare_list_rows_for_sort(const void *a, const void *b);
int32 find_list_row(const void *key, int16 key_length, list_match_procedure match, int16 *row, const list_model *model);
int32 list_model_next_selected(int32 search, int16 *row, const list_model *model);
int32 list_model_next_row(int16 *row, const list_model *model);
// The row's data copied out (at most out_size bytes); its size, 0 for no such row.
int16 list_model_get_row_data(const list_model *model, int16 row, void *out, int16 out_size);
void list_model_set_row_data(list_model *model, int16 row, const void *data);
int32 list_model_row_selectable(const list_model *model, int16 row);
void list_model_set_selectable(list_model *model, int16 row, int32 on);
int16 list_model_row_height(const list_model *model);
void set_list_model_row_height(list_model *model, int16 height);
int16 list_model_width(const list_model *model);
void list_model_rect(screen_rectangle *out, const list_model *model);
int16 list_model_row_count(const list_model *model);
int32 list_model_font(const list_model *model);
int32 list_model_focusable(const list_model *model);
uint16 list_model_flags(const list_model *model, uint16 mask);
void set_list_model_flags(list_model *model, uint16 mask, int32 on);
void set_list_model_draw_proc(list_model *model, list_draw_procedure procedure);
void set_list_model_compare_proc(list_model *model, list_compare_procedure procedure);
void set_list_model_row_limit(list_model *model, int16 limit);
void set_list_model_margins(list_model *model, int16 horizontal, int16 vertical);
void set_list_model_scroll_step(list_model *model, int16 step);
int16 list_model_double_click_item(const list_model *model);
void set_list_model_double_click_item(list_model *model, int16 item);
void list_model_clear_anchor(list_model *model);
int16 list_scroll_part_state(const list_model *model, int16 part, int32 enabled);

} // namespace vask
