// The map actions' table of calls upward, filled by the program at start-up.
#include "map_actions/map_action_hooks.h"

namespace vask {

map_action_hook_procedures &get_map_action_hooks()
{
    static map_action_hook_procedures hooks;
    return hooks;
}

} // namespace vask
