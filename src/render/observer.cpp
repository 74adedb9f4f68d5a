// Least stand-in for the camera until the renderer subsystem is built; the
// entry file registers these with the shell.
#include "render/observer.h"

namespace vask {

void initialize_observer() {}

} // namespace vask
