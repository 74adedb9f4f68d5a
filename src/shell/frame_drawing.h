// Least stand-in until the frame drawing and input dispatch are built: advances the
// world on each main-loop pass, offers each input action to the dialogs and hands
// SDL's events to the clipboard filter. The calls into the dialog manager are a
// table that the entry file registers at start-up.
#pragma once

#include "cseries/cseries.h"

#include <SDL/SDL.h>

namespace vask {

struct input_action;
struct screen_rectangle;
struct bitmap_data;

// Once per main-loop pass with the input actions the pass took.
bool update_and_draw_frame(int16 elapsed, bool interface_only);
void redraw_screen();
// Each input action of a pass, in queue order; nonzero when something used it.
int32 dispatch_input_action(input_action *action);
// The game's SDL event filter, installed at start-up; runs on SDL's event thread.
int game_event_filter(const SDL_Event *event);

// What the main loop asks of the dialog manager (subsystem 7). Rectangles are in
// interface coordinates. An empty entry does nothing (or answers 0).
struct dialog_manager_procedures {
    // Each input action, after the global keys: nonzero when a dialog used it.
    int32 (*dialogs_handle_event)(input_action *action);
    // The interface pass, in this order: idle time, the rectangle to draw (and
    // whether a dialog asks for a cleared screen), the drawing.
    void (*idle_dialogs)();
    int32 (*get_dialogs_update_rect)(screen_rectangle *rectangle, uint32 *clear_screen);
    int32 (*draw_dialogs)(bitmap_data *port);
    // The world view was drawn under the dialogs.
    void (*invalidate_dialogs_rect)(const screen_rectangle *rectangle);
    int32 (*rect_under_dialogs)(const screen_rectangle *rectangle);
    // Last of the disposal of a map.
    void (*check_dialog_list)();
};
void set_dialog_manager_procedures(const dialog_manager_procedures *procedures);
const dialog_manager_procedures *get_dialog_manager_procedures();

} // namespace vask
