// The score overlay over the game view: a title line with the game kind (or the phase's
// text) and the clock, and, at the start of a game, while its key is held and once it
// is over, a board of the teams in rank order with their members. Drawn by render
// hook 2 from the last scoring pass's rankings; nothing here changes the game.
#include "interface/score_overlay.h"

#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/drawing.h"
#include "graphics/shapes.h"
#include "input/input_controller_linux.h"
#include "interface/interface.h"
#include "render/overhead_map.h"
#include "render/render.h"
#include "render/render_scene.h"
#include "shell/world_clock.h"
#include "simulation/game_results.h"
#include "simulation/game_statistics.h"
#include "simulation/players.h"
#include "simulation/unit_definitions.h"
#include "tag_files/string_definitions.h"

#include <cstdio>
#include <cstring>

namespace vask {

namespace {

constexpr uint32 _game_option_hide_score_overlay = 0x8;
constexpr int16 board_key = 7;                    // held: the full board
constexpr int32 board_ticks_at_start = 150;
constexpr int16 overlay_text_color = 56;
constexpr int16 number_of_scoring_kinds = 14;
constexpr int32 ticks_per_day = 30 * 60 * 60 * 24;

constexpr int16 score_column_widths[number_of_scoring_kinds] = {50, 20, 20, 130, 130, 20, 20, 50, 50, 60, 40, 40, 35, 0};

// A kind outside the table is read as 0, as the scoring pass reads it.
int16 current_scoring_kind()
{
    const uint16 kind = get_game_data()->scoring_kind;
    return kind < number_of_scoring_kinds ? int16(kind) : int16(0);
}

const char *phase_text(int16 n)
{
    const game_statistics *s = get_game_statistics();
    const char *text = get_string_from_list(s ? s->phase_texts : int16(NONE), n);
    return text ? text : "";
}

constexpr uint16 single_player_scoring_kind = 13;

bool title_shown(const game_data_record &g)
{
    if (g.flags.load() & _game_overtime_entered)
        return true;
    switch (g.phase) {
    // A single-player level keeps its title and clock in sight: its script, not a
    // game time limit, ends the battle (at nightfall, say), and the clock is how the
    // player sees that time go by.
    case _phase_no_time_limit: return g.scoring_kind == single_player_scoring_kind;
    case _phase_timed_play:
        return g.phase_countdown < 900 || g.phase_countdown % 1800 < 150 || g.phase_countdown > g.time_limit - 150;
    default: return true;
    }
}

bool board_shown(const game_data_record &g)
{
    return g.game_time < board_ticks_at_start || is_key_down(board_key) || (g.flags.load() & _game_over);
}

rgb_color color_of(const player_color &c) { return rgb_color{c.red, c.green, c.blue, 0}; }

// The layout of one view: full size or halved for the small view.
struct board_layout {
    bitmap_data *bitmap;
    bool half;
    int16 font;
    rgb_color text_color;
    int16 row_height, margin;
    int16 score_width;
    int16 x, y;           // the next row's top left
    int16 column_width;   // the widest row of the current column
    bool measuring;       // rows are laid out, nothing is drawn
    bool board;           // the teams' rows are shown under the title
    screen_rectangle used;   // every row laid out so far (empty: none)
    int16 first_row_top;  // where each column starts
    int16 bottom;         // the lowest row's bottom so far
};

constexpr int16 full_row_height = 22;

// A full-size length at the layout's size: halved in the small view, grown with the
// rows where the font needs taller rows than that.
int16 scaled(const board_layout &l, int16 full) { return int16(int32(full) * l.row_height / full_row_height); }

// The font and the rows of the full-size or the small view.
void size_layout(board_layout &l, bool half)
{
    l.half = half;
    l.font = get_interface_font(half ? _interface_font_captions : _interface_font_text);
    // Rows hold a line of the font: the small view's font is taller than half a row.
    l.row_height = max_of(int16(half ? full_row_height / 2 : full_row_height), int16(get_font_line_height(l.font) + 2));
    l.margin = scaled(l, 5);
}

// The board's score column: its width for the kind at the layout's size, widened to
// hold each shown team's score text whole in the layout's font (each of the nine owner
// slots a character of it for kinds 3 and 4), with a little room either side.
int16 score_width_of(const board_layout &l, int16 kind)
{
    int16 width = scaled(l, score_column_width(kind));
    // A text is drawn whole only when it fits the cell short of the font's inset.
    const int16 room = int16(get_font_definition(l.font)->inset + 2 * scaled(l, 2) + 1);
    const ranking_entry *teams = get_team_ranking_entries();
    for (int16 i = 0; i < maximum_teams; ++i) {
        const int16 t = int16(teams[i].index);
        const team_data *team = get_team_data(t);
        if (!team || team->member_count <= 0)
            continue;
        const int16 style = teams[i].score ? _style_bold : _style_plain;
        char text[64];
        format_team_score_text(kind, t, teams[i].score, text, sizeof text);
        if (kind == 3 || kind == 4) {
            for (int16 n = 0; n < 9 && text[n]; ++n) {
                const char one[2] = {text[n], 0};
                width = max_of(width, int16(9 * (get_text_width(l.font, style, one) + room)));
            }
        } else if (text[0]) {
            width = max_of(width, int16(get_text_width(l.font, style, text) + room));
        }
    }
    return width;
}

// The next row's rectangle of a width, moving to a new column when the view's height
// is used up. False when the rows have run out of room.
bool next_row(board_layout &l, int16 width, int16 indent, screen_rectangle *row)
{
    if (l.y + l.row_height > l.bitmap->height) {
        l.x = int16(l.x + l.column_width + l.margin);
        l.y = l.first_row_top;
        l.column_width = 0;
    }
    if (l.x + indent >= l.bitmap->width)
        return false;
    *row = {l.y, int16(l.x + indent), int16(l.y + l.row_height), int16(l.x + indent + width)};
    if (l.used.left >= l.used.right) {
        l.used = *row;
    } else {
        l.used.left = min_of(l.used.left, row->left);
        l.used.top = min_of(l.used.top, row->top);
        l.used.right = max_of(l.used.right, row->right);
        l.used.bottom = max_of(l.used.bottom, row->bottom);
    }
    l.column_width = max_of(l.column_width, int16(indent + width));
    l.bottom = max_of(l.bottom, row->bottom);
    l.y = int16(l.y + l.row_height + l.margin);
    return true;
}

void draw_backing(const board_layout &l, const screen_rectangle &row)
{
    if (l.measuring)
        return;
    const rgb_color black = {0, 0, 0, 0};
    draw_rectangle(l.bitmap, &black, &row, nullptr, 32768, get_transparency_table(0));
}

void draw_swatch(const board_layout &l, const screen_rectangle &row, const rgb_color &color)
{
    if (l.measuring)
        return;
    const int16 inset = scaled(l, 4);
    const screen_rectangle swatch = {int16(row.top + inset), int16(row.left + inset), int16(row.bottom - inset),
                                     int16(row.left + l.row_height - inset)};
    draw_rectangle(l.bitmap, &color, &swatch, nullptr, 0, nullptr);
}

void draw_cell(const board_layout &l, const screen_rectangle &row, int16 left, int16 right, const char *text,
               int16 style, uint16 flags)
{
    if (l.measuring)
        return;
    const screen_rectangle cell = {row.top, int16(row.left + left), row.bottom, int16(row.left + right)};
    draw_text(l.bitmap, nullptr, &cell, &cell, l.font, style, &l.text_color, text, uint16(flags | _text_center_down), 0);
}

// The ten-point star in percent of its size, drawn at 80% about its centre.
void draw_alliance_star(const board_layout &l, int16 left, int16 top, int16 size, const rgb_color &color,
                        const screen_rectangle &clip)
{
    if (l.measuring)
        return;
    static constexpr int16 outline[10][2] = {{50, 0},  {62, 36}, {100, 36}, {70, 60}, {82, 100},
                                             {50, 76}, {16, 100}, {30, 60}, {0, 36},  {38, 36}};
    point2d points[10];
    for (int i = 0; i < 10; ++i) {
        const int32 x = 50 + (outline[i][0] - 50) * 4 / 5, y = 50 + (outline[i][1] - 50) * 4 / 5;
        points[i] = {int16(left + x * size / 100), int16(top + y * size / 100)};
    }
    draw_polygon(l.bitmap, &color, &clip, 0, nullptr, points, 10);
    const rgb_color edge = {0, 0, 0, 0};
    draw_closed_polyline(l.bitmap, &edge, &clip, 0, nullptr, points, 10);
}

int32 percent_of(uint32 part, uint32 whole) { return whole ? int32(uint64(part) * 100 / whole) : 0; }

const ranking_entry *player_ranking_of(int16 player)
{
    const ranking_entry *r = get_player_rankings();
    for (int16 i = 0; i < statistics_players; ++i)
        if (r[i].index == uint16(player))
            return &r[i];
    return nullptr;
}

void draw_title(board_layout &l)
{
    const game_data_record &g = *get_game_data();
    const char *title = g.phase == _phase_pregame && (g.real_time_counter.load() & 0x40) ? phase_text(4) : game_type_name();
    char clock[64];
    format_score_overlay_clock(clock, sizeof clock);
    // Wide enough for the title and the clock apart, whatever the font; as wide as the
    // board's rows under it while they are shown.
    const int16 pad = scaled(l, 6);
    const int16 text_width = int16(get_text_width(l.font, _style_bold, title ? title : "") +
                                   get_text_width(l.font, _style_plain, clock) + 4 * pad);
    screen_rectangle row;
    if (!next_row(l, l.board ? max_of(int16(scaled(l, 290) + l.score_width), text_width) : text_width, 0, &row))
        return;
    draw_backing(l, row);
    const int16 width = rectangle_width(&row);
    draw_cell(l, row, pad, int16(width - pad), title ? title : "", _style_bold, 0);
    draw_cell(l, row, pad, int16(width - pad), clock, _style_plain, _text_right);
}

// Where a row's share column begins: wide enough for "100%" in the layout's font, which
// in the small view's font needs more than the column's scaled width; the name before
// it gives up the room.
int16 share_left(const board_layout &l, int16 style)
{
    const int16 right = scaled(l, 245);
    const int16 room = int16(get_font_definition(l.font)->inset + scaled(l, 2) + 1);
    return min_of(scaled(l, 200), int16(right - get_text_width(l.font, style, "100%") - room));
}

void draw_team_row(board_layout &l, const ranking_entry &entry, int16 kind)
{
    const int16 t = int16(entry.index);
    const team_data *team = get_team_data(t);
    const player_data *captain = team ? get_player_data(team->captain) : nullptr;
    if (!team || team->member_count <= 0 || !captain || (captain->flags & _player_absent) || captain->computer)
        return;
    screen_rectangle row;
    const int16 full = scaled(l, 290);
    if (!next_row(l, int16(full + l.score_width), 0, &row))
        return;
    draw_backing(l, row);
    draw_swatch(l, row, color_of(captain->appearance.color));

    const int16 style = entry.score ? _style_bold : _style_plain;
    char text[64];
    get_team_display_name(t, text, sizeof text);
    const int16 share = share_left(l, style);
    draw_cell(l, row, l.row_height, share, text, style, 0);
    std::snprintf(text, sizeof text, "%d%%", percent_of(entry.value_present, entry.value_present + entry.value_lost));
    draw_cell(l, row, share, scaled(l, 245), text, style, _text_right);

    // The score column after the fixed part; kinds 3 and 4 show nine owner slots.
    format_team_score_text(kind, t, entry.score, text, sizeof text);
    const int16 score_left = scaled(l, 255);
    if (kind == 3 || kind == 4) {
        const int16 slot = int16(l.score_width / 9);
        for (int16 n = 0; n < 9 && text[n]; ++n) {
            const char one[2] = {text[n], 0};
            draw_cell(l, row, int16(score_left + n * slot), int16(score_left + (n + 1) * slot), one, style,
                      _text_center_across);
        }
    } else {
        draw_cell(l, row, score_left, int16(score_left + l.score_width), text, style, _text_center_across);
    }

    // A star in the colour of each allied team's captain.
    int16 star_left = int16(score_left + l.score_width + scaled(l, 4));
    const int16 star = int16(l.row_height - scaled(l, 4));
    for (int16 other = 0; other < maximum_teams; ++other) {
        const team_data *ally = other != t ? get_team_data(other) : nullptr;
        const player_data *leader = ally ? get_player_data(ally->captain) : nullptr;
        if (!leader || !teams_are_allied(t, other))
            continue;
        draw_alliance_star(l, int16(row.left + star_left), int16(row.top + scaled(l, 2)), star,
                           color_of(leader->appearance.color), row);
        star_left = int16(star_left + star);
    }

    // One indented row per present member of a team of several.
    if (team->member_count < 2)
        return;
    const int16 indent = int16(l.score_width + scaled(l, 25));
    const int16 member_share = share_left(l, _style_plain);
    for (int16 p = 0; p < maximum_players; ++p) {
        const player_data *member = get_player_data(p);
        if (!member || member->team != t || (member->flags & _player_absent))
            continue;
        screen_rectangle member_row;
        if (!next_row(l, scaled(l, 270), indent, &member_row))
            return;
        draw_backing(l, member_row);
        draw_swatch(l, member_row, color_of(member->appearance.second_color));
        char name[sizeof member->appearance.name + 1] = {};
        std::memcpy(name, member->appearance.name, sizeof member->appearance.name);
        draw_cell(l, member_row, l.row_height, member_share, name, _style_plain, 0);
        const ranking_entry *own = player_ranking_of(p);
        std::snprintf(text, sizeof text, "%d%%", percent_of(own ? own->value_present : 0, entry.value_present));
        draw_cell(l, member_row, member_share, scaled(l, 245), text, _style_plain, _text_right);
    }
}

} // namespace

int16 score_column_width(int16 kind)
{
    return kind >= 0 && kind < number_of_scoring_kinds ? score_column_widths[kind] : score_column_widths[0];
}

int16 score_overlay_score_width(bool half_size)
{
    board_layout l = {};
    size_layout(l, half_size);
    return score_width_of(l, current_scoring_kind());
}

int16 score_overlay_share_width(bool half_size, int16 style)
{
    board_layout l = {};
    size_layout(l, half_size);
    return int16(scaled(l, 245) - share_left(l, style));
}

int16 score_overlay_font(bool half_size)
{
    board_layout l = {};
    size_layout(l, half_size);
    return l.font;
}

void format_score_overlay_clock(char *text, int32 size)
{
    if (size <= 0)
        return;
    text[0] = 0;
    const game_data_record &g = *get_game_data();
    const uint32 counter = uint32(g.real_time_counter.load());
    switch (g.phase) {
    case 0:
    case 1:
    case 2: {
        int32 t = max_of(g.phase == _phase_no_time_limit ? g.game_time : g.phase_countdown, int32(0));
        const int32 days = t / ticks_per_day;
        t %= ticks_per_day;
        const int32 hours = t / 108000, minutes = t / 1800 % 60, seconds = t / 30 % 60;
        int32 n = 0;
        if (days)
            n = std::snprintf(text, size_t(size), "%d day%s ", days, days == 1 ? "" : "s");
        if (n < 0 || n >= size)
            return;
        if (hours)
            std::snprintf(text + n, size_t(size - n), "%d:%02d:%02d\r", hours, minutes, seconds);
        else
            std::snprintf(text + n, size_t(size - n), "%d:%02d\r", minutes, seconds);
        return;
    }
    case 3: std::snprintf(text, size_t(size), "%s", counter & 0x10 ? "" : phase_text(1)); return;
    case 4: std::snprintf(text, size_t(size), "%s", counter & 0x08 ? "" : phase_text(2)); return;
    case 5: std::snprintf(text, size_t(size), "%s", phase_text(3)); return;
    default: std::snprintf(text, size_t(size), "%s", phase_text(0)); return;
    }
}

void format_team_score_text(int16 kind, int16 team, int32 score, char *text, int32 size)
{
    if (size <= 0)
        return;
    text[0] = 0;
    switch (kind) {
    case 0: std::snprintf(text, size_t(size), "%d", score); return;
    case 1:
    case 2:
    case 5:
    case 6:
        if (score)
            std::snprintf(text, size_t(size), "%s", get_check_mark_string());
        return;
    case 3:
    case 4: {
        const team_data *record = get_team_data(team);
        const uint32 taken = record ? record->flag_owners_taken : 0;
        for (int16 n = 0; n < 9 && n + 1 < size; ++n) {
            text[n] = (taken & (1u << n)) ? char('1' + n) : ' ';
            text[n + 1] = 0;
        }
        return;
    }
    case 9:
        if (score)
            std::snprintf(text, size_t(size), "%02d:%02d", score / 1800, score / 30 % 60);
        return;
    case 13: return;
    default:
        if (score)
            std::snprintf(text, size_t(size), "%d", score);
        return;
    }
}

namespace {

// The overlay laid out over a view's bitmap, below what the view's corner holds already
// (none without a view), drawn unless measuring; answers the rectangle its rows take
// (empty when nothing is shown).
screen_rectangle lay_out_score_overlay(view_data *view, bitmap_data *bitmap, bool measuring)
{
    const game_data_record &g = *get_game_data();
    const game_statistics *s = get_game_statistics();
    if (!bitmap || !s || g.game_state != _state_game_in_progress || s->score_update_count == 0 ||
        (g.options & _game_option_hide_score_overlay))
        return {};
    const bool title = title_shown(g), board = board_shown(g);
    if (!title && !board)
        return {};
    board_layout l = {};
    l.measuring = measuring;
    l.bitmap = bitmap;
    size_layout(l, l.bitmap->flags & _bitmap_half_size);
    get_interface_color(overlay_text_color, &l.text_color);
    const int16 kind = current_scoring_kind();
    l.score_width = score_width_of(l, kind);
    l.board = board;
    const board_layout start = l;
    const auto lay_out_rows = [&](int16 top, bool measure) {
        l = start;
        l.measuring = measure;
        l.x = l.margin;
        l.y = l.first_row_top = top;
        if (title)
            draw_title(l);
        if (board) {
            const ranking_entry *teams = get_team_ranking_entries();
            for (int16 i = 0; i < maximum_teams; ++i)
                draw_team_row(l, teams[i], kind);
        }
    };
    // Below the overlays of the view's corner drawn before it (the frame rate). The
    // overhead map is drawn after it, over the view's top right: rows that would run
    // under the map start below it instead, so that no clock or score is hidden there.
    // Only while the map is shown are the rows measured first, to see where they fall.
    int16 top = int16((view ? view_overlay_top(view) : 0) + l.margin);
    const overhead_map_globals *map = get_overhead_map_globals();
    if (map && map->built && map->state != _overhead_map_closed && map->screen_rect.left < map->screen_rect.right) {
        lay_out_rows(top, true);
        if (l.used.right + l.margin > map->screen_rect.left && l.used.top < map->screen_rect.bottom)
            top = max_of(top, int16(map->screen_rect.bottom + l.margin));
    }
    lay_out_rows(top, measuring);
    if (view && !measuring)
        claim_view_overlay_rows(view, l.bottom);
    return l.used;
}

} // namespace

void draw_score_overlay(view_data *view)
{
    if (view)
        lay_out_score_overlay(view, view->destination, false);
}

screen_rectangle score_overlay_rectangle(bitmap_data *bitmap) { return lay_out_score_overlay(nullptr, bitmap, true); }

} // namespace vask
