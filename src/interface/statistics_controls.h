// The post-game statistics controls: the graph ('cgrf') of one value per team over
// the game, the list ('cstt') of this game's results or the carried-over totals, and
// the header ('ched') above either. The post-game report switches their modes. What
// they plot and list is the scoring module's score history, rankings and carried
// results, read at every draw after a scoring pass.
#pragma once

#include "bitmap_dialogs/list_control.h"
#include "simulation/game_statistics.h"

#include <cstddef>

namespace vask {

constexpr tag graph_control_type = four_cc("cgrf");
constexpr tag statistics_list_control_type = four_cc("cstt");
constexpr tag statistics_header_control_type = four_cc("ched");

constexpr int16 number_of_graph_modes = 5;
constexpr int16 number_of_statistics_list_modes = 2;

// Mode 0 (points) only with scoring type 10; 1, 2 and 4 always; 3 never.
bool graph_mode_available(int16 mode);
// Mode 0 (this game's results) always; 1 (carried-over totals) in network games.
bool statistics_mode_available(int16 mode);

dialog_message_result graph_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
// Answers whether the mode was available (and so set).
bool set_graph_control_mode(dialog *d, int16 item, int16 mode);
int16 get_graph_control_mode(dialog *d, int16 item);

dialog_message_result statistics_header_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
void set_statistics_header(dialog *d, int16 item, int16 mode, bool graph);
void get_statistics_header(dialog *d, int16 item, int16 *mode, bool *graph);

dialog_message_result statistics_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
bool set_statistics_list_mode(dialog *d, int16 item, int16 mode);
int16 get_statistics_list_mode(dialog *d, int16 item);

// ---- What the controls compute, open to tests and benchmarks.

// Columns of this game's results, by bit: 1 the scoring kind's value, 2 name, 4 time
// A (the team's last flag change), 8 time B (its flag-holding time), 16 units left,
// 32 kills, 64 damage in hundredths, 128 units lost.
enum : uint16 {
    _results_column_scoring = 0x01,
    _results_column_name = 0x02,
    _results_column_time_a = 0x04,
    _results_column_time_b = 0x08,
    _results_column_units_left = 0x10,
    _results_column_kills = 0x20,
    _results_column_damage = 0x40,
    _results_column_units_lost = 0x80,
};
uint16 results_column_mask(int16 scoring_kind);

// One row of this game's results: a player's row (player ranking position), or a
// team's header row (player position NONE); grouping 1 when the team shows several.
struct results_row {
    int16 player_ranking;
    int16 team_ranking;
    int16 grouping;
    int16 unused;
};
static_assert(sizeof(results_row) == 8);

// The rows of this game's results in their order; the count (at most maximum).
int16 build_results_rows(results_row *rows, int16 maximum);
// The text of one cell of a row (column a single bit of the mask); "" when empty.
void results_cell_text(const results_row *row, uint16 column, char *text, size_t size);

// The column widths of both layouts, by column bit number (0..7), module-wide:
// recomputed at every refill of a list of that layout.
struct statistics_column_widths {
    int16 results[8];
    int16 totals[8];
    uint16 results_mask;
};
const statistics_column_widths *get_statistics_column_widths();
// Lays out the results' columns for a list this wide holding these rows.
void measure_results_columns(const results_row *rows, int16 count, int16 item_width);

// The carried-over totals: the carried records of the players shown, in their order
// (the rows are the records themselves); the count (at most maximum).
int16 build_totals_rows(carried_player_results *rows, int16 maximum);
// Column n of a carried record: 0 ranking points, 1 name, 2..4 first, second and
// third places, 5 units lost, 6 damage in whole units, 7 kills.
void totals_cell_text(const carried_player_results *row, int16 column, char *text, size_t size);
void measure_totals_columns(const carried_player_results *rows, int16 count);

// The graph's values: every team's running sum after each sample, in 64 bits so no
// count of a long game wraps. A team not in use has none.
struct graph_sums {
    int16 samples;
    int16 period;
    int16 ticks;
    bool team_used[16];
    int64 start[16];
    int64 sums[16][20];
    int64 top, bottom;   // the range, already widened by one at each end
};
// False when the mode draws no curves (no samples, no history, a mode outside 0..4).
bool compute_graph_sums(int16 mode, graph_sums *out);

} // namespace vask
