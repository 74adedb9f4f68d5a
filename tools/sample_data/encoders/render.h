// How the renderer's and the camera's stored bytes are made: the observer physics
// constants ('obpc').
#pragma once

#include "render/observer.h"

#include <vector>

namespace sample_data {

std::vector<vask::uint8> observer_constants_tag_bytes(const vask::observer_physics_constants &constants);

} // namespace sample_data
