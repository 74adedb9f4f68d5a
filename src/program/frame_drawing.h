// Frame drawing and input dispatch: each main-loop pass hands every input action to
// the global keys, the dialogs and the game view, then advances the world, draws the
// world view and the dialogs over it and presents the changed parts of the screen.
// The game's SDL event filter also follows middle-button drags, which scroll the camera.
#pragma once

#include "cseries/cseries.h"
#include "cseries/rectangles.h"

#include <SDL/SDL.h>

namespace vask {

struct input_action;

// Once per main-loop pass with the input actions the pass took; true when the frame
// was presented.
bool update_and_draw_frame(int16 elapsed, bool interface_only);
// How long the main loop may sleep after this pass while nothing comes in, in
// milliseconds: 0 when it waits only for the input timer's next tick. An untouched
// menu, or a paused game whose view shows nothing that changes by itself, need no pass
// until the player does something; a paused view whose text fades or whose map blinks
// needs its pass by the tick it changes. Only after a second of passes that changed
// nothing, so that the cursor and the dialogs follow the player as before.
uint32 idle_wait_allowance();
// The parts of frames sent to the screen since the program started (tests).
uint32 frames_presented();
// Answers whether the view was drawn at half size.
bool draw_world_view(int16 elapsed, const screen_rectangle *rectangle);
// Answers whether dialogs were drawn; a cleared screen widens the update rectangle.
bool draw_interface(const screen_rectangle *rectangle, screen_rectangle *update_rectangle, bool force);
// The progress dialog's redraw.
void redraw_screen();
// Nonzero when the action was used up.
int32 dispatch_input_action(input_action *action);
int32 handle_global_keys(input_action *action);
// Whether Control with keypad plus or minus wins or loses a single-player level at
// once: keys for testing, off unless the game was started with --test-keys (main sets
// it before the main loop runs). Ordinary play never ends a level by them.
void allow_level_end_keys(bool allowed);
bool level_end_keys_are_allowed();
// The game's SDL event filter, installed at start-up; runs on SDL's event thread.
int game_event_filter(const SDL_Event *event);
void scroll_camera_by_mouse_drag();
// Whether the local player has a team still in the game (the map set-up shows the
// control bar's chat with it).
bool local_team_exists();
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

} // namespace vask
