// Least stand-in until the frame drawing and input dispatch are built: the world
// advances while a game runs; nothing is drawn over the window yet.
#include "shell/frame_drawing.h"

#include "shell/main_loop.h"
#include "shell/oker_x11.h"
#include "shell/vask.h"

namespace vask {

bool update_and_draw_frame(int16 elapsed, bool interface_only)
{
    if (!interface_only && game_is_running() && elapsed > 0)
        update_world(elapsed);
    return false;
}

void redraw_screen() { update_and_draw_frame(0, true); }

int game_event_filter(const SDL_Event *event) { return oker_selectionfilter(event); }

} // namespace vask
