// Placed models: instances of model definitions standing on the terrain. Until the
// terrain's cells are here this module holds the models' lifecycle over the
// definition groups they load (models and geometries).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up: the "model" and "geometry" groups.
void initialize_models();
// Map set-up: both groups made valid for the new map.
void initialize_models_for_new_map();
// Map end: the model definitions, then the geometries, are disposed of.
void dispose_models();

} // namespace vask
