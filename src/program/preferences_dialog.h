// The preferences dialog ('pref'): one frame of four panes, each owned by the module
// of one preference record (the game, the sound, the screen, the keyboard). The main
// menu's preferences row runs it; it returns when the player accepts or cancels.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// A pane: messages 0 open (fill the items from the record), 2 item hit, 3 accept
// (store the items into the record), 4 cancel; the answer is not used.
using preferences_pane = int16 (*)(void *dialog, int16 message, int16 item);

enum preferences_pane_message : int16 {
    _pane_open = 0,
    _pane_item_hit = 2,
    _pane_accept = 3,
    _pane_cancel = 4,
};

enum preferences_dialog_item : int16 {
    _preferences_ok = 1,
    _preferences_cancel = 2,
    _sound_volume_slider = 4,
    _sound_option_box = 5,
    _sound_second_option_box = 6,
    _preferences_shown_item = 15,
};

constexpr tag preferences_dialog_tag = four_cc("pref");

void preferences_dialog();
// The sound pane (the "sound" record of the sound manager).
int16 sound_preferences_pane(void *dialog, int16 message, int16 item);

} // namespace vask
