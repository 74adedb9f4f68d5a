// The level chooser ('nega') and the new game parameters of a single-player level,
// named on the command line, asked for by the main menu or chosen in the chooser.
#pragma once

#include "shell/new_game_parameters.h"

namespace vask {

// A single-player level's parameters: the named level, or the one the player chooses
// (false when he cancels, leaving the record as it was). The record is filled from a
// cleared one: nothing of its earlier bytes is kept.
bool new_game_parameters_for_level(new_game_parameters *parameters, tag map_tag);
bool choose_level_parameters(new_game_parameters *parameters, tag map_tag);

// The level chooser ('nega'): the levels reached so far with their pictures; the
// chosen level's tag and the tag file holding it, or NONE when cancelled.
tag choose_level(int16 *file_index);

enum level_chooser_item : int16 {
    _level_ok = 1,
    _level_cancel = 2,
    _level_list = 3,
    _level_picture = 4,
};
constexpr uint32 single_player_level_flag = 0x10000;

} // namespace vask
