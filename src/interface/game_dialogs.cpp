// Least stand-in for the level dialogs until the game interface subsystem is built; the
// entry file registers these with the shell.
#include "interface/game_dialogs.h"

namespace vask {

void show_pregame_narration(tag) {}
void show_level_end_dialog(tag) {}
void set_game_outcome(int16) {}
void close_postgame_report_dialog() {}
void close_game_menu() {}
void close_game_tips_dialog() {}

} // namespace vask
