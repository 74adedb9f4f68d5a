// Scoring by game kind: every 16 ticks a pass measures each team by the rule of the
// game kind (0..13), ranks teams and players, puts teams without units out of the
// game and decides whether the game is over. The world clock calls update_scoring
// each tick (and once at map start); the end of game calls set_winning_team.
#pragma once

#include "cseries/cseries.h"

namespace vask {

constexpr uint16 number_of_scoring_kinds = 14;

// Per world tick (the scoring slot) and once at map start.
void update_scoring();
// A pass at once (the map action that ends a game).
void force_score_update();
void compute_scores();
// Also when a player leaves and was the last of its team.
void eliminate_team(int16 team);
// At game over, right after the game results are built.
void set_winning_team();
void add_team_score(int16 team, int32 points);

// The flag options each kind gives the flags' pass.
uint16 scoring_kind_flag_options(uint16 kind);
int32 compare_team_rankings(const void *a, const void *b);
int32 compare_player_rankings(const void *a, const void *b);

} // namespace vask
