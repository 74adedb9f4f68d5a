// Least stand-in for model animations until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/model_animations.h"

namespace vask {

void initialize_model_animations() {}
void update_model_animations() {}

} // namespace vask
