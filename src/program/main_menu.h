// The main menu (game state 1): eight picture buttons over a background picture with
// the version text, one fixed table row per button; and the background dialog of
// the state that waits for the CD-ROM: a full-screen picture that waits for a click.
// The game-state machine builds and closes them when it enters and leaves the states.
#pragma once

#include "cseries/cseries.h"

namespace vask {

struct dialog;

enum main_menu_item : int16 {
    _menu_background_item = 1,
    _menu_new_game_item = 2,
    _menu_network_item = 3,
    _menu_continue_item = 4,
    _menu_films_item = 5,
    _menu_tutorial_item = 6,
    _menu_intro_item = 7,
    _menu_preferences_item = 8,
    _menu_quit_item = 9,
    _menu_version_item = 1000,
};

constexpr int16 number_of_main_menu_rows = 8;
constexpr int16 main_menu_background_sequence = 9;
constexpr const char *main_menu_version_text = "|iv1.3d|p";

// One row of the menu's table: the button, its picture and key, when it is enabled
// and what it does.
struct main_menu_row {
    int16 item;
    int16 sequence;
    int16 key;
    bool (*enabled)();
    void (*action)();
};
extern const main_menu_row main_menu_rows[number_of_main_menu_rows];

// The menu's dialog tags by screen size class (0 640 x 480, 1 800 x 600, 2 1024 x 768);
// each has a collection of the same tag.
tag main_menu_dialog_tag(int16 size_class);

// On entering state 1.
void build_main_menu();
void main_menu_dialog_proc(dialog *d, int16 item);
// Answers whether networking can be used; when it cannot, and show is set and the
// player has not turned the warning off, says why.
bool warn_if_network_unavailable(bool show);
// When state 1 is left.
void close_main_menu();
// The menu's film chooser: a chosen film is played (state 2) and the chooser comes
// back when the menu is entered again; answers whether one was chosen.
bool choose_film_from_menu();
dialog *get_main_menu_dialog();
int32 get_main_menu_idle_count();

// On entering state 14 ('prsc', next state 4).
void run_background_dialog(tag dialog_tag, int16 next_state);
void background_dialog_proc(dialog *d, int16 item);
// When states 0, 4 and 14 are left.
void close_background_dialog();
dialog *get_background_dialog();

} // namespace vask
