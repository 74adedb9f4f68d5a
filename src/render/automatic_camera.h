// Least stand-in for the automatic camera and the camera modes until the renderer subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Per world tick.
void choose_automatic_camera_target_if_enabled();
// Per world tick.
void update_map_action_camera_if_enabled();

} // namespace vask
