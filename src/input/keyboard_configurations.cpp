// Least stand-in until the keyboard configurations are built: the start-up steps
// that load the "input" record and install the key help do nothing yet.
#include "input/keyboard_configurations.h"

namespace vask {

void initialize_keyboard_configurations() {}
void install_key_help() {}

} // namespace vask
