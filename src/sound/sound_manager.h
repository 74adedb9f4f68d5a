// Least stand-in for the sound manager until the sound subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_sounds();
// Once per main-loop pass.
void update_sounds(int16 elapsed);
// While set no new sound starts.
void set_sounds_muted(bool muted);
// Whether sound is on.
bool sound_is_enabled();
// The "sound" record's master volume, 256 when there is none.
int16 get_master_volume();
// The loaded "sound" record (u16 flags at 0, u16 volume at 4), none while the sound
// manager keeps none.
void *get_sound_preferences();
// After the volume changed: the playing channels take it.
void refresh_sound_channels();

} // namespace vask
