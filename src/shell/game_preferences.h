// The "game" preference record: interface switches, difficulty, the levels reached,
// the launch count, the next tip and the parental-lock password. Loaded at start-up,
// saved when it changes and at exit; the preferences dialog edits it.
#pragma once

#include "cseries/cseries.h"

namespace vask {

struct preference_record;

constexpr int16 maximum_reached_levels = 300;
constexpr int32 parental_lock_password_size = 64;

enum game_preference_flags : uint32 {
    _game_pref_parental_lock = 0x1,
    _game_pref_static_main_menu = 0x2,
    _game_pref_overhead_map_at_start = 0x4,   // the game pane's switch: the overhead map opens as a level starts
    _game_pref_warn_network_unusable = 0x8,
    _game_pref_status_bar_shown = 0x10,
    _game_pref_control_bar_shown = 0x20,
    _game_pref_film_keeps_player_view = 0x80,
    _game_pref_open_tips = 0x100,
};

struct game_preferences {
    uint32 flags;                       // 0
    int16 difficulty;                   // 4: 0..4
    int16 reached_level_count;          // 6: 0..300
    tag reached_levels[maximum_reached_levels]; // 8
    uint16 launch_count;                // 1208
    int16 next_tip;                     // 1210
    // 1212: the parental-lock password as a salted hash (first byte 0 when none).
    char parental_lock_password[parental_lock_password_size];
};
static_assert(sizeof(game_preferences) == 1276);

extern preference_record game_preferences_record;

// Start-up: loads the record (defaults when missing or invalid), counts the launch and saves it.
void initialize_game_preferences();
void save_game_preferences();
// The loaded record, or none before start-up loaded it.
game_preferences *get_game_preferences();
uint32 get_game_preferences_flags();
int16 get_game_preferences_difficulty();

bool game_preferences_level_reached(tag entry_point);
void game_preferences_add_level(tag entry_point);

// The parental lock. The password is kept as a salted hash; a password stored in
// clear by an older record is accepted once and then stored hashed.
void set_parental_lock_password_text(const char *password);
bool parental_lock_password_matches(const char *password);
bool parental_lock_password_is_set();

} // namespace vask
