// Least stand-in for the sound manager until the sound subsystem is built; the
// entry file registers these with the shell.
#include "sound/sound_manager.h"

#include "shell/shell.h"

namespace vask {

void initialize_sounds() {}
void update_sounds(int16) {}
void set_sounds_muted(bool) {}
bool sound_is_enabled() { return !get_shell_options().nosound; }
int16 get_master_volume() { return int16(256); }
void *get_sound_preferences() { return nullptr; }
void refresh_sound_channels() {}

} // namespace vask
