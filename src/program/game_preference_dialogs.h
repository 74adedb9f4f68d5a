// The game preference dialogs: the parental lock's two password dialogs and the game
// pane of the preferences dialog, over the shell's "game" preference record.
#pragma once

#include "shell/game_preferences.h"

namespace vask {

// The two password dialogs: 'nobp' asks twice for a new password and stores it
// (the record is saved with its next save), 'nobu' asks until the stored one is typed.
// Both answer false when cancelled or when the dialog cannot be opened.
bool set_parental_lock_password();
bool check_parental_lock_password();

enum password_dialog_item : int16 {
    _password_ok = 1,
    _password_cancel = 2,
    _password_text = 3,
    _password_again = 4,
};

// The game pane of the preferences dialog (messages: 0 open, 2 item hit, 3 accept,
// 4 cancel); nothing happens while the record is not loaded. Answers 1.
int16 game_preferences_pane(void *dialog, int16 message, int16 item);

enum game_pane_item : int16 {
    _game_pane_difficulty_list = 14,
    _game_pane_lock_button = 15,
    _game_pane_switch_box = 16,
    _game_pane_difficulty_text = 18,
    _game_pane_status_bar_box = 22,
    _game_pane_control_bar_box = 23,
};

} // namespace vask
