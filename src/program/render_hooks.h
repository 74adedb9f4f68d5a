// The renderer's and the camera's places in the program's tables: map set-up and
// disposal, the frame drawing, films' snapshots and camera, the screen's render hook
// and the game view's input. register_vask_tables calls these while it fills them.
#pragma once

#include "graphics/screen.h"
#include "input/action_queue.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "world/mesh.h"

namespace vask {

// Start-up, once: the renderer's own render hooks.
void register_render_hooks();
void fill_render_setup_procedures(map_setup_hooks &m);
void fill_render_dispose_procedures(map_dispose_hooks &d);
void fill_render_recording_procedures(recording_hooks &r);
void fill_render_screen_hooks(screen_hooks &s);
void fill_render_pointer_procedures(action_queue_hooks &p);
// The mesh's calls into the renderer: media coverage, point in media, terrain changes.
void fill_render_mesh_procedures(mesh_hooks &m);

} // namespace vask
