// Least stand-in until the input action queue is built: the 30 Hz timer counts
// ticks and advances the real-time clock; each main-loop pass takes the count as
// its elapsed time.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step: the queue; then the 30 Hz timer, whose stop is registered with atexit.
void initialize_action_queue();
void start_input_timer();
void stop_input_timer();
// Start-up switches input on before the main loop and off after it.
void set_input_enabled(bool enabled);
// Once per main-loop pass: the number of actions taken since the last pass.
int16 process_input_actions();
void flush_input_actions();
void post_typed_key(int16 key_code, bool shift, bool option);

} // namespace vask
