// The post-game statistics controls: their modes and which a game offers, the graph
// of one value per team over the game, this game's results and the carried-over
// totals with their column widths, and the header above either. The post-game
// report and the network game's post-game dialog place them.
#include "interface/statistics_controls.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/bitmap_text.h"
#include "graphics/drawing.h"
#include "graphics/shapes.h"
#include "interface/game_list_controls.h"
#include "interface/interface.h"
#include "shell/new_game_parameters.h"
#include "shell/world_clock.h"
#include "simulation/monster_definitions.h"
#include "simulation/players.h"
#include "simulation/unit_definitions.h"
#include "tag_files/string_definitions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vask {

namespace {

// Three dialog controls draw game statistics straight from the records kept in memory: a graph, a
// list of rows and a header line. A refill of the list builds its rows, measures their columns and
// leaves the widths in one shared module state, which the header and the row drawing then read, so
// a list must be filled before its header can line up with it. Rows hold positions in the rankings
// or a carried record, and text is produced cell by cell on each draw. The graph recomputes its
// running sums every time it is drawn and keeps only its mode.
constexpr int16 points_scoring_type = 10;
constexpr int16 every_player_scoring_type = 13;
constexpr int16 network_game_type = 1;
constexpr int16 maximum_results_rows = 32;
// Used twice for a measured column: once as padding inside its width and once as the space between
// two cells.
constexpr int16 column_gap = 5;
constexpr int16 row_height = 21;
constexpr int16 graph_title_height = 18;
constexpr uint16 numeric_text_flags = 35;
constexpr uint16 name_text_flags = 34;
constexpr uint16 row_translucency = 32768;
constexpr int16 ambient_monster_class = 5;
constexpr tag graph_titles = four_cc("ingn");
constexpr tag results_titles = four_cc("in02");
constexpr tag totals_titles = four_cc("in01");
// Strings of the results' list ("in02").
constexpr int16 time_format_string = 7;
constexpr int16 flag_held_string = 11;

struct graph_record {
    int16 mode;
};

// Private data of the header control. A nonzero graph makes mode an index of graph titles; zero
// makes it a list mode, 0 for results and 1 for totals.
struct header_record {
    int16 mode;
    int32 graph;
};

// Kept as the extra data of the underlying list control, whose own private data is a list_control,
// so it is reached through list_mode and not private_record.
struct list_mode_record {
    int16 mode;
};

// One score update count seen by every list; widths shared by every list of a layout.
struct statistics_module_state {
    // Compared for inequality only, so a count that wraps past 65535 is still noticed as a change.
    uint16 score_update_count;
    statistics_column_widths widths;
};
statistics_module_state module_state{};

// Returns an item's private data only if the item runs the expected procedure. That test is what
// makes the cast valid, because another kind of control keeps a different structure there. A wrong
// item number or a failed allocation gives null, which callers must handle.
template <typename record>
record *private_record(dialog *d, int16 item, dialog_item_procedure procedure)
{
    dialog_item *i = get_dialog_item(d, item);
    return i && i->procedure == procedure ? static_cast<record *>(i->private_data) : nullptr;
}

// Allocates a control's record and returns its address as the answer to the create message. The
// memory is value-initialized, so a new control starts in mode 0; a failed allocation answers 0.
template <typename record>
dialog_message_result new_record()
{
    record *r = static_cast<record *>(allocate_memory(sizeof(record)));
    if (r)
        *r = record{};
    return dialog_message_result(r);
}

// A missing list or string gives an empty string, never null, so the result can go directly to
// snprintf, text measuring or drawing.
const char *title(tag list_tag, int16 n)
{
    const int16 list = load_string_list(list_tag);
    const char *s = list != NONE ? get_string_from_list(list, n) : nullptr;
    return s ? s : "";
}

// Also hands the item's rectangle back through r, which the callers use for everything they draw
// on top.
void fill_black(bitmap_data *port, dialog *d, int16 item, uint16 translucency, screen_rectangle *r)
{
    get_dialog_item_rect(d, item, r);
    const rgb_color black{0, 0, 0, 0};
    draw_rectangle(port, &black, r, nullptr, translucency, get_transparency_table(0));
}

int16 scoring_kind()
{
    const game_data_record *game = get_game_data();
    return game ? int16(game->scoring_kind) : int16(0);
}

// The team a player's statistics count for: the one it started on (a player who
// left keeps its place in its team's results).
int16 statistics_team(int16 player)
{
    const player_data *p = player >= 0 && player < maximum_players ? get_player_data(player) : nullptr;
    return p ? p->initial_team : int16(NONE);
}

// Players who took no part or left are shown only where the kind counts everyone.
bool player_shown(int16 player)
{
    const player_data *p = player >= 0 && player < maximum_players ? get_player_data(player) : nullptr;
    return p && (scoring_kind() == every_player_scoring_type || !(p->flags & _player_absent));
}

rgb_color color_of(const player_color &c) { return rgb_color{c.red, c.green, c.blue, 0}; }

// White stands in when the team number is out of range or the team or its captain has no record.
rgb_color leader_color(int16 team)
{
    const team_data *t = team >= 0 && team < maximum_teams ? get_team_data(team) : nullptr;
    const player_data *leader = t ? get_player_data(t->captain) : nullptr;
    return leader ? color_of(leader->appearance.color) : rgb_color{65535, 65535, 65535, 0};
}

// Measures in the same font that draw_cells draws with; the two must stay the same or columns
// measured here would no longer fit their text.
int16 text_width(const char *text)
{
    return get_text_width(get_interface_font(_interface_font_general), _style_plain, text);
}

// Layout is summed in 32 bits and stored in 16, so an oversized width stops at 32767 and does not
// wrap to a negative one.
int16 saturated_width(int32 width) { return int16(std::clamp<int32>(width, 0, 32767)); }

// A game time in ticks as minutes and seconds through the data's format.
void format_time(int32 ticks, char *text, size_t size)
{
    char minutes[16], seconds[16];
    // There are 30 ticks to a second and 1800 to a minute, and part seconds are dropped: 5430
    // ticks give 3 minutes and 30 ticks left over, so the values are "3" and "01".
    std::snprintf(minutes, sizeof minutes, "%d", int(ticks / 1800));
    std::snprintf(seconds, sizeof seconds, "%02d", int((ticks % 1800) / 30));
    const char *values[] = {minutes, seconds};
    format_with_values(text, size, title(results_titles, time_format_string), values, 2);
}

// Damage in hundredths is shown only when both rankings summed positive.
bool damage_shown(const game_statistics *s)
{
    // The sums are 64 bits wide, so adding up the scores of many entries has room to spare.
    int64 teams = 0, players = 0;
    for (int16 i = 0; i < statistics_players; ++i) {
        teams += s->team_rankings[i].damage_score;
        players += s->player_rankings[i].damage_score;
    }
    return teams > 0 && players > 0;
}

// The scoring column is the one results column besides the name whose width is not measured from
// its text. Its content depends on the kind: kinds 3 and 4 need the widest cell because they print
// a row of eight flag marks.
int16 scoring_column_width(int16 kind)
{
    switch (kind) {
    case 0:
    case 9:
        return 50;
    case 1:
    case 2:
    case 5:
    case 6:
    case 11:
    case 13:
        return 13;
    case 3:
    case 4:
        return 90;
    default:
        // 7, 8, 10, 12; a kind outside 0..13 gets the same.
        return 25;
    }
}

// The title of a results column (bit number 0..7), "" for none.
const char *results_title(int16 bit, int16 kind)
{
    // The scoring column takes its title from the kind. Kind 0 scores by damage and shares string
    // 5 with column bit 6; kinds without a case have no title.
    if (bit == 0) {
        switch (kind) {
        case 0: return title(results_titles, 5);
        case 3: return title(results_titles, 10);
        case 4: return title(results_titles, 9);
        case 9: return title(results_titles, 8);
        default: return "";
        }
    }
    // The name is string 0 and bits 2 to 7 use strings 1 to 6. measure_results_columns relies on
    // the same bit - 1 rule when it measures titles.
    return bit == 1 ? title(results_titles, 0) : title(results_titles, int16(bit - 1));
}

// Totals column n: its title string of "in01".
constexpr int16 totals_title_strings[8] = {1, 0, 5, 6, 7, 2, 3, 4};

// Draws cells of the given widths from the rectangle's left edge, each clipped to its
// right edge; text (bit number or column) gives each cell's text and flags.
template <typename cell_text>
void draw_cells(bitmap_data *port, const screen_rectangle *r, const screen_rectangle *clip, const int16 *widths,
                uint16 mask, cell_text text)
{
    const rgb_color white{65535, 65535, 65535, 0};
    const int16 font = get_interface_font(_interface_font_general);
    // Kept in 32 bits because adding widths of up to 32767 could overflow a 16-bit position before
    // the test against the right edge stops the loop.
    int32 left = r->left;
    for (int16 bit = 0; bit < 8 && left < r->right; ++bit) {
        // A hidden column takes no room at all, not even a gap. With widths of 50 and 200 for bits
        // 0 and 1, and bits 2 and 3 masked out, the cells start at 0, 55 and, for bit 4, 260 from
        // the left edge.
        if (!(mask & (1u << bit)))
            continue;
        screen_rectangle cell = *r;
        cell.left = int16(left);
        cell.right = int16(std::min<int32>(left + widths[bit], r->right));
        char buffer[128] = "";
        uint16 flags = numeric_text_flags;
        int16 style = _style_plain;
        // The callback may also move the cell's edges or change flags and style. Such changes
        // affect this cell only, since the next position is worked out from the widths array.
        text(bit, buffer, sizeof buffer, &cell, &flags, &style);
        if (buffer[0] && cell.right > cell.left)
            draw_text(port, nullptr, &cell, clip, font, style, &white, buffer, flags, 0);
        // Runs for empty cells too, so a blank value keeps its column and the later ones stay
        // under their titles.
        left += widths[bit] + column_gap;
    }
}

void draw_header(bitmap_data *port, dialog *d, int16 item, const header_record *header)
{
    screen_rectangle r;
    fill_black(port, d, item, 10922, &r);
    const rgb_color white{65535, 65535, 65535, 0};
    const int16 font = get_interface_font(_interface_font_general);
    // A graph needs one title across the whole item. A mode outside the graph modes leaves just
    // the background.
    if (header->graph) {
        if (header->mode >= 0 && header->mode < number_of_graph_modes)
            draw_text(port, nullptr, &r, nullptr, font, 1, &white, title(graph_titles, header->mode), 35, 0);
        return;
    }
    const int16 kind = scoring_kind();
    if (header->mode == 1) {
        draw_cells(port, &r, nullptr, module_state.widths.totals, 0xFF,
                   [](int16 column, char *text, size_t size, screen_rectangle *, uint16 *flags, int16 *) {
                       std::snprintf(text, size, "%s", title(totals_titles, totals_title_strings[column]));
                       if (column == 1)
                           *flags = name_text_flags;
                   });
    } else if (header->mode == 0) {
        // Uses the widths and mask from the last results measurement, the same ones
        // results_row_draw uses, which keeps titles above their values.
        draw_cells(port, &r, nullptr, module_state.widths.results, module_state.widths.results_mask,
                   [kind](int16 bit, char *text, size_t size, screen_rectangle *, uint16 *flags, int16 *) {
                       std::snprintf(text, size, "%s", results_title(bit, kind));
                       if (bit == 1)
                           *flags = name_text_flags;
                   });
    }
}

void fill_row_background(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                         const rgb_color &color)
{
    screen_rectangle r = *row_rect;
    // Leaves two pixels free above and below, so a row 21 high shows a bar of 17 and neighbouring
    // rows are separated by a gap of 4. A row too low for this gets no bar.
    r.top = int16(r.top + 2);
    r.bottom = int16(r.bottom - 2);
    if (r.bottom > r.top)
        draw_rectangle(port, &color, &r, clip, row_translucency, get_transparency_table(0));
}

void results_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                      const void *data, int16 size, int16, int16)
{
    const game_statistics *s = get_game_statistics();
    // The size test guards the copy below against row data shorter than the structure, for example
    // a row of another kind.
    if (!s || size < int16(sizeof(results_row)))
        return;
    results_row row;
    // Copied out because the list passes untyped bytes, which need not be aligned for direct
    // access as a structure.
    std::memcpy(&row, data, sizeof row);
    if (row.team_ranking < 0 || row.team_ranking >= statistics_players || row.player_ranking >= statistics_players)
        return;
    const int16 team = int16(s->team_rankings[row.team_ranking].index);
    // Rows store positions in the rankings, so the player number has to be looked up through the
    // ranking entry. NONE marks a team row, which has no player.
    const player_data *player =
        row.player_ranking == NONE ? nullptr : get_player_data(int16(s->player_rankings[row.player_ranking].index));
    if (row.player_ranking != NONE && !player)
        return;
    // A team row takes the captain's colour, a player alone in a team its own first colour, and a
    // player listed under a team row its second colour, which sets members apart from the row that
    // heads them.
    const rgb_color background = !player              ? leader_color(team)
                                 : row.grouping == 0 ? color_of(player->appearance.color)
                                                     : color_of(player->appearance.second_color);
    fill_row_background(port, row_rect, clip, background);
    draw_cells(port, row_rect, clip, module_state.widths.results, module_state.widths.results_mask,
               [&row](int16 bit, char *text, size_t size, screen_rectangle *cell, uint16 *flags, int16 *style) {
                   // draw_cells counts bit numbers while results_cell_text expects the column as a
                   // flag, hence the shift.
                   results_cell_text(&row, uint16(1u << bit), text, size);
                   if (bit == 1) {
                       *flags = name_text_flags;
                       // Names of players listed under a team row are indented by 10 pixels, but
                       // never past the cell's right edge; the team row and ungrouped players
                       // start at the normal position.
                       if (row.player_ranking == NONE)
                           *style = 0;
                       else if (row.grouping == 1)
                           cell->left = int16(std::min<int32>(cell->left + 10, cell->right));
                   }
               });
}

void totals_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                     const void *data, int16 size, int16, int16)
{
    if (size < int16(sizeof(carried_player_results)))
        return;
    carried_player_results row;
    std::memcpy(&row, data, sizeof row);
    const player_data *player = row.player < maximum_players ? get_player_data(int16(row.player)) : nullptr;
    if (!player)
        return;
    fill_row_background(port, row_rect, clip, color_of(player->appearance.color));
    draw_cells(port, row_rect, clip, module_state.widths.totals, 0xFF,
               [&row](int16 column, char *text, size_t size, screen_rectangle *, uint16 *flags, int16 *) {
                   totals_cell_text(&row, column, text, size);
                   if (column == 1)
                       *flags = name_text_flags;
               });
}

// The procedure is checked before the extra data is cast, as only this control stores a
// list_mode_record there. Null also means that its allocation failed when the list was
// initialized.
list_mode_record *list_mode(dialog *d, int16 item)
{
    dialog_item *i = get_dialog_item(d, item);
    return i && i->procedure == statistics_list_control_proc
               ? static_cast<list_mode_record *>(get_list_control_extra(d, item))
               : nullptr;
}

// Rebuilds a list's rows and its layout's widths for its mode.
void refill_statistics_list(dialog *d, int16 item, int16 mode)
{
    // Old rows must go first because the two modes store different structures and each row
    // procedure reads just its own.
    delete_all_list_rows(d, item);
    if (mode == 1) {
        carried_player_results rows[statistics_players];
        const int16 count = build_totals_rows(rows, statistics_players);
        for (int16 i = 0; i < count; ++i)
            add_list_row(d, item, &rows[i], int16(sizeof rows[i]), row_height, 1);
        // Measured after the rows are built, since the columns must fit the actual values as well
        // as the titles. The widths are shared, so the header picks them up at its next draw.
        measure_totals_columns(rows, count);
    } else {
        results_row rows[maximum_results_rows];
        const int16 count = build_results_rows(rows, maximum_results_rows);
        for (int16 i = 0; i < count; ++i)
            add_list_row(d, item, &rows[i], int16(sizeof rows[i]), row_height, 1);
        screen_rectangle r;
        get_dialog_item_rect(d, item, &r);
        // Only the results layout needs the item's width: its name column takes whatever the other
        // columns leave.
        measure_results_columns(rows, count, int16(r.right - r.left));
    }
}

// A team's value for one sample in a graph mode, summed over its shown players in 64
// bits: the counts are whole 32-bit values, so a long game's damage never wraps.
int64 team_sample_value(const score_sample &sample, int16 team, int16 mode, const int16 *teams,
                        const bool *shown)
{
    int64 value = 0;
    for (int16 p = 0; p < statistics_players; ++p) {
        // Players who are hidden in the results add nothing to their team's line either.
        if (teams[p] != team || !shown[p])
            continue;
        switch (mode) {
        case 0:
            // Points are read as signed, so a player who loses points pulls the team's line down.
            value += int32(sample.rows[p][score_extra_points_column]);
            break;
        case 1:
        case 2:
            // A sample row belongs to one player and has two blocks of columns, one per opposing
            // player: mode 2 reads the first block and mode 1 the second. Columns of the player's
            // own team are left out, so what team members do to each other is not counted.
            for (int16 q = 0; q < statistics_players; ++q)
                if (teams[q] != team)
                    value += sample.rows[p][mode == 1 ? statistics_players + q : q];
            break;
        case 3:
            // Adds up the player's column over all score_sample_rows rows, own team included, and
            // subtracts it, so the line falls from the value of team_start_value.
            for (int16 r = 0; r < score_sample_rows; ++r)
                value -= sample.rows[r][statistics_players + p];
            break;
        case 4:
            // Reads the second block from the other side: what the local team's rows hold against
            // this player. The NONE test keeps unassigned slots from matching when there is no
            // local team.
            for (int16 r = 0; r < statistics_players; ++r)
                if (teams[r] != NONE && teams[r] == local_team_index)
                    value += sample.rows[r][statistics_players + p];
            break;
        default:
            break;
        }
    }
    return value;
}

// The initial unit count of a team's unit entries, leaving out ambient wildlife.
int64 team_start_value(const game_statistics &s, int16 team)
{
    int64 value = 0;
    // The same index selects a unit definition and its statistics entry, so the two tables must
    // stay in step.
    for (int16 e = 0; e < statistics_unit_entries; ++e) {
        const unit_definition *unit = get_unit_definition(e);
        // The owner is turned into its starting team, matching how samples are assigned to teams,
        // so the start value and the later losses belong to the same line.
        if (!unit || unit->owner == NONE || statistics_team(unit->owner) != team)
            continue;
        const monster_definition *monster = get_monster_definition(unit->monster_definition);
        if (monster && monster->monster_class == ambient_monster_class)
            continue;
        value += uint16(s.units[e].units_gained);
    }
    return value;
}

// The clamp comes before the cast because converting a double outside the int16 range is undefined
// behaviour in C++.
int16 pixel(double value) { return int16(std::clamp(value, -32768.0, 32767.0)); }

void draw_graph(bitmap_data *port, dialog *d, int16 item, int16 mode)
{
    screen_rectangle r;
    fill_black(port, d, item, 21845, &r);
    graph_sums g;
    // Without samples, teams or a valid mode the control shows only its black background.
    if (!compute_graph_sums(mode, &g))
        return;
    screen_rectangle plot = r;
    plot.top = int16(std::min<int32>(plot.top + graph_title_height, plot.bottom));
    // The horizontal scale covers all full sample periods plus the ticks of the unfinished one.
    // With 10 samples of 100 ticks and 50 ticks more, 1050 ticks span the plot; at a width of 420
    // each tick is 0.4 pixels and the last sample, at tick 900, lies 360 from the left.
    const int64 total_time = int64(g.samples) * g.period + g.ticks;
    const double x_per_tick = total_time > 0 ? double(plot.right - plot.left) / double(total_time) : 0.0;
    // Both scales fall back to 0 when their range is empty, which avoids a division by zero.
    const double y_per_unit = g.top != g.bottom ? double(plot.bottom - plot.top) / double(g.top - g.bottom) : 0.0;
    // Screen coordinates grow downwards, so the height is subtracted from the bottom edge. With a
    // range of 0 to 100 in a plot 200 high, a value of 99 lies 198 above the bottom.
    const auto height_of = [&](int64 value) { return pixel(plot.bottom - double(value - g.bottom) * y_per_unit); };
    int16 start_y = plot.bottom;
    // A range that reaches below zero gets a black zero line, and the team lines start from it;
    // otherwise they start at the bottom edge.
    if (g.bottom < 0) {
        start_y = height_of(0);
        const rgb_color black{0, 0, 0, 0};
        draw_line(port, &black, 0, nullptr, &plot, point2d{plot.left, start_y}, point2d{int16(plot.right - 1), start_y});
    }
    for (int16 t = 0; t < maximum_teams; ++t) {
        if (!g.team_used[t])
            continue;
        const rgb_color color = leader_color(t);
        // Mode 3 starts at the team's initial unit count. As sample 0 is also drawn at the left
        // edge, the first segment of any line is vertical.
        point2d previous{plot.left, mode == 3 ? height_of(g.start[t]) : start_y};
        for (int16 i = 0; i < g.samples; ++i) {
            const point2d next{pixel(plot.left + double(i) * g.period * x_per_tick), height_of(g.sums[t][i])};
            draw_line(port, &color, 0, nullptr, &plot, previous, next);
            previous = next;
        }
    }
}

} // namespace

// Each bit shows one column, bits 0 and 1 in every kind. 243 adds bits 4 to 7, 247 those and bit
// 2, 127 bits 2 to 6, and 115 bits 4 to 6. Kind 10 gets 115 through the default.
uint16 results_column_mask(int16 kind)
{
    switch (kind) {
    case 0:
    case 5:
    case 6:
    case 9:
    case 11:
    case 12:
    case 13:
        return 243;
    case 1:
    case 2:
        return 127;
    case 3:
    case 4:
    case 7:
    case 8:
        return 247;
    default:
        return 115;
    }
}

// Lists teams in ranking order and, within each, its players in ranking order. Teams not in use or
// without a shown player are left out, and rows past maximum are dropped.
int16 build_results_rows(results_row *rows, int16 maximum)
{
    const game_statistics *s = get_game_statistics();
    if (!s)
        return 0;
    int16 count = 0;
    // The player and team arguments are positions in the two rankings, not player or team numbers;
    // results_row_draw and results_cell_text look the numbers up again.
    const auto add = [&](int16 player, int16 team, int16 grouping) {
        if (count < maximum)
            rows[count++] = results_row{player, team, grouping, 0};
    };
    for (int16 t = 0; t < statistics_players; ++t) {
        const int16 team = int16(s->team_rankings[t].index);
        if (!team_in_use(team))
            continue;
        int16 shown = 0;
        for (int16 p = 0; p < maximum_players; ++p)
            if (player_shown(p) && statistics_team(p) == team)
                ++shown;
        if (shown == 0)
            continue;
        // A team row is added only when several players are shown. If the top team's players rank
        // 0 and 3, its rows are (NONE, 0, 1), (0, 0, 1) and (3, 0, 1); a player alone gets one row
        // with grouping 0 that stands for the team as well.
        const int16 grouping = shown > 1 ? 1 : 0;
        if (grouping)
            add(int16(NONE), t, 1);
        for (int16 p = 0; p < statistics_players; ++p) {
            const int16 player = int16(s->player_rankings[p].index);
            if (player < maximum_players && player_shown(player) && statistics_team(player) == team)
                add(p, t, grouping);
        }
    }
    return count;
}

void results_cell_text(const results_row *row, uint16 column, char *text, size_t size)
{
    if (size == 0)
        return;
    // The buffer is emptied first, so every early return and every value not shown leaves an empty
    // string, which draw_cells skips.
    text[0] = 0;
    const game_statistics *s = get_game_statistics();
    if (!s || row->team_ranking < 0 || row->team_ranking >= statistics_players || row->player_ranking < NONE ||
        row->player_ranking >= statistics_players)
        return;
    const ranking_entry &team_entry = s->team_rankings[row->team_ranking];
    // A team row reads its counts from the team's ranking entry, a player row from the player's,
    // so the cases below need no distinction.
    const ranking_entry &entry = row->player_ranking == NONE ? team_entry : s->player_rankings[row->player_ranking];
    const int16 team = int16(team_entry.index);
    const team_data *team_record = team < maximum_teams ? get_team_data(team) : nullptr;
    // Scores and times belong to the whole team. They appear once, on the team row or on the row
    // of a player alone, and stay blank for grouped players.
    const bool team_level = row->player_ranking == NONE || row->grouping == 0;
    const int16 kind = scoring_kind();
    switch (column) {
    case _results_column_scoring:
        if (!team_level)
            return;
        switch (kind) {
        case 0:
            std::snprintf(text, size, "%d", int(team_entry.damage_score / 100));
            break;
        case 1:
        case 2:
        case 5:
        case 6:
            if (team_entry.score)
                std::snprintf(text, size, "%s", title(results_titles, flag_held_string));
            break;
        case 3:
        case 4: {
            // Each flag keeps its own place, blank if not taken: bits 0 and 2 give "1 3" followed
            // by five spaces.
            char marks[9] = "        ";
            for (int16 bit = 0; bit < 8; ++bit)
                if (team_record && (team_record->flag_owners_taken & (1u << bit)))
                    marks[bit] = char('1' + bit);
            std::snprintf(text, size, "%s", marks);
            break;
        }
        case 7:
        case 8:
        case 10:
        case 11:
        case 12:
            if (team_entry.score)
                std::snprintf(text, size, "%d", int(team_entry.score));
            break;
        case 9:
            // Raised to 0 because a negative time would give a minus sign in both the minutes and
            // the seconds.
            format_time(std::max<int32>(team_entry.score, 0), text, size);
            break;
        default:
            break;
        }
        return;
    case _results_column_name: {
        if (row->player_ranking == NONE) {
            const player_data *leader = team_record ? get_player_data(team_record->captain) : nullptr;
            if (leader)
                std::snprintf(text, size, "%.*s", int(sizeof leader->appearance.team_name),
                              leader->appearance.team_name);
        } else if (const player_data *player = get_player_data(int16(entry.index))) {
            // The precision limits reading to the size of the field, so a name that fills it
            // completely needs no terminating zero.
            std::snprintf(text, size, "%.*s", int(sizeof player->appearance.name), player->appearance.name);
        }
        return;
    }
    case _results_column_time_a:
    case _results_column_time_b: {
        if (!team_level || !team_record)
            return;
        const int32 time = column == _results_column_time_a ? team_record->flag_change_time
                                                            : team_record->flag_holding_time;
        // A negative time leaves the cell empty; 0 is a real time and is printed.
        if (time >= 0)
            format_time(time, text, size);
        return;
    }
    case _results_column_units_left:
        std::snprintf(text, size, "%d", int(int32(entry.units_present)));
        return;
    case _results_column_kills:
        std::snprintf(text, size, "%d", int(int32(entry.kills)));
        return;
    case _results_column_damage:
        if (damage_shown(s))
            std::snprintf(text, size, "%d", int(entry.damage_score / 100));
        return;
    case _results_column_units_lost:
        std::snprintf(text, size, "%d", int(int32(entry.units_lost)));
        return;
    default:
        return;
    }
}

const statistics_column_widths *get_statistics_column_widths() { return &module_state.widths; }

// Sizes every column but the first two by its widest text, title included, and gives the name what
// is left. Call it again whenever rows or scores change, since the widths come from the current
// texts.
void measure_results_columns(const results_row *rows, int16 count, int16 item_width)
{
    statistics_column_widths &w = module_state.widths;
    const int16 kind = scoring_kind();
    w.results_mask = results_column_mask(kind);
    int32 widths[8] = {};
    for (int16 bit = 2; bit < 8; ++bit) {
        widths[bit] = text_width(title(results_titles, int16(bit - 1)));
        for (int16 r = 0; r < count; ++r) {
            char text[128];
            results_cell_text(&rows[r], uint16(1u << bit), text, sizeof text);
            widths[bit] = std::max<int32>(widths[bit], text_width(text));
        }
        widths[bit] += column_gap;
    }
    widths[0] = scoring_column_width(kind);
    // Only visible columns take space from the name; the others are measured but not counted.
    int32 others = 0;
    for (int16 bit = 0; bit < 8; ++bit)
        if (bit != 1 && (w.results_mask & (1u << bit)))
            others += widths[bit] + column_gap;
    // For an item 500 wide and visible columns of 25, 40, 40 and 50, others is 155 plus four gaps,
    // 175, and the name gets 310. It keeps at least 38, even if the row then runs past the item
    // and its last columns are cut.
    widths[1] = std::max<int32>(item_width - 15 - others, 38);
    for (int16 bit = 0; bit < 8; ++bit)
        w.results[bit] = saturated_width(widths[bit]);
}

// Copies the carried records in their stored order. Players without a record, absent ones and
// those whose current team is not in use are skipped.
int16 build_totals_rows(carried_player_results *rows, int16 maximum)
{
    const game_statistics *s = get_game_statistics();
    if (!s)
        return 0;
    int16 count = 0;
    // The stored count is limited to statistics_players before it is used as an index bound.
    const int16 carried = std::min<int16>(int16(s->carried_count), statistics_players);
    for (int16 i = 0; i < carried && count < maximum; ++i) {
        const carried_player_results &record = s->carried[i];
        if (record.player >= maximum_players)
            continue;
        const player_data *player = get_player_data(int16(record.player));
        if (player && !(player->flags & _player_absent) && team_in_use(player->team))
            rows[count++] = record;
    }
    return count;
}

void totals_cell_text(const carried_player_results *row, int16 column, char *text, size_t size)
{
    if (size == 0)
        return;
    text[0] = 0;
    switch (column) {
    case 0:
        // Points are fixed-point numbers with 16 fraction bits: 98304 is shown as 1.50.
        std::snprintf(text, size, "%2.2f", double(row->points) / 65536.0);
        return;
    case 1:
        if (const player_data *player = row->player < maximum_players ? get_player_data(int16(row->player)) : nullptr)
            std::snprintf(text, size, "%.*s", int(sizeof player->appearance.name), player->appearance.name);
        return;
    case 2:
    case 3:
    case 4:
        // Columns 2, 3 and 4 show places[0], places[1] and places[2].
        std::snprintf(text, size, "%d", int(row->places[column - 2]));
        return;
    case 5:
        std::snprintf(text, size, "%d", int(int32(row->units_lost)));
        return;
    case 6:
        std::snprintf(text, size, "%d", int(row->damage_score / 100));
        return;
    case 7:
        std::snprintf(text, size, "%d", int(int32(row->kills)));
        return;
    default:
        return;
    }
}

// The points and name columns have fixed widths; the rest fit their title and widest value plus a
// gap. Unlike the results, the name does not stretch to fill the item.
void measure_totals_columns(const carried_player_results *rows, int16 count)
{
    int16 *w = module_state.widths.totals;
    w[0] = 40;
    w[1] = 90;
    for (int16 column = 2; column < 8; ++column) {
        int32 width = text_width(title(totals_titles, totals_title_strings[column]));
        for (int16 r = 0; r < count; ++r) {
            char text[64];
            totals_cell_text(&rows[r], column, text, sizeof text);
            width = std::max<int32>(width, text_width(text));
        }
        w[column] = saturated_width(width + column_gap);
    }
}

// Fills running totals for each team in use, and the value range that draw_graph scales to. The
// output is cleared first, so after a false return it holds no data from an earlier call, though
// the sample fields may be set.
bool compute_graph_sums(int16 mode, graph_sums *out)
{
    *out = graph_sums{};
    const game_statistics *s = get_game_statistics();
    if (!s || mode < 0 || mode >= number_of_graph_modes)
        return false;
    // Limited to the size of the sample array, because this count bounds the loops here and in
    // draw_graph.
    out->samples = std::clamp<int16>(s->sample_number, 0, score_sample_count);
    out->period = std::max<int16>(s->sample_period, 0);
    out->ticks = std::max<int16>(s->sample_ticks, 0);
    if (out->samples == 0)
        return false;
    int16 teams[statistics_players];
    bool shown[statistics_players];
    for (int16 p = 0; p < statistics_players; ++p) {
        // Looked up once here, since team_sample_value needs them for every team and sample.
        teams[p] = statistics_team(p);
        shown[p] = player_shown(p);
    }
    bool any = false;
    int64 top = 0, bottom = 0;
    bool first = true;
    const auto widen = [&](int64 value) {
        // The first value replaces the initial zeros. Without that, sums between 40 and 90 would
        // still pull the bottom down to 0.
        top = first ? value : std::max(top, value);
        bottom = first ? value : std::min(bottom, value);
        first = false;
    };
    for (int16 t = 0; t < maximum_teams; ++t) {
        if (!team_in_use(t))
            continue;
        any = out->team_used[t] = true;
        const int64 start = mode == 3 ? team_start_value(*s, t) : 0;
        out->start[t] = start;
        int64 sum = start;
        for (int16 i = 0; i < out->samples; ++i) {
            // Samples hold what happened in one period, so the line is a running total: samples of
            // 3, 0 and 5 give 3, 3 and 8.
            sum += team_sample_value(s->samples[i], t, mode, teams, shown);
            out->sums[t][i] = sum;
            if (mode != 3)
                widen(sum);
        }
        // Samples in mode 3 are subtracted from the start value, so the starts alone decide the
        // top of the range.
        if (mode == 3)
            widen(start);
    }
    if (!any)
        return false;
    // Together with the subtraction below this puts the bottom at exactly 0 for every mode but 0.
    // Points can be negative, so mode 0 keeps its lowest sum.
    if (mode != 0)
        bottom = 1;
    // One unit of margin keeps the highest line off the top edge and makes top and bottom differ
    // even if all values are equal: points that are all 0 give a range of -1 to 1, with the zero
    // line in the middle.
    out->top = top + 1;
    out->bottom = bottom - 1;
    return true;
}

// Mode 0 depends on the game being scored by points, while modes 1, 2 and 4 need no game record.
// Any other mode, 3 included, is refused by set_graph_control_mode.
bool graph_mode_available(int16 mode)
{
    const game_data_record *game = get_game_data();
    switch (mode) {
    case 0:
        return game && game->scoring_kind == points_scoring_type;
    case 1:
    case 2:
    case 4:
        return true;
    default:
        return false;
    }
}

// Results are available even without a game record; the carried-over totals only in a network
// game.
bool statistics_mode_available(int16 mode)
{
    const game_data_record *game = get_game_data();
    return mode == 0 || (mode == 1 && game && game->game_type == network_game_type);
}

dialog_message_result graph_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create:
        return new_record<graph_record>();
    case _item_dispose:
        // This is the record that the create message returned, so the control frees it itself.
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    case _item_draw: {
        const graph_record *graph = private_record<graph_record>(d, item_id, graph_control_proc);
        draw_graph(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id,
                   graph ? graph->mode : int16(NONE));
        return 0;
    }
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

// Returns false and leaves the current graph in place if the item is not a graph control or the
// game does not offer the mode.
bool set_graph_control_mode(dialog *d, int16 item, int16 mode)
{
    graph_record *graph = private_record<graph_record>(d, item, graph_control_proc);
    if (!graph || !graph_mode_available(mode))
        return false;
    graph->mode = mode;
    redraw_dialog_item(d, item);
    return true;
}

int16 get_graph_control_mode(dialog *d, int16 item)
{
    const graph_record *graph = private_record<graph_record>(d, item, graph_control_proc);
    return graph ? graph->mode : int16(NONE);
}

dialog_message_result statistics_header_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create:
        return new_record<header_record>();
    case _item_dispose:
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    case _item_draw:
        if (const header_record *header = private_record<header_record>(d, item_id, statistics_header_control_proc))
            draw_header(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id, header);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

// Any mode is stored as given, because draw_header checks it when drawing. An item that is not a
// header is ignored.
void set_statistics_header(dialog *d, int16 item, int16 mode, bool graph)
{
    if (header_record *header = private_record<header_record>(d, item, statistics_header_control_proc)) {
        header->mode = mode;
        header->graph = graph ? 1 : 0;
        redraw_dialog_item(d, item);
    }
}

// Either output may be null. An item that is not a header reports mode NONE and no graph.
void get_statistics_header(dialog *d, int16 item, int16 *mode, bool *graph)
{
    const header_record *header = private_record<header_record>(d, item, statistics_header_control_proc);
    if (mode)
        *mode = header ? header->mode : int16(NONE);
    if (graph)
        *graph = header && header->graph;
}

dialog_message_result statistics_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_initialize: {
        // The underlying list control handles the message first, and its answer is kept to be
        // returned; the extra data and settings are then applied on top of it.
        const dialog_message_result answer = list_control_proc(message, d, item_id, parameters);
        list_mode_record *record = static_cast<list_mode_record *>(allocate_memory(sizeof(list_mode_record)));
        // If the allocation failed, the list still shows results, as drawing takes a missing
        // record for mode 0, but its mode can no longer be changed.
        if (record)
            *record = list_mode_record{};
        set_list_control_extra(d, item_id, record);
        set_list_row_height(d, item_id, row_height);
        set_list_flags(d, item_id, _list_focusable | _list_framed, 0);
        set_list_flags(d, item_id, _list_draws_track, 1);
        set_list_margins(d, item_id, 2, 2);
        refill_statistics_list(d, item_id, 0);
        // Noted after filling, so that the first draw does not rebuild the rows just made.
        module_state.score_update_count = get_score_update_count();
        return answer;
    }
    case _item_draw: {
        const list_mode_record *record = list_mode(d, item_id);
        const int16 mode = record ? record->mode : int16(0);
        // A list shown during a game follows the score: after another scoring pass
        // its rows and widths are rebuilt before it draws.
        const uint16 passes = get_score_update_count();
        if (passes != module_state.score_update_count) {
            module_state.score_update_count = passes;
            refill_statistics_list(d, item_id, mode);
            redraw_dialog_item(d, item_id);
        }
        // Chosen anew at each draw, so the row procedure follows the current mode. It must match
        // the structure that refill_statistics_list stores for that mode.
        set_list_draw_proc(d, item_id, mode == 1 ? totals_row_draw : results_row_draw);
        return list_control_proc(message, d, item_id, parameters);
    }
    case _item_dispose: {
        list_control *control =
            static_cast<list_control *>(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        // Freed before the list control gets the message, since the pointer is read from the
        // control and must not be needed once that has been disposed of.
        if (control)
            free_memory(control->extra);
        return list_control_proc(message, d, item_id, parameters);
    }
    default:
        return list_control_proc(message, d, item_id, parameters);
    }
}

bool set_statistics_list_mode(dialog *d, int16 item, int16 mode)
{
    list_mode_record *record = list_mode(d, item);
    // Refusing here leaves rows, widths and mode as they were, so the list and its header stay
    // consistent.
    if (!record || !statistics_mode_available(mode))
        return false;
    record->mode = mode;
    redraw_dialog_item(d, item);
    refill_statistics_list(d, item, mode);
    return true;
}

// NONE means that the item is not a statistics list or has no mode record, which differs from mode
// 0, the results.
int16 get_statistics_list_mode(dialog *d, int16 item)
{
    const list_mode_record *record = list_mode(d, item);
    return record ? record->mode : int16(NONE);
}

} // namespace vask
