// What the program's menus and dialogs (the main menu and the background picture, the
// progress dialog, the film and saved-game choosers, the preferences, keyboard and
// password dialogs, the level chooser) share: the dialog toolkit's and the game
// interface's headers they call directly, the sizes of the records they pass, and the
// few calls whose form the program adapts for them.
#pragma once

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/dialog_definitions.h"
#include "bitmap_dialogs/dialogs.h"
#include "bitmap_dialogs/edit_text.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/list_model.h"
#include "bitmap_dialogs/picture_control.h"
#include "bitmap_dialogs/progress_control.h"
#include "bitmap_dialogs/slider_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "bitmap_dialogs/string_list_control.h"
#include "cseries/cseries.h"
#include "cseries/rectangles.h"
#include "cseries/string_utilities.h"
#include "graphics/bitmap_text.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "interface/entry_point_cache.h"
#include "interface/game_controls.h"
#include "interface/game_dialogs.h"
#include "interface/status_bar.h"
#include "interface/game_list_controls.h"
#include "interface/interface.h"
#include "interface/picture_controls.h"
#include "interface/player_list_controls.h"
#include "networking/network_game.h"
#include "sound/cutscenes.h"
#include "sound/sound_manager.h"

namespace vask {

constexpr int16 no_dialog_timer = -1;
constexpr int32 game_entry_size = 712;
constexpr int32 network_reason_size = 256;

// The sound manager's loaded "sound" preference record, or none.
sound_preferences *loaded_sound_preferences();

// A dialog of the program opened in front without a timer: its background sequence 0 of
// a collection (kept when the collection is missing), Return hitting the default item
// and Escape the cancel item. None when it cannot be opened.
dialog *open_shell_dialog(tag code, tag background, int16 default_item, int16 cancel_item, uint16 flags);

// A failure the player must know of (a file that cannot be read or written): a dialog
// in front saying what could not be done and why, until OK (or Return, or Escape)
// closes it. Without the dialog in the data the two lines go to the log alone.
void show_problem_dialog(const char *what, const char *why);
// A notice the player reads and dismisses: the same dialog in front, its title and
// text, until OK (or Return, or Escape) closes it; the log keeps it too.
void show_notice_in_front(const char *title, const char *text);
// Once per main-loop pass: when the film being recorded was cut (a full disk), says so
// in front, with where it stops and the system's reason, once: at once in a game of
// this machine alone (which waits meanwhile), a network game once it is over, or in
// front of the level's end or the menus.
void tell_if_film_cut();
// After a dialog that saved preferences: when saves failed since the failures were
// last forgotten (forget_preferences_save_failure), says so in front, a notice for each
// record that could not be written, with its file and the system's reason, and deals
// with the report they left pending.
void tell_if_preferences_not_saved();

} // namespace vask
