// Least stand-in for selection until the game interface subsystem is built; the
// entry file registers these with the shell.
#include "interface/selection.h"

#include "render/observer.h"

namespace vask {

void initialize_selection() {}
void initialize_selection_for_new_map() {}
void dispose_selection_for_map() {}

int32 handle_game_view_input(input_action *action)
{
    update_observer(action);
    return 0;
}

} // namespace vask
