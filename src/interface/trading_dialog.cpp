// The pregame trading dialog ('untr', 'unt8', 'unt1' by interface size, backgrounds
// 'inut', 'inuu', 'inuv', the points text from 'inut'): up to eight rows of the local
// team's trade table, one number control per tradable kind, held to what the budget
// leaves. The trade itself is a command every machine applies at the same tick.
#include "interface/trading_dialog.h"

#include "bitmap_dialogs/dialogs.h"
#include "bitmap_dialogs/number_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "graphics/bitmap_text.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "interface/game_list_controls.h"
#include "interface/interface.h"
#include "interface/status_bar.h"
#include "shell/game_preferences.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_initializers.h"
#include "simulation/players.h"
#include "simulation/unit_definitions.h"
#include "tag_files/string_definitions.h"

#include <cstdio>

namespace vask {

namespace {

constexpr tag trading_dialog_codes[number_of_screen_size_classes] = {four_cc("untr"), four_cc("unt8"), four_cc("unt1")};
constexpr tag trading_background_tags[number_of_screen_size_classes] = {four_cc("inut"), four_cc("inuu"),
                                                                       four_cc("inuv")};
constexpr tag trading_strings_tag = four_cc("inut");
constexpr int16 plural_name_index = 1;

// Text flags of the static texts: names and headers shadowed; numbers to the right.
constexpr uint32 name_text_flags = 32, number_text_flags = 36, range_text_flags = 4;

// The one dialog's whole state. A null d means closed, and the public functions test that first.
// The first shown entries of the table have rows on screen, while the entries after them still
// weigh in the budget. Opening fills it, and closing puts the defaults back.
struct trading_state {
    dialog *d = nullptr;
    trade_entry table[maximum_trade_kinds] = {};
    int16 entries = 0;
    int16 shown = 0;
    int32 budget = 0;
    bool status_bar_was_shown = false;
    int16 strings = NONE;
    int16 counts_seen[maximum_trade_rows] = {};   // the counts the points were last worked out for
} trading;

// A count's arrows change its value without hitting the item: the dialog's timer looks
// at every event whether a count moved.
constexpr int16 count_check_period = 1;

// A row takes four consecutive items: 0 the name, 1 the cost, 2 the range, 3 the count control.
// Row 2's count is therefore _trading_first_row + 11.
int16 row_item(int16 row, int16 column) { return int16(_trading_first_row + 4 * row + column); }
bool row_tradable(int16 row) { return row < trading.shown && (trading.table[row].flags & _trade_entry_tradable); }

// A row's count: its control for a tradable row, else what it starts with.
int16 row_count(int16 row)
{
    return row_tradable(row) ? int16(get_number_control_value(trading.d, row_item(row, 3))) : trading.table[row].initial;
}

void style(int16 item, uint32 flags)
{
    const rgb_color text = {65535, 60000, 45000, 0};
    set_static_text_style(trading.d, item, get_interface_font(_interface_font_general), _style_plain, &text, flags);
}

// Run after every change of a count. It notes the counts, works out the points left, then narrows
// each control so that its arrows can't go past what those points buy.
void update_points()
{
    // Noted first, so that the timer's next look finds nothing moved and doesn't work the points
    // out again.
    for (int16 k = 0; k < trading.shown; ++k)
        trading.counts_seen[k] = row_count(k);
    const int32 left = trading_points_left();
    for (int16 k = 0; k < trading.shown; ++k) {
        if (!row_tradable(k))
            continue;
        const trade_entry &e = trading.table[k];
        const int32 count = row_count(k);
        // The highest count this row could reach if all the points left went to it. With a count
        // of 2, a cost of 3 and 7 points left it is 2 + 7 / 3 = 4, and a maximum of 3 then holds
        // it to 3. Points below zero count as none, so the limit doesn't fall under the present
        // count, and a cost of zero or less skips the division.
        const int32 more = e.cost > 0 ? count + max_of(left, int32(0)) / e.cost : count;
        set_number_control_value(trading.d, row_item(k, 3), NONE, min_of(more, int32(e.maximum)), NONE);
    }
    // The text from the data takes the number as a ready-made text.
    char number[16], text[128];
    std::snprintf(number, sizeof number, "%d", left);
    const char *values[] = {number};
    // Without the string, the bare number is shown.
    const char *format = get_string_from_list(trading.strings, 0);
    format_with_values(text, sizeof text, format ? format : "%d", values, 1);
    set_static_text(trading.d, _trading_points_left, text);
    redraw_dialog(trading.d);
}

// Back to the starting counts. Each control gets its full range again along with its value, since
// update_points may have narrowed the upper limit below the initial count. The limits are then
// worked out anew.
void reset_counts()
{
    for (int16 k = 0; k < trading.shown; ++k)
        if (row_tradable(k)) {
            const trade_entry &e = trading.table[k];
            set_number_control_value(trading.d, row_item(k, 3), e.minimum, e.maximum, e.initial);
        }
    update_points();
}

// Sends one count for each shown row, in table order. A row that can't be traded sends its initial
// count, so the positions still match the table's.
void send_counts()
{
    int16 counts[maximum_trade_rows];
    for (int16 k = 0; k < trading.shown; ++k)
        counts[k] = row_count(k);
    const uint8 data[2] = {0, 0};
    send_trade_command(data, trading.shown, counts);
}

// Shows or hides all four items of a row together. It is called for every row the dialog has, so
// rows past the shown entries, and entries that can't be traded, end up hidden.
void fill_row(int16 k)
{
    const trade_entry *e = k < trading.shown ? &trading.table[k] : nullptr;
    const bool shown = e && (e->flags & _trade_entry_tradable);
    for (int16 column = 0; column < 4; ++column)
        show_dialog_item(trading.d, row_item(k, column), shown);
    if (!shown)
        return;
    const unit_definition *unit = get_unit_definition(e->unit);
    const monster_definition *definition = unit ? get_monster_definition(unit->monster_definition) : nullptr;
    // The name is reached through the unit's monster definition. If any step finds nothing, the
    // row stays with an empty name.
    const char *name = definition ? get_string_from_list(definition->type_names, plural_name_index) : nullptr;
    set_static_text(trading.d, row_item(k, 0), name ? name : "");
    char text[32];
    std::snprintf(text, sizeof text, "%d", e->cost);
    set_static_text(trading.d, row_item(k, 1), text);
    std::snprintf(text, sizeof text, "%d/%d", e->minimum, e->maximum);
    set_static_text(trading.d, row_item(k, 2), text);
    style(row_item(k, 0), name_text_flags);
    style(row_item(k, 1), range_text_flags);
    style(row_item(k, 2), range_text_flags);
}

} // namespace

void open_trading_dialog()
{
    const game_data_record &g = *get_game_data();
    // Opens only once, in a game with trading, before play starts, and for the team's captain
    // alone.
    if (trading.d || !(g.options & _game_option_trading) || g.phase != _phase_pregame || !local_player_is_team_captain())
        return;
    trading.entries = build_trade_table(int16(local_team_index), trading.table, &trading.shown);
    if (trading.shown <= 0)
        return;
    // The budget is the price of the starting counts over all entries, not only the shown ones.
    // Kinds with 4 at cost 3 and 2 at cost 5 give 22, so at the start no points are left and
    // something must be given up before anything can be added.
    trading.budget = 0;
    for (int16 i = 0; i < trading.entries; ++i)
        trading.budget += int32(trading.table[i].initial) * trading.table[i].cost;

    const int16 size = interface_size_class();
    trading.strings = load_string_list(trading_strings_tag);
    const int16 background = load_collection(trading_background_tags[size]);
    // The dialog takes the status bar's place while it is open (hidden first: the bar
    // keeps its state while trading holds its place).
    trading.status_bar_was_shown = get_game_preferences_flags() & _game_pref_status_bar_shown;
    set_status_bar_visible(false);
    trading.d = new_dialog(trading_dialog_codes[size], trading_dialog_item_hit, nullptr, count_check_period, 0);
    if (!trading.d) {
        // trading.d is still null here, so the status bar accepts being shown again.
        set_status_bar_visible(trading.status_bar_was_shown);
        return;
    }
    set_dialog_background(trading.d, background, 0);
    screen_rectangle r;
    get_dialog_rect(trading.d, &r);
    // Moves the dialog to the origin with its size kept: 100 to 500 across becomes 0 to 400.
    offset_rectangle(&r, int16(-r.left), int16(-r.top));
    set_dialog_rect(trading.d, &r);

    for (int16 item : {_trading_unit_header, _trading_cost_header, _trading_range_header, _trading_count_header})
        style(item, name_text_flags);
    style(_trading_points_left, number_text_flags);
    for (int16 k = 0; k < maximum_trade_rows; ++k)
        fill_row(k);
    set_dialog_cancel_item(trading.d, _trading_cancel);
    set_dialog_default_item(trading.d, _trading_accept);

    // The status bar's height follows the dialog's while it is open; closing gives back the
    // default with -1.
    set_status_bar_height(rectangle_height(&r));
    // Comes last, because it gives the count controls their ranges and values and writes the first
    // points text.
    reset_counts();
}

void trading_dialog_item_hit(dialog *d, int16 item)
{
    // Hits for another dialog, or arriving while none is held here, are dropped.
    if (!trading.d || d != trading.d)
        return;
    switch (item) {
    case _trading_accept:
        // Must come before the closing, which clears the table and the dialog the counts are read
        // from.
        send_counts();
        close_trading_dialog();
        break;
    case _trading_cancel: close_trading_dialog(); break;
    case _trading_reset: reset_counts(); break;
    case NONE:
        for (int16 k = 0; k < trading.shown; ++k)
            if (row_count(k) != trading.counts_seen[k]) {
                // One update covers all the rows, so the first moved count ends the search.
                update_points();
                break;
            }
        break;
    default:
        if (item >= _trading_first_row && item < _trading_points_left)
            update_points();
        break;
    }
}

// Ends trading as if accept had been hit: the counts as they stand are sent, not dropped.
void end_pregame_trading()
{
    if (trading.d)
        trading_dialog_item_hit(trading.d, _trading_accept);
}

void close_trading_dialog()
{
    if (!trading.d)
        return;
    // The dialog and the flag are copied out because the state is cleared before they are used.
    // With trading.d already null, a hit during disposal is ignored, and the status bar can be
    // shown again, which it refuses while trading is open.
    dialog *d = trading.d;
    const bool shown = trading.status_bar_was_shown;
    trading = trading_state{};
    dispose_dialog(d);
    set_status_bar_height(-1);
    set_status_bar_visible(shown);
}

bool get_trading_dialog_rect(screen_rectangle *rectangle)
{
    if (!trading.d)
        return false;
    // The rectangle may be null when the caller only asks whether the dialog is open.
    if (rectangle)
        get_dialog_rect(trading.d, rectangle);
    return true;
}

bool trading_dialog_is_open() { return trading.d != nullptr; }
dialog *get_trading_dialog() { return trading.d; }

// Budget less the price of the present counts. Entries without a row are charged at their initial
// count, which cancels their share of the budget. With a budget of 22, lowering a kind of cost 3
// from 4 to 2 leaves 6.
int32 trading_points_left()
{
    if (!trading.d)
        return 0;
    int32 spent = 0;
    for (int16 i = 0; i < trading.entries; ++i)
        spent += int32(i < trading.shown ? row_count(i) : trading.table[i].initial) * trading.table[i].cost;
    return trading.budget - spent;
}

} // namespace vask
