// Least stand-in until films and saved games are built: the world clock and the
// map set-up call these; none of them keeps anything yet.
#include "shell/recording.h"

namespace vask {

void initialize_recording() {}
void start_recording(const new_game_parameters *) {}
void dispose_recording_for_map() {}
void record_command(const void *) {}
void read_film_commands(int16) {}
void restore_saved_game() {}
void finish_recording() {}

} // namespace vask
