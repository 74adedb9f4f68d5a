// The pregame trading dialog: while a game waits to start, the local team's captain
// sets how many units of each tradable kind the team starts with, within each kind's
// range and the team's point budget, and sends the result as a unit trade command.
// The world clock opens it at a new map, ends it with the pregame and closes it when
// the map ends; the frame drawing keeps out of its area.
#pragma once

#include "cseries/cseries.h"
#include "cseries/rectangles.h"

namespace vask {

struct dialog;

// The dialog's items.
enum : int16 {
    _trading_accept = 1,
    _trading_cancel = 2,
    _trading_reset = 3,
    _trading_unit_header = 4,
    _trading_cost_header = 7,
    _trading_range_header = 8,
    _trading_count_header = 11,
    _trading_first_row = 12,   // row k: name 12 + 4k, cost 13 + 4k, range 14 + 4k, count 15 + 4k
    _trading_points_left = 44,
};

// At a new map, after the status bar: opens with the trading option, in the pregame,
// when the local player leads its team and the team has kinds to show.
void open_trading_dialog();
// When the pregame runs out: the counts as they stand are sent, then it closes.
void end_pregame_trading();
// At the map's end (also after Accept and Cancel): the status bar back as it was.
void close_trading_dialog();
// True while open, with its area in interface coordinates.
bool get_trading_dialog_rect(screen_rectangle *rectangle);
bool trading_dialog_is_open();
dialog *get_trading_dialog();
// The points the current counts leave of the budget.
int32 trading_points_left();
void trading_dialog_item_hit(dialog *d, int16 item);

} // namespace vask
