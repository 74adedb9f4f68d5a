// Least stand-in until the frame drawing and input dispatch are built: the world
// advances while a game runs and each input action is offered to the dialogs;
// nothing is drawn over the window yet.
#include "shell/frame_drawing.h"

#include "shell/main_loop.h"
#include "shell/oker_x11.h"
#include "shell/vask.h"

namespace vask {

namespace {
dialog_manager_procedures dialog_procedures = {};
} // namespace

bool update_and_draw_frame(int16 elapsed, bool interface_only)
{
    if (!interface_only && game_is_running() && elapsed > 0)
        update_world(elapsed);
    return false;
}

void redraw_screen() { update_and_draw_frame(0, true); }

int32 dispatch_input_action(input_action *action)
{
    return dialog_procedures.dialogs_handle_event ? dialog_procedures.dialogs_handle_event(action) : 0;
}

int game_event_filter(const SDL_Event *event) { return oker_selectionfilter(event); }

void set_dialog_manager_procedures(const dialog_manager_procedures *procedures)
{
    dialog_procedures = procedures ? *procedures : dialog_manager_procedures{};
}

const dialog_manager_procedures *get_dialog_manager_procedures() { return &dialog_procedures; }

} // namespace vask
