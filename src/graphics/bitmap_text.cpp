// Least stand-in for fonts until the graphics subsystem is built; the
// entry file registers these with the shell.
#include "graphics/bitmap_text.h"

namespace vask {

void initialize_fonts() {}

} // namespace vask
