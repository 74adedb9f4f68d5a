// Least stand-in for CD audio until the sound subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void open_cd_audio();
// When the tag files are on a CD-ROM that is not mounted.
void eject_cd();

} // namespace vask
