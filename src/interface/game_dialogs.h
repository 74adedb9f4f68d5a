// The game's dialogs of a level: the pregame narration, the level's end (victory or
// defeat with its report, or the epilogue), the in-game menu and the tips, and the
// post-game report of a film or saved game. The game-state machine opens the
// narration and the level's end; the status bar opens the menu and the tips; the
// scoring module opens the report. Calls above the game interface (game states,
// levels, films, sound and networking) go through the table the program registers.
#pragma once

#include "bitmap_dialogs/dialogs.h"
#include "cseries/hooks.h"

namespace vask {

struct game_dialog_hooks {
    // The program: game states, levels and the film.
    hook<void(int16 state)> request_game_state{"request_game_state"};
    hook<bool(tag map_tag, bool at_once)> start_level{"start_level"};
    hook<bool()> revert_to_saved_game{"revert_to_saved_game"};
    // The saved-game chooser; the chosen game is restored (false: none chosen).
    hook<bool()> load_saved_game{"load_saved_game"};
    hook<void()> quit_current_game{"quit_current_game"};
    hook<bool(const char *name)> save_film_as{"save_film_as"};
    // A notice the player reads and dismisses (a title and a text) before the game goes
    // on: the program's notice dialog in front.
    hook<void(const char *title, const char *text)> show_notice{"show_notice"};
    // The status bar's menu button, pressed when the menu closes.
    hook<void()> press_status_bar_menu_button{"press_status_bar_menu_button"};
    // Networking: whether this machine hosts the game.
    hook<bool()> is_network_host{"is_network_host"};
    // Sound and media.
    hook<int16(tag map_tag, int16 slot)> play_scenario_movie{"play_scenario_movie"};
    hook<void(tag sound_tag)> play_narration_sound{"play_narration_sound"};
    hook<void()> update_sounds{"update_sounds"};
    hook<bool()> sounds_playing{"sounds_playing"};
    hook<void(int16 ticks)> fade_out_all_sounds{"fade_out_all_sounds"};
    hook<void(tag ambient_tag)> set_background_ambient_sound{"set_background_ambient_sound"};
    hook<void(int16 ticks)> fade_out_cd_audio{"fade_out_cd_audio"};
    // The simulation: the description of the game type (the tips' objectives outside
    // a single-player game).
    hook<const char *()> game_type_description{"game_type_description", [] { return ""; }};
};
game_dialog_hooks &get_game_dialog_hooks();

enum game_outcome : int16 {
    _outcome_won = 1,
    _outcome_second = 2,   // the map's alternative next level
    _outcome_lost = 3,
};

// ---- The level's end.
struct level_end_plan {
    int16 picture_sequence;   // 0 victory, 1 defeat
    int16 default_step;       // 2 next level, 3 revert or restart
    bool victory;
};
level_end_plan plan_level_end(int16 outcome, bool has_alternative);
// The map a step starts: the next level (the alternative after the second outcome).
tag level_end_next_map(int16 step, int16 outcome, tag next_level, tag alternative_level);
// When a game ends (the world update), with the game's end reason.
void set_game_outcome(int16 outcome);
int16 get_game_outcome();
// On entering the state that ends a single-player level; always ends by requesting a
// game state or starting a level. The tutorial shows no level-end dialog: won, it says
// that the training is complete (string list '00te': the title, then the text) and
// goes to the main menu.
void show_level_end_dialog(tag map_tag);
void show_level_epilogue();
// Passes of the frontmost dialog until item 1 (a scrolling text) is clicked; a
// dialog without that item counts as skipped.
void wait_for_scrolling_text(dialog *d);

// ---- The in-game menu.
// The items shown for a game type (bit n shows item n); 0 for a type without a menu.
uint32 game_menu_mask(int16 game_type);
bool show_game_menu();
void game_menu_item_hit(dialog *d, int16 item);
// When a game ends.
void close_game_menu();
bool game_menu_is_open();

// ---- The tips.
// The tip to start at: the stored one held to the list (none when there are no tips).
int16 clamp_tip(int16 stored, int16 count);
int16 next_tip(int16 tip, int16 count);
bool show_game_tips_dialog(bool pause);
// The objectives the tips list in a single-player game (or a film that keeps its
// player's view): the map's text pages reached so far, by string index, each done
// (dimmed) but the current one. Answers the number of rows written (at most maximum),
// or -1 when the game lists none (the game type's description stands instead).
struct level_objective {
    int16 string;
    bool done;
};
int16 get_level_objectives(level_objective *rows, int16 maximum);
// The tips' objectives list (its item in the dialog) set up and filled with those
// objectives of the page list: each a bullet and the page's text, in as many rows as
// the text needs; the list opens on the current (not done) objective.
void fill_level_objectives(dialog *d, int16 item, int16 page_list, const level_objective *objectives, int16 count);
// One objective's rows (selectable while current); answers its first row, NONE when
// none could be added.
int16 add_level_objective(dialog *d, int16 item, const char *text, int32 id, bool current);
void game_tips_item_hit(dialog *d, int16 item);
// When a game ends.
void close_game_tips_dialog();
bool game_tips_dialog_is_open();

// ---- The pregame narration.
constexpr int16 maximum_narration_cues = 19;
// The timetable in a sequence name: numbers of seconds separated by commas, summed,
// each running total in milliseconds; answers the number of cues.
int16 parse_narration_cues(const char *name, uint32 *cues);
// The page shown e milliseconds after the start; NONE without cues.
int16 narration_page(const uint32 *cues, int16 count, uint32 elapsed);
// On entering the state that starts a level: the narration, then the map's movie;
// answers the movie's result.
int16 show_pregame_narration(tag map_tag);

// ---- The post-game report.
void show_postgame_report_dialog();
// When a game ends.
void close_postgame_report_dialog();
void postgame_report_item_hit(dialog *d, int16 item);
// Enables the view buttons by what the game offers.
void postgame_report_enable_views(dialog *d);
// Shows a list or graph view when it is available; an unavailable one changes nothing.
void show_postgame_report_view(dialog *d, int16 mode, bool graph);
void postgame_report_highlight_button(dialog *d, int16 item);
bool postgame_report_is_open();

} // namespace vask
