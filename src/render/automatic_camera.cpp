// Least stand-in for the automatic camera and the camera modes until the renderer subsystem is built; the
// entry file registers these with the shell.
#include "render/automatic_camera.h"

namespace vask {

void choose_automatic_camera_target_if_enabled() {}
void update_map_action_camera_if_enabled() {}

} // namespace vask
