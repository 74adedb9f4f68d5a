// Least stand-in for interface announcements until the sound subsystem is built; the
// entry file registers these with the shell.
#include "sound/interface_sounds.h"

namespace vask {

void initialize_interface_sounds() {}
void update_interface_sounds(int16) {}
void queue_interface_sound(int16) {}

} // namespace vask
