// The score overlay: the title line (game kind or phase text with the clock) and the
// board of teams drawn over the game view while a game is played. Render hook 2,
// registered by the program at start-up; it reads the last scoring pass's rankings.
#pragma once

#include "cseries/cseries.h"
#include "cseries/rectangles.h"

namespace vask {

struct bitmap_data;
struct view_data;

constexpr int32 score_overlay_render_hook_key = 2;

// Render hook: draws into the view's destination after the first scoring pass of a
// game in progress, unless the game's options hide it.
void draw_score_overlay(view_data *view);

// The rectangle the overlay takes over a view's bitmap as it would draw it now (the
// title line and the board's rows); empty (left not below right) when it shows nothing.
// Nothing is drawn.
screen_rectangle score_overlay_rectangle(bitmap_data *bitmap);
// The width of the board's score column for a scoring kind (full-size view).
int16 score_column_width(int16 kind);
// The board's score column as a view of that size draws it for the current game's
// scoring kind and teams: at least the kind's width, and wide enough for each score.
int16 score_overlay_score_width(bool half_size);
// The font of the board's texts in a view of that size.
int16 score_overlay_font(bool half_size);
// The width of a row's share column ("75%") at either size, for a text of the style.
int16 score_overlay_share_width(bool half_size, int16 style);
// The clock text of the title line for the current phase (may be empty).
void format_score_overlay_clock(char *text, int32 size);
// A team's score as the board shows it for a scoring kind; empty when it shows none.
void format_team_score_text(int16 kind, int16 team, int32 score, char *text, int32 size);

} // namespace vask
