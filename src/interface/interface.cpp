// Least stand-in for the interface definition and the cursor until the game interface subsystem is built; the
// entry file registers these with the shell.
#include "interface/interface.h"

namespace vask {

void initialize_interface() {}

} // namespace vask
