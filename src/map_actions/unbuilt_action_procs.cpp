// The one stand-in for the action procedures not built yet (harassing, pursuit,
// legions, leaders, platoons, waves, the camera, effects and the rest): a level
// that names them still runs. Each such action is reported failed once, with its
// code, and deactivated.
#include "cseries/errors.h"
#include "cseries/string_utilities.h"
#include "map_actions/action_procs.h"
#include "map_actions/map_actions.h"

namespace vask {

int16 unbuilt_action_proc(int16 action)
{
    debug_print("### map action %s: no procedure for '%s' yet; the action fails and ends\n",
                get_map_action_name(action), tag_to_string(get_map_action_type(action)));
    // Finished without success: the driver reports the failure and deactivates it.
    return _action_finished;
}

} // namespace vask
