// Least stand-in for the level dialogs until the game interface subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// On entering the state that starts a level.
void show_pregame_narration(tag map_tag);
// When a single-player level has finished.
void show_level_end_dialog(tag map_tag);
// When the postgame has ended.
void set_game_outcome(int16 end_reason);
// When a game ends.
void close_postgame_report_dialog();
// When a game ends.
void close_game_menu();
// When a game ends.
void close_game_tips_dialog();

} // namespace vask
