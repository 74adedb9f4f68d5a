// The renderer's own passes of the scene build: the landscape (the visible terrain as
// triangles, two cells by two at a time, by the mesh's level of detail) and the
// placed models. build_view_scene calls them after the other subsystems' passes.
#pragma once

#include "render/render_scene.h"

namespace vask {

void render_landscape(view_data *view, visible_region *region);
void render_models(view_data *view, visible_region *region);

} // namespace vask
