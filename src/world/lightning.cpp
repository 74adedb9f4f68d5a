// Least stand-in for lightning until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/lightning.h"

namespace vask {

void initialize_lightning() {}
void update_lightning() {}

} // namespace vask
