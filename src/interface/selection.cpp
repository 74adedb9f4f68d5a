// Least stand-in for selection until the game interface subsystem is built; the
// entry file registers these with the shell.
#include "interface/selection.h"

namespace vask {

void initialize_selection() {}

} // namespace vask
