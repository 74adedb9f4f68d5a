// Least stand-in for placed models and geometries until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/models.h"

namespace vask {

void initialize_models() {}

} // namespace vask
