// Least stand-in for CD audio until the sound subsystem is built; the
// entry file registers these with the shell.
#include "sound/cd_audio.h"

namespace vask {

void open_cd_audio() {}
void eject_cd() {}

} // namespace vask
