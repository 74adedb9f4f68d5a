// Least stand-in for media definitions until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/media.h"

namespace vask {

void allocate_media_definitions() {}

} // namespace vask
