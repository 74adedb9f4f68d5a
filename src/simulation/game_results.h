// Game results and the game summary: when a game ends, the fixed 664-byte results
// record the post-game dialogs read and the online client sends, and the lines about
// the local team shown after the game; also the game kind's name and description.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"

namespace vask {

struct game_results_team {
    uint16 rank;
    uint16 captain;
    uint16 present;
    uint16 eliminated;
    uint32 reserved;
};
static_assert(sizeof(game_results_team) == 12);

struct game_results_player {
    uint16 team;
    uint16 present;
    uint32 reserved;
    uint32 kills;
    uint32 units_lost;
    int32 damage_score;         // shifted right by 8
    uint32 value_lost;
    uint32 entry_word;
};
static_assert(sizeof(game_results_player) == 28);

// Kept in this machine's order; byte_swap_game_results converts a copy to the
// big-endian form the matchmaking service reads.
struct game_results {
    uint16 end_kind;            // 0 normal; 1 left during a notice or out of sync; 2 quit
    uint16 game_kind;
    uint32 difficulty;          // 256 + difficulty level
    uint32 time_limit;
    uint32 game_time;
    uint32 local_entry_word;
    uint16 player_count;
    uint16 team_count;
    game_results_team teams[16];
    game_results_player players[16];
};
static_assert(sizeof(game_results) == 664);
static_assert(offsetof(game_results, teams) == 24 && offsetof(game_results, players) == 216);
extern const byte_swap_code game_results_byte_swap[];
void byte_swap_game_results(game_results *results);

constexpr int32 game_summary_string_bytes = 1024;
// A section of units (own units, veterans, enemy losses) holds at most this many
// rows after its heading row; the level-end dialog's report is laid out for it. The
// army's kinds and the enemy's losses may end with one row more: their other kinds.
constexpr int16 game_summary_unit_rows = 4;
// Sections: 0 the title, 1 the army, 2 the veterans, 3 the enemy's losses, 4 the
// damage ratio, 5 the kills per loss, and 6 the line under the enemy's losses of those
// that were not the army's doing. The strings follow in the order the report shows
// them: the enemy's line comes after his table, before the ratios.
constexpr int16 game_summary_sections = 7;
constexpr int16 game_summary_enemy_note_section = 6;
struct game_summary_text {
    uint32 sections;
    uint16 rows[game_summary_sections];
    uint16 string_count;
    uint32 bytes_used;
    char strings[game_summary_string_bytes];
};

// At game over (0), when a network game is abandoned (1), from the in-game menu's
// quit (1 during an on-screen notice, else 2). All zero without a local player.
void build_game_results(int16 end_kind);
game_results *get_game_results();
// After the results went to the matchmaking service.
void mark_game_results_sent();
// On the way into the post-game state, after the veterans were saved.
void build_game_summary_text();
game_summary_text *get_game_summary_text();
// The string at the offset; the offset moves past it while it stays inside the block.
const char *next_game_summary_string(const game_summary_text *text, int32 *offset);
void append_summary_string(game_summary_text *text, const char *string);
// New map: both cleared.
void clear_game_results();
const char *game_type_name();
const char *game_type_description();

} // namespace vask
