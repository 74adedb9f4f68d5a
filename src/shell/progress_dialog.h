// Least stand-in until the progress dialog is built with the shell's dialogs: map
// set-up and the restore of a saved game call these; nothing is shown yet.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Map set-up: the loading progress of a map (with the CD-ROM cache note when asked).
void open_loading_progress(tag map_tag, bool show_cache_note);
void advance_loading_progress();
void show_cache_note_step();
void close_loading_progress();

// The fast replay of a saved game.
void open_restore_progress(int16 steps);
void advance_restore_progress();
void close_restore_progress();

} // namespace vask
