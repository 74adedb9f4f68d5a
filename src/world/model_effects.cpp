// Least stand-in for model effects until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/model_effects.h"

namespace vask {

void initialize_model_effects() {}
void update_model_effects() {}

} // namespace vask
