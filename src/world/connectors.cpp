// Least stand-in for connectors until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/connectors.h"

namespace vask {

void initialize_connectors() {}
void update_connectors() {}

} // namespace vask
