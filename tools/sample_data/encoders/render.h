// How the renderer's and the camera's stored bytes are made: the observer physics
// constants ('obpc') and the render variables ('reva').
#pragma once

#include "render/observer.h"
#include "render/render_variables.h"

#include <vector>

namespace sample_data {

std::vector<vask::uint8> observer_constants_tag_bytes(const vask::observer_physics_constants &constants);
std::vector<vask::uint8> render_variables_tag_bytes(const vask::render_variables &variables);

} // namespace sample_data
