// The film and saved-game choosers ('serd', 'opsg') and the save-name dialog ('sagd'),
// opened by the main menu, the game menu and the writing of a saved game.
#pragma once

#include "shell/recording.h"

namespace vask {

// The film chooser: on a choice the film is opened for playback into the parameters.
bool choose_film(new_game_parameters *parameters);
// The saved-game chooser: on a choice the saved game is read (read_saved_game).
bool choose_saved_game_file(new_game_parameters *parameters, int32 *saved_tick, saved_game_view *view);
// Asks for the name of a new saved game beside its snapshot. True when the player
// accepted a name; the new 'save' tag's subgroup, or NONE when it could not be made.
bool name_saved_game_dialog(const uint16 *pixels, int16 width, int16 height, int16 format, tag *subgroup);
// A copy of the working film under a name the player chooses (proposed: name, or the
// default copy name).
bool save_film_as(const char *name);

enum film_chooser_item : int16 {
    _chooser_ok = 1,
    _chooser_cancel = 2,
    _film_list = 3,
    _film_description = 5,
    _film_players = 6,
    _film_save_copy = 7,
    _film_delete = 8,
    _film_play_working = 9,
    _film_rename = 13,
    _saved_game_list = 4,
    _saved_game_snapshot = 5,
    _saved_game_delete = 6,
    // Both choosers: how many files of their folder could not be read, and where the
    // reasons are (hidden when every file could be read).
    _chooser_unreadable_files = 20,
    _save_name_text = 3,
    _save_name_list = 4,
    _save_name_snapshot = 6,
};


} // namespace vask
