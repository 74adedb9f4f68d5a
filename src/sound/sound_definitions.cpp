// Least stand-in for sound definitions until the sound subsystem is built; the
// entry file registers these with the shell.
#include "sound/sound_definitions.h"

namespace vask {

void allocate_sound_list_definitions() {}

} // namespace vask
