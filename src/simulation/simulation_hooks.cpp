// The simulation's outward calls and their do-nothing defaults; the program's top
// registers the real procedures at start-up.
#include "simulation/simulation_hooks.h"

namespace vask {

namespace {

simulation_hook_procedures hooks;
simulation_world_hooks world;

} // namespace

simulation_hook_procedures &get_simulation_hooks() { return hooks; }
simulation_world_hooks &get_simulation_world_hooks() { return world; }

void reset_simulation_hooks()
{
    hooks = simulation_hook_procedures{};
    world = simulation_world_hooks{};
}

marker_data *find_unit_marker_by_identifier(int16 identifier) { return world.find_unit_marker(identifier); }

marker_data *find_unit_marker_by_scan(int16 identifier)
{
    const int16 count = world.unit_marker_count();
    for (int16 i = 0; i < count; ++i) {
        marker_data *marker = world.get_unit_marker(i);
        if (marker && marker->identifier == identifier)
            return marker;
    }
    return nullptr;
}

} // namespace vask
