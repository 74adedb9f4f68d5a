// Least stand-in until films and saved games are built: nothing is recorded and a
// playback has no commands to feed.
#pragma once

#include "cseries/cseries.h"

namespace vask {

struct new_game_parameters;

// Start-up step.
void initialize_recording();
// Every new map and every map disposal.
void start_recording(const new_game_parameters *parameters);
void dispose_recording_for_map();
// Each command taken in by the world clock.
void record_command(const void *command);
// The command intake of a playback.
void read_film_commands(int16 ticks);
// Run by the game-state machine when a saved game is restored.
void restore_saved_game();
void finish_recording();

} // namespace vask
