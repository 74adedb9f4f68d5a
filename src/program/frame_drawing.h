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

// What the frame and the dispatch need of the modules above the shell; the entry file
// registers them at start-up. An empty entry does nothing or answers 0, false or an
// empty rectangle.
struct frame_drawing_procedures {
    // Graphics: the screen's areas.
    void (*get_world_view_rectangle)(screen_rectangle *rectangle);
    void (*get_world_render_rectangle)(screen_rectangle *rectangle);
    void (*get_interface_rectangle)(screen_rectangle *rectangle);
    void (*get_drawable_screen_rectangle)(screen_rectangle *rectangle);
    // Graphics: the drawing bitmaps and the presentation. The screen bitmap's and a
    // presented source's rectangles are relative to the interface rectangle, a
    // presented destination is in screen coordinates (a smaller source is doubled).
    void *(*get_world_bitmap)(const screen_rectangle *rectangle);
    bool (*bitmap_is_half_size)(void *bitmap);
    void (*release_world_bitmap)();
    void *(*get_screen_bitmap)(const screen_rectangle *rectangle);
    void (*release_screen_bitmap)();
    void (*fill_bitmap_black)(void *bitmap);
    void (*update_screen_rectangle)(const screen_rectangle *source, const screen_rectangle *destination);
    // Graphics: the screen state's options; the toggles change the preferences and the
    // state together (high detail also changes the mode) and answer the new value.
    bool (*screen_high_detail)();
    bool (*screen_renderer_option)();
    bool (*toggle_high_detail)();
    bool (*toggle_renderer_option)();
    void (*toggle_render_statistics)();
    // Graphics: the mouse cursor, drawn into the screen bitmap over everything else
    // with the pixels under it kept, and put back before the next frame draws. Both
    // answer the rectangle they changed (interface coordinates), false when none.
    bool (*erase_mouse_cursor)(void *bitmap, screen_rectangle *erased);
    bool (*draw_mouse_cursor)(void *bitmap, screen_rectangle *drawn);
    // Renderer and camera.
    void *(*build_view_from_observer)(int16 elapsed);
    void (*clear_view_renderer_option)(void *view);
    void (*set_view_destination)(void *view, void *bitmap);
    void (*render_view)(void *view);
    bool (*view_was_rendered)();
    uint32 (*get_camera_mode_flags)();
    void (*set_camera_mode_flags)(uint32 flags);
    void (*move_automatic_camera_if_enabled)();
    void (*cycle_overhead_map_mode)();
    int32 (*handle_overhead_map_input)(input_action *action);
    // A point pick for ground (kind 0x20) at a screen position of the last view.
    bool (*pick_ground_point)(int16 x, int16 y, int32 *world_x, int32 *world_y);
    void (*scroll_observer_within_map)(int32 dx, int32 dy);
    // Game interface.
    void (*mark_local_team_monsters)(bool marked);
    int32 (*press_status_bar_menu_button)();
    void (*press_status_bar_tips_button)();
    bool (*game_tips_dialog_is_open)();
    // True when the bar is shown, and then its screen rectangle (when one is given).
    bool (*get_status_bar_rect)(screen_rectangle *rectangle);
    bool (*get_control_bar_rect)(screen_rectangle *rectangle);
    void (*set_status_bar_visible)(bool visible);
    void (*set_control_bar_visible)(bool visible);
    int32 (*handle_game_view_input)(input_action *action);
    // Simulation: true while the pregame trading dialog is open, with its screen rectangle.
    bool (*get_trading_dialog_rect)(screen_rectangle *rectangle);
    bool (*local_team_exists)();
    // A network player may watch every team when he has none or his team allows it.
    bool (*local_player_may_watch_all)();
    int16 (*teams_in_use)();
    // Map actions.
    void (*sniff_input_keys)(input_action *action);
    // Sound: mode 0 +32, 1 -32, 2 -256, 3 +256.
    void (*adjust_sound_volume)(int16 mode);
};
void set_frame_drawing_procedures(const frame_drawing_procedures *procedures);

// What the frame and the dispatch ask of the dialog manager (subsystem 7), which the
// entry file registers at start-up. Rectangles are in interface coordinates. An empty
// entry does nothing (or answers 0).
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
