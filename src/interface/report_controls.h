// The chat log ('chat') of the network set-up and the online service's rooms, and the
// scoring report ('repo') of the level-end dialog. The set-up dialogs add chat lines;
// the report draws the summary the scoring module composes.
#pragma once

#include "bitmap_dialogs/list_control.h"
#include "cseries/hooks.h"

namespace vask {

constexpr tag chat_list_control_type = four_cc("chat");
constexpr tag report_control_type = four_cc("repo");

enum chat_line_kind : int16 {
    _chat_line = 0,
    _chat_line_marked = 1,   // a red band
    _chat_system_line = 2,   // a blue band, wrapped over several rows
};

struct chat_row {
    int16 kind;
    char sender[32];
    rgb_color color;
    char text[256];
};
static_assert(sizeof(chat_row) == 298);

constexpr int16 chat_row_limit = 64;
constexpr int16 chat_wrap_margin = 24;

dialog_message_result chat_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
void chat_list_add_line(dialog *d, int16 item, int16 kind, const char *sender, const rgb_color *color,
                        const char *text);
void chat_list_clear(dialog *d, int16 item);
void chat_list_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                        const void *data, int16 size, int16 font, int16 row_flags);

// ---- The report.

// The summary text: a mask of the groups present (bits 0 to 6), a row count per
// group, then the strings in drawing order (each NUL-terminated, back to back). The
// groups are drawn 0, 1, 2, 3, 6, 4, 5: group 6 is the note under group 3, lines of
// one cell across the box without a title, right under group 3's box.
constexpr int16 report_group_count = 7;
struct report_summary {
    uint32 group_mask;
    int16 row_counts[report_group_count];
    const char *strings;
    int32 strings_size;   // bytes of strings that may be read
};

// Where the report reads the summary the scoring module composed; until the scoring
// module registers it the report shows nothing.
struct report_hooks {
    hook<bool(report_summary *summary)> get_game_summary_text{"get_game_summary_text"};
};
report_hooks &get_report_hooks();

struct report_record {
    uint32 signature;   // "repo"
    rgb_color title_color;
    rgb_color first_row_color;
    rgb_color other_rows_color;
};

dialog_message_result report_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
void set_report_colors(dialog *d, int16 item, const rgb_color *title, const rgb_color *first_row,
                       const rgb_color *other_rows);
report_record *get_report_record(dialog *d, int16 item);
// The height a summary takes: for each group present, 14 per row + 25 (a note: 14
// per row, in the gap under the group before it), and 10 between.
int32 report_height(const report_summary *summary);
// The columns of a group (0 for a group of titles only), and the cell of row i and
// column c in a group box whose top-left corner is (left, top): from the box's left
// edge to the column's right edge, 14 pixels high. False for a column the group lacks.
int16 report_column_count(int16 group);
bool report_cell_rectangle(int16 group, int16 row, int16 column, int16 box_left, int16 box_top,
                           screen_rectangle *cell);

} // namespace vask
