// Least stand-in until the progress dialog is built with the shell's dialogs: the map
// set-up and the saved-game restore report their steps here, and nothing is shown.
#include "shell/progress_dialog.h"

namespace vask {

void open_loading_progress(tag, bool) {}
void advance_loading_progress() {}
void show_cache_note_step() {}
void close_loading_progress() {}

void open_restore_progress(int16) {}
void advance_restore_progress() {}
void close_restore_progress() {}

} // namespace vask
