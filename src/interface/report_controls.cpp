// The chat log and the scoring report. Chat lines come from other machines and from
// the online service; every line is wrapped to the item's width here.
#include "interface/report_controls.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"

#include <cstring>

namespace vask {

namespace {

// Two dialog controls share this code: a chat list whose long lines are wrapped into fixed-size
// rows, and a report that draws grouped tables from a summary supplied through a hook. A chat line
// is cut to the item's width, stored as chat_row records in the list model, and painted later by
// the row callback set at initialization. The report keeps only its colours between calls and asks
// for the summary again at each draw. Its strings are read strictly in sequence, so the drawing
// order of groups, titles and cells must match the order in which they were packed.
constexpr uint32 report_signature = four_cc("repo");
// Used for both wrapping and painting; a change in only one of them would let wrapped text run
// past its row.
constexpr int16 pennant_width = 90;
constexpr int16 report_box_width = 330;
constexpr int16 report_title_height = 25;
constexpr int16 report_row_height = 14;
constexpr int16 report_group_gap = 10;
constexpr int16 report_title_font_slot = 3;

struct report_group_columns {
    int16 count;
    // Distances from the box's left edge, not widths; unused entries stay 0 and lie beyond count.
    int16 right_edges[4];
};
// Group 6 is a note under the enemy's losses (those that were not the army's doing):
// lines across the whole box, without a title of their own, right under his table.
// It is no row of the table, which counts kinds of units only.
constexpr report_group_columns report_columns[report_group_count] = {
    {0, {}}, {4, {150, 200, 250, 330}}, {3, {230, 280, 330}}, {2, {150, 200}}, {0, {}}, {0, {}}, {1, {330}},
};
constexpr int16 report_note_group = 6;
// The groups in the order they are drawn, which is the order of the summary's strings.
constexpr int16 report_group_order[report_group_count] = {0, 1, 2, 3, report_note_group, 4, 5};

// Drawing, cell placement and report_height all take the title's share from here, so they agree
// that a note's first row starts at the top of its box.
int16 title_height(int16 group) { return group == report_note_group ? int16(0) : report_title_height; }

// Copies at most size - 1 bytes and always terminates, cutting longer input; a null input gives an
// empty string. The size must be at least 1.
void copy_text(char *out, size_t size, const char *in)
{
    out[0] = 0;
    if (!in)
        return;
    const size_t n = strnlen(in, size - 1);
    std::memcpy(out, in, n);
    out[n] = 0;
}

void add_chat_row(dialog *d, int16 item, int16 kind, const char *sender, const rgb_color *color, const char *text)
{
    // Zeroing the row gives a line without a colour the value 0 in its components and leaves no
    // stray bytes in the record.
    chat_row row{};
    row.kind = kind;
    copy_text(row.sender, sizeof row.sender, sender);
    if (color)
        row.color = *color;
    copy_text(row.text, sizeof row.text, text);
    add_list_row(d, item, &row, int16(sizeof row), get_list_row_height(d, item), 1);
}

// Reads the summary's strings one after another; an exhausted summary gives "".
struct summary_reader {
    const report_summary *summary;
    int32 offset;
    // Returns a pointer into the summary's own buffer. With the 6 bytes "AB", NUL, "CD", NUL, the
    // offset goes 0, 3, 6, and further calls give "".
    const char *next()
    {
        if (!summary->strings || offset >= summary->strings_size)
            return "";
        const char *s = summary->strings + offset;
        const size_t n = strnlen(s, size_t(summary->strings_size - offset));
        // A string without its terminator at the end of the buffer is not read.
        if (offset + int32(n) >= summary->strings_size) {
            // Moving to the end makes later calls return "" as well, instead of trying the broken
            // tail again.
            offset = summary->strings_size;
            return "";
        }
        offset += int32(n) + 1;
        return s;
    }
};

// Clamps the count to 0..500, so a box is at most 14 * 500 + 25 = 7025 high. Drawing and
// report_height both use it, which keeps their heights equal.
int16 group_rows(const report_summary *summary, int16 group)
{
    const int16 n = summary->row_counts[group];
    return n < 0 ? int16(0) : n > 500 ? int16(500) : n;
}

void draw_report(bitmap_data *port, dialog *d, int16 item, const report_record *report)
{
    report_summary summary{};
    if (!get_report_hooks().get_game_summary_text(&summary))
        return;
    screen_rectangle item_rect;
    get_dialog_item_rect(d, item, &item_rect);
    const int16 title_font = get_interface_font(report_title_font_slot);
    const int16 cell_font = get_interface_font(_interface_font_general);
    summary_reader reader{&summary, 0};
    int32 y = 0;
    for (const int16 k : report_group_order) {
        // An absent group takes neither height nor strings, so the summary must pack strings for
        // the present groups only.
        if (!(summary.group_mask & (1u << k)))
            continue;
        const int16 n = group_rows(&summary, k);
        const int32 box_height = report_row_height * n + title_height(k);
        // A note stands right under the group before it, in the gap that follows it.
        if (k == report_note_group && y >= report_group_gap)
            y -= report_group_gap;
        // Held in 32 bits so that the range check below sees the real position before it is
        // narrowed to int16.
        const int32 top = item_rect.top + y;
        y += box_height + report_group_gap;
        if (top > 32767 - box_height)
            break;
        const screen_rectangle box{int16(top), item_rect.left, int16(top + box_height),
                                   int16(item_rect.left + report_box_width)};
        // Only a titled group consumes a title string here; for a note the next string is already
        // its first cell.
        if (title_height(k) > 0)
            draw_text(port, nullptr, &box, nullptr, title_font, _style_plain, &report->title_color, reader.next(),
                      _text_shadow, 0);
        for (int16 i = 0; i < n; ++i) {
            // Strings are consumed row by row, left to right. A group with no columns takes none
            // here, though its row count still adds to the height.
            for (int16 c = 0; c < report_column_count(k); ++c) {
                screen_rectangle cell;
                if (!report_cell_rectangle(k, i, c, box.left, box.top, &cell))
                    break;
                // Row 0 of a table holds the column headings; a note has none, so its rows all
                // take the other rows' colour.
                const bool heading = i == 0 && k != report_note_group;
                const rgb_color *color = heading ? &report->first_row_color : &report->other_rows_color;
                draw_text(port, nullptr, &cell, nullptr, cell_font, _style_plain, color, reader.next(),
                          uint16(c == 0 ? _text_shadow : _text_shadow | _text_right), 0);
            }
        }
    }
}

} // namespace

// ---- Chat.

dialog_message_result chat_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        const dialog_message_result answer = list_control_proc(message, d, item_id, parameters);
        // The chat's own list options: rows bottom-aligned, each new row scrolled to.
        if (list_control *control = reinterpret_cast<list_control *>(answer); control && control->model) {
            // Clears all flags but these two, and the next call sets them, so whatever
            // list_control_proc chose at creation is replaced.
            set_list_model_flags(control->model, uint16(~uint16(_list_bottom_aligned | _list_scrolls_to_new_row)), 0);
            set_list_model_flags(control->model, _list_bottom_aligned | _list_scrolls_to_new_row, 1);
        }
        return answer;
    }
    case _item_initialize:
        set_list_draw_proc(d, item_id, chat_list_row_draw);
        // Two more than the list's current height; chat_list_row_draw gives one of them up at the
        // top of the row.
        set_list_row_height(d, item_id, int16(get_list_row_height(d, item_id) + 2));
        set_list_flags(d, item_id, _list_focusable | _list_framed, 0);
        set_list_flags(d, item_id, _list_draws_track, 1);
        set_list_margins(d, item_id, 1, 4);
        set_list_row_limit(d, item_id, chat_row_limit);
        return 0;
    default:
        return list_control_proc(message, d, item_id, parameters);
    }
}

// Splits one message into as many rows as it needs. A null text is dropped for a system line but
// becomes an empty row for a player, so the sender still shows.
void chat_list_add_line(dialog *d, int16 item, int16 kind, const char *sender, const rgb_color *color,
                        const char *text)
{
    if (kind < _chat_line || kind > _chat_system_line || !get_list_control_model(d, item) ||
        (!text && kind == _chat_system_line))
        return;
    if (!text)
        text = "";
    screen_rectangle r;
    get_dialog_item_rect(d, item, &r);
    // A player's line is wrapped like the service's own, beside its pennant: its first
    // row names the sender, the rows after it carry the pennant's colour alone.
    const bool player_line = kind != _chat_system_line;
    // For an item 400 wide, a system line wraps at 376 and a player's line at 400 - 24 - 96 = 280.
    const int16 width = int16(rectangle_width(&r) - chat_wrap_margin - (player_line ? pennant_width + 6 : 0));
    const int16 font = int16(get_list_font(d, item));
    // A row holds at most 255 characters.
    const size_t length = std::strlen(text);
    // Positions are int16, so longer text is cut at 32000 before any of them is computed.
    const int16 total = int16(length > 32000 ? 32000 : length);
    int16 start = 0;
    bool first = true;
    // The second condition gives an empty player line its single row; an empty system line adds
    // nothing.
    while (start < total || (first && player_line)) {
        int16 end = total;
        const bool rest_fits = find_text_line_break(font, _style_plain, text, width, start, &end);
        if (rest_fits)
            end = total;
        // Every row places at least one character and at most a row's worth: a word
        // wider than the item is broken inside, so the wrap always moves on.
        if (end <= start && start < total)
            end = int16(start + 1);
        if (end - start > 255)
            end = int16(start + 255);
        char piece[256];
        std::memcpy(piece, text + start, size_t(end - start));
        piece[end - start] = 0;
        add_chat_row(d, item, kind, player_line && first ? sender : nullptr, player_line ? color : nullptr, piece);
        first = false;
        start = end;
        // Skips a whole run of line ends after a row, so blank lines between two rows do not
        // produce empty ones.
        while (start < total && (text[start] == '\r' || text[start] == '\n'))
            ++start;
    }
}

void chat_list_clear(dialog *d, int16 item) { delete_all_list_rows(d, item); }

void chat_list_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                        const void *data, int16 size, int16 font, int16)
{
    // A record of another size is not a chat_row and is left undrawn, before anything is copied
    // from it.
    if (size != int16(sizeof(chat_row)))
        return;
    chat_row row;
    std::memcpy(&row, data, sizeof row);
    // Terminates both strings in the local copy, so drawing cannot read past the arrays whatever
    // the record holds.
    row.sender[sizeof row.sender - 1] = 0;
    row.text[sizeof row.text - 1] = 0;
    screen_rectangle r = *row_rect;
    r.left = int16(r.left + 3);
    r.right = int16(r.right - 3);
    r.top = int16(r.top + 1);
    if (row.kind == _chat_line_marked || row.kind == _chat_system_line) {
        const rgb_color band = row.kind == _chat_line_marked ? rgb_color{65535, 0, 0, 0} : rgb_color{0, 0, 65535, 0};
        draw_rectangle(port, &band, &r, clip, 32768, get_transparency_table(0));
    }
    const rgb_color white{65535, 65535, 65535, 0};
    screen_rectangle text_rect = r;
    if (row.kind != _chat_system_line) {
        const int16 middle = int16((r.top + r.bottom) / 2), height = int16(r.bottom - r.top);
        // The point grows with the row: at height 12 it lies 90 + 6 - 1 = 95 right of r.left, just
        // before the text at 96.
        const int16 tip = int16(r.left + pennant_width + height / 2 - 1);
        const point2d pennant[6] = {{r.left, r.bottom},
                                    {r.left, r.top},
                                    {int16(r.left + pennant_width), r.top},
                                    {tip, int16(middle - 1)},
                                    {tip, int16(middle + 1)},
                                    {int16(r.left + pennant_width), r.bottom}};
        const rgb_color color{row.color.red, row.color.green, row.color.blue, 0};
        draw_polygon(port, &color, clip, 0, nullptr, pennant, 6);
        screen_rectangle name = r;
        // The name is centred in the straight part of the pennant only, not in its point.
        name.right = int16(r.left + pennant_width);
        draw_text(port, nullptr, &name, clip, font, _style_plain, &white, row.sender, _text_center_down | _text_shadow,
                  0);
        text_rect.left = int16(r.left + pennant_width + 6);
    }
    draw_text(port, nullptr, &text_rect, clip, font, _style_plain, &white, row.text, _text_center_down | _text_shadow,
              0);
}

// ---- The report.

report_hooks &get_report_hooks()
{
    // Created on first use and shared by all callers, so a hook registered through this reference
    // is the one draw_report calls.
    static report_hooks hooks;
    return hooks;
}

report_record *get_report_record(dialog *d, int16 item)
{
    dialog_item *i = get_dialog_item(d, item);
    // The procedure is compared before the cast, because another kind of item keeps different
    // private data. The item still owns the record.
    return i && i->procedure == report_control_proc ? static_cast<report_record *>(i->private_data) : nullptr;
}

dialog_message_result report_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        report_record *report = static_cast<report_record *>(allocate_memory(sizeof(report_record)));
        // A failed allocation answers 0; drawing and set_report_colors do nothing without a
        // record.
        if (report) {
            const rgb_color white{65535, 65535, 65535, 0};
            *report = report_record{report_signature, white, white, white};
        }
        return dialog_message_result(report);
    }
    case _item_dispose:
        // Releases the record made by allocate_memory at creation, so pointers from
        // get_report_record end here.
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    case _item_draw:
        if (report_record *report = get_report_record(d, item_id))
            draw_report(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id, report);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

// A null colour keeps the current one, so a caller can change just one of the three.
void set_report_colors(dialog *d, int16 item, const rgb_color *title, const rgb_color *first_row,
                       const rgb_color *other_rows)
{
    report_record *report = get_report_record(d, item);
    if (!report)
        return;
    if (title)
        report->title_color = *title;
    if (first_row)
        report->first_row_color = *first_row;
    if (other_rows)
        report->other_rows_color = *other_rows;
    redraw_dialog_item(d, item);
}

int16 report_column_count(int16 group)
{
    // The range check guards the table lookup, and the 0 for an unknown group makes
    // report_cell_rectangle refuse it too.
    return group < 0 || group >= report_group_count ? int16(0) : report_columns[group].count;
}

// Cells of a row all start at the box's left edge and overlap; right-aligned text forms the later
// columns. Group 1, row 2, column 1 in a box at left 40, top 100 gives top 100 + 25 + 28 = 153,
// bottom 167, right 240.
bool report_cell_rectangle(int16 group, int16 row, int16 column, int16 box_left, int16 box_top,
                           screen_rectangle *cell)
{
    if (column < 0 || column >= report_column_count(group))
        return false;
    const int32 top = int32(box_top) + title_height(group) + int32(report_row_height) * row;
    // Keeps the cell's bottom within int16.
    if (top > 32767 - report_row_height)
        return false;
    *cell = screen_rectangle{int16(top), box_left, int16(top + report_row_height),
                             int16(box_left + report_columns[group].right_edges[column])};
    return true;
}

// Repeats draw_report's steps without drawing, so a change to spacing must be made in both. The
// gap after the last group is included: group 0 without rows and group 1 with three give 35 + 77 =
// 112.
int32 report_height(const report_summary *summary)
{
    int32 y = 0;
    for (const int16 k : report_group_order)
        if (summary->group_mask & (1u << k)) {
            if (k == report_note_group && y >= report_group_gap)
                y -= report_group_gap;
            y += report_row_height * group_rows(summary, k) + title_height(k) + report_group_gap;
        }
    return y;
}

} // namespace vask
