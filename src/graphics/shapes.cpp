// Least stand-in for collections until the graphics subsystem is built; the
// entry file registers these with the shell.
#include "graphics/shapes.h"

namespace vask {

void initialize_shapes() {}

} // namespace vask
