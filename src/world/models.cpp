// Placed models: the lifecycle of the model and geometry definition groups; the
// shell's start-up, map set-up and map end call it.
#include "world/models.h"

#include "world/geometry_definitions.h"
#include "world/model_definitions.h"

namespace vask {

void initialize_models()
{
    initialize_model_definitions();
    initialize_geometry_definitions();
}

void initialize_models_for_new_map()
{
    initialize_geometry_definitions_for_new_map();
    initialize_model_definitions_for_new_map();
}

void dispose_models()
{
    dispose_model_definitions();
    dispose_geometry_definitions();
}

} // namespace vask
