// Frame drawing and input dispatch: each main-loop pass hands every input action to
// the global keys, the dialogs and the game view, then advances the world, draws the
// world view and the dialogs over it and presents the changed parts of the screen.
// The game's SDL event filter also follows middle-button drags, which scroll the camera.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "cseries/rectangles.h"

#include <SDL/SDL.h>

namespace vask {

struct input_action;
struct bitmap_data;

// Once per main-loop pass with the input actions the pass took; true when the frame
// was presented.
bool update_and_draw_frame(int16 elapsed, bool interface_only);
// Answers whether the view was drawn at half size.
bool draw_world_view(int16 elapsed, const screen_rectangle *rectangle);
// Answers whether dialogs were drawn; a cleared screen widens the update rectangle.
bool draw_interface(const screen_rectangle *rectangle, screen_rectangle *update_rectangle, bool force);
// The progress dialog's redraw.
void redraw_screen();
// Nonzero when the action was used up.
int32 dispatch_input_action(input_action *action);
int32 handle_global_keys(input_action *action);
// The game's SDL event filter, installed at start-up; runs on SDL's event thread.
int game_event_filter(const SDL_Event *event);
void scroll_camera_by_mouse_drag();
// Marks a rectangle of the game view for redrawing in every dialog, below the status bar.
void invalidate_game_view_rect(const screen_rectangle *rectangle);

// The middle-button drag as the event filter last left it (tests).
struct mouse_drag_record {
    int32 dragging;
    uint32 moved_count;
    uint32 previous_x, previous_y;
    uint32 current_x, current_y;
};
mouse_drag_record get_mouse_drag_record();

// The pointer in interface coordinates, where the cursor is drawn into the screen bitmap.
void interface_mouse_position(int16 *x, int16 *y);

// What the frame and the dispatch ask of the dialog manager (subsystem 7), registered
// by the program tables at start-up. Rectangles are in interface coordinates. An
// entry does nothing (or answers 0) until then.
struct dialog_manager_hooks {
    // Each input action, after the global keys: nonzero when a dialog used it.
    hook<int32(input_action *action)> dialogs_handle_event{"dialogs_handle_event"};
    // The interface pass, in this order: idle time, the rectangle to draw (and
    // whether a dialog asks for a cleared screen), the drawing.
    hook<void()> idle_dialogs{"idle_dialogs"};
    hook<int32(screen_rectangle *rectangle, uint32 *clear_screen)> get_dialogs_update_rect{"get_dialogs_update_rect"};
    hook<int32(bitmap_data *port)> draw_dialogs{"draw_dialogs"};
    // The world view was drawn under the dialogs.
    hook<void(const screen_rectangle *rectangle)> invalidate_dialogs_rect{"invalidate_dialogs_rect"};
    hook<int32(const screen_rectangle *rectangle)> rect_under_dialogs{"rect_under_dialogs"};
    // Last of the disposal of a map.
    hook<void()> check_dialog_list{"check_dialog_list"};
};
dialog_manager_hooks &get_dialog_manager_hooks();
// The dialog toolkit's own procedures in every entry (register_vask_tables, and the
// tests that drive real dialogs).
void register_dialog_manager_hooks();

} // namespace vask
