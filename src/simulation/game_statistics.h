// Game statistics: the damage and kill history between players, running totals, the
// unit entries' statistics, the rankings of the last scoring pass and the results
// carried through a series of games. The damage code, unit creation and owner
// changes feed it; scoring, results and the post-game dialogs read it.
#pragma once

#include "cseries/cseries.h"

namespace vask {

constexpr int16 score_sample_count = 20;
constexpr int16 score_sample_rows = 17;          // 16 attacking players, then damage without an attacker
constexpr int16 score_sample_columns = 33;       // 16 damage values, 16 kills, extra points
constexpr int16 score_extra_points_column = 32;
constexpr int16 statistics_unit_entries = 512;
constexpr int16 statistics_players = 16;

struct score_sample {
    uint32 rows[score_sample_rows][score_sample_columns];
    uint32 unused;
};

struct unit_statistics {
    uint32 units_gained;
    uint32 value_gained;
    uint32 units_present;
    uint32 value_gained_and_damage_taken;
    uint32 kills;
    uint32 damage_dealt;
};

// One entry of the player or team rankings (rank: teams only; equal entries share it).
struct ranking_entry {
    uint16 index;
    uint16 rank;
    uint32 units_lost;
    uint32 value_lost;
    uint32 units_present;
    uint32 value_present;
    uint32 kills;
    int32 damage_score;
    int32 score;
};

// A player's results over a series of games.
struct carried_player_results {
    uint16 player;
    uint16 identifier;
    uint32 points;
    uint32 units_lost;
    uint32 kills;
    int32 damage_score;
    uint16 places[3];
};

struct game_statistics {
    uint32 results_handled;
    int16 sample_period;
    int16 sample_ticks;
    int16 sample_number;            // 1..20
    int16 score_countdown;
    uint16 score_update_count;
    uint32 marked_monsters_seen;
    score_sample samples[score_sample_count];
    score_sample totals;
    unit_statistics units[statistics_unit_entries];
    ranking_entry player_rankings[statistics_players];
    ranking_entry team_rankings[statistics_players];
    uint16 carried_count;
    uint32 final_pass;
    carried_player_results carried[statistics_players];
    int16 game_kind_names;
    int16 phase_texts;
    int16 game_kind_descriptions;
};

// Program start: the record allocated once; no carried results.
void initialize_game_statistics();
// New map (after the players and teams): everything but the carried results reset,
// the carried results rebuilt for the new player order, the string lists loaded.
void initialize_game_statistics_for_new_map();
// Map end.
void dispose_game_statistics_for_map();
game_statistics *get_game_statistics();

// A hit by the attacker's unit entry (NONE: none) on the victim's; the victim's
// player names the team of a victim entry without an owner.
void record_damage_statistics(int16 attacker_unit, int16 victim_unit, int16 damage, bool killed, bool marked,
                              bool unscored, int16 victim_player);
// A unit gained (count 1, its body's vitality) or leaving its entry (-1, minus that).
void add_unit_statistics(int16 unit, int16 count, int32 value);
// The damage value of a hit: cost x (damage x 256 / maximum vitality), saturating.
uint32 damage_value(int16 unit, int32 damage);
void add_player_extra_points(int16 player, int32 points);

score_sample *get_score_history(int16 *sample_number, int16 *period, int16 *ticks);
score_sample *get_score_totals();
ranking_entry *get_player_rankings();
ranking_entry *get_team_ranking_entries();
unit_statistics *get_unit_statistics();
unit_statistics *get_unit_statistics_entry(int16 unit);
uint16 get_score_update_count();
void clear_score_sample(score_sample *sample);
void merge_score_samples(score_sample *first, int16 count);
void add_score_samples(const score_sample *a, const score_sample *b, score_sample *out);
void clear_team_ranking_counts(int16 team);

// A series of games: the carried results emptied at a new game unless the campaign
// continues; accumulated after the final scoring pass.
void clear_carried_player_results();
carried_player_results *get_carried_player_results();
void accumulate_carried_player_results();
void rebuild_carried_player_results();

} // namespace vask
