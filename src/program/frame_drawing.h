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

// What the frame and the dispatch take of the screen, the renderer and camera, the
// game interface, the simulation, the map actions and the sound; the program tables
// register them at start-up (register_frame_drawing_hooks), and tests put stand-ins
// in them. An entry does nothing or answers 0, false or an empty rectangle until then.
struct frame_drawing_hooks {
    // Graphics: the screen's areas.
    hook<void(screen_rectangle *rectangle)> get_world_view_rectangle{"get_world_view_rectangle"};
    hook<void(screen_rectangle *rectangle)> get_world_render_rectangle{"get_world_render_rectangle"};
    hook<void(screen_rectangle *rectangle)> get_interface_rectangle{"get_interface_rectangle"};
    hook<void(screen_rectangle *rectangle)> get_drawable_screen_rectangle{"get_drawable_screen_rectangle"};
    // Graphics: the drawing bitmaps and the presentation. The screen bitmap's and a
    // presented source's rectangles are relative to the interface rectangle, a
    // presented destination is in screen coordinates (a smaller source is doubled).
    hook<void *(const screen_rectangle *rectangle)> get_world_bitmap{"get_world_bitmap"};
    hook<bool(void *bitmap)> bitmap_is_half_size{"bitmap_is_half_size"};
    hook<void()> release_world_bitmap{"release_world_bitmap"};
    hook<void *(const screen_rectangle *rectangle)> get_screen_bitmap{"get_screen_bitmap"};
    hook<void()> release_screen_bitmap{"release_screen_bitmap"};
    hook<void(void *bitmap)> fill_bitmap_black{"fill_bitmap_black"};
    hook<void(const screen_rectangle *source, const screen_rectangle *destination)>
        update_screen_rectangle{"update_screen_rectangle"};
    // Graphics: the screen state's options; the toggles change the preferences and the
    // state together (high detail also changes the mode) and answer the new value.
    hook<bool()> screen_high_detail{"screen_high_detail"};
    hook<bool()> screen_renderer_option{"screen_renderer_option"};
    hook<bool()> toggle_high_detail{"toggle_high_detail"};
    hook<bool()> toggle_renderer_option{"toggle_renderer_option"};
    hook<void()> toggle_render_statistics{"toggle_render_statistics"};
    // Graphics: the mouse cursor, drawn into the screen bitmap over everything else
    // with the pixels under it kept, and put back before the next frame draws. Both
    // answer the rectangle they changed (interface coordinates), false when none.
    hook<bool(void *bitmap, screen_rectangle *erased)> erase_mouse_cursor{"erase_mouse_cursor"};
    hook<bool(void *bitmap, screen_rectangle *drawn)> draw_mouse_cursor{"draw_mouse_cursor"};
    // Renderer and camera.
    hook<void *(int16 elapsed)> build_view_from_observer{"build_view_from_observer"};
    hook<void(void *view)> clear_view_renderer_option{"clear_view_renderer_option"};
    hook<void(void *view, void *bitmap)> set_view_destination{"set_view_destination"};
    hook<void(void *view)> render_view{"render_view"};
    hook<bool()> view_was_rendered{"view_was_rendered"};
    hook<uint32()> get_camera_mode_flags{"get_camera_mode_flags"};
    hook<void(uint32 flags)> set_camera_mode_flags{"set_camera_mode_flags"};
    hook<void()> move_automatic_camera_if_enabled{"move_automatic_camera_if_enabled"};
    hook<void()> cycle_overhead_map_mode{"cycle_overhead_map_mode"};
    hook<int32(input_action *action)> handle_overhead_map_input{"handle_overhead_map_input"};
    // A point pick for ground (kind 0x20) at a screen position of the last view.
    hook<bool(int16 x, int16 y, int32 *world_x, int32 *world_y)> pick_ground_point{"pick_ground_point"};
    hook<void(int32 dx, int32 dy)> scroll_observer_within_map{"scroll_observer_within_map"};
    // Game interface.
    hook<void(bool marked)> mark_local_team_monsters{"mark_local_team_monsters"};
    hook<int32()> press_status_bar_menu_button{"press_status_bar_menu_button"};
    hook<void()> press_status_bar_tips_button{"press_status_bar_tips_button"};
    hook<bool()> game_tips_dialog_is_open{"game_tips_dialog_is_open"};
    // True when the bar is shown, and then its screen rectangle (when one is given).
    hook<bool(screen_rectangle *rectangle)> get_status_bar_rect{"get_status_bar_rect"};
    hook<bool(screen_rectangle *rectangle)> get_control_bar_rect{"get_control_bar_rect"};
    hook<void(bool visible)> set_status_bar_visible{"set_status_bar_visible"};
    hook<void(bool visible)> set_control_bar_visible{"set_control_bar_visible"};
    hook<int32(input_action *action)> handle_game_view_input{"handle_game_view_input"};
    // Simulation: true while the pregame trading dialog is open, with its screen rectangle.
    hook<bool(screen_rectangle *rectangle)> get_trading_dialog_rect{"get_trading_dialog_rect"};
    hook<bool()> local_team_exists{"local_team_exists"};
    // A network player may watch every team when he has none or his team allows it.
    hook<bool()> local_player_may_watch_all{"local_player_may_watch_all"};
    hook<int16()> teams_in_use{"teams_in_use"};
    // Map actions.
    hook<void(input_action *action)> sniff_input_keys{"sniff_input_keys"};
    // Sound: mode 0 +32, 1 -32, 2 -256, 3 +256.
    hook<void(int16 mode)> adjust_sound_volume{"adjust_sound_volume"};
};
frame_drawing_hooks &get_frame_drawing_hooks();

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
