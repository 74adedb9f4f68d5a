// Least stand-in until the keyboard configurations are built: start-up's two
// keyboard steps find nothing to set up yet.
#pragma once

namespace vask {

// Start-up step: the current input settings.
void initialize_keyboard_configurations();
// Start-up step: the key-help render hook.
void install_key_help();

} // namespace vask
