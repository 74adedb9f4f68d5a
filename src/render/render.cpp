// Least stand-in for the renderer until the renderer subsystem is built; the
// entry file registers these with the shell.
#include "render/render.h"

namespace vask {

void initialize_render() {}

} // namespace vask
