// Frame drawing and input dispatch, run by every main-loop pass (and by the progress
// dialog's redraw), and the game's SDL event filter with its middle-button drag.
// What it draws or asks of the screen, the renderer, the interface and the dialog
// manager goes through the frame drawing's hooks, registered by the program tables.
#include "program/frame_drawing.h"

#include "bitmap_dialogs/dialogs.h"
#include "input/action_queue.h"
#include "input/input_controller_linux.h"
#include "input/keyboard_configurations.h"
#include "shell/game_preferences.h"
#include "program/main_loop.h"
#include "shell/new_game_parameters.h"
#include "shell/oker_x11.h"
#include "shell/world_clock.h"
#include "tag_files/string_definitions.h"

#include <algorithm>
#include <cstdlib>

namespace vask {

namespace {

frame_drawing_hooks frame;
dialog_manager_hooks dialogs;
// Main thread: the local team is marked while F10 is held.
bool f10_highlight = false;
// Written by the event filter on SDL's event thread, read by the main thread; both
// sides hold the input lock for their few words.
mouse_drag_record drag = {};

constexpr uint32 camera_mode_automatic = 4;
constexpr int16 caption_ticks = 15;
constexpr int16 middle_button = SDL_BUTTON_MIDDLE;

game_data_record &game() { return *get_game_data(); }

// An area of the screen; empty until the screen answers.
void get_rectangle(const hook<void(screen_rectangle *)> &area, screen_rectangle *rectangle)
{
    *rectangle = {0, 0, 0, 0};
    area(rectangle);
}

void present(const screen_rectangle *source, const screen_rectangle *destination)
{
    frame.update_screen_rectangle(source, destination);
}

// A part of the screen presented on its own: its source is where it lies in the
// interface rectangle. A part given in interface coordinates is moved onto the screen.
void present_screen_part(const screen_rectangle *part, const screen_rectangle *interface_rectangle,
                         bool in_interface = false)
{
    screen_rectangle on_screen = *part;
    if (in_interface) {
        on_screen = {int16(part->top + interface_rectangle->top), int16(part->left + interface_rectangle->left),
                     int16(part->bottom + interface_rectangle->top), int16(part->right + interface_rectangle->left)};
        on_screen.top = std::max(on_screen.top, interface_rectangle->top);
        on_screen.left = std::max(on_screen.left, interface_rectangle->left);
        on_screen.bottom = std::min(on_screen.bottom, interface_rectangle->bottom);
        on_screen.right = std::min(on_screen.right, interface_rectangle->right);
        if (on_screen.top >= on_screen.bottom || on_screen.left >= on_screen.right)
            return;
    }
    const screen_rectangle source = {int16(on_screen.top - interface_rectangle->top),
                                     int16(on_screen.left - interface_rectangle->left),
                                     int16(on_screen.bottom - interface_rectangle->top),
                                     int16(on_screen.right - interface_rectangle->left)};
    present(&source, &on_screen);
}

void invalidate_dialogs(const screen_rectangle *rectangle) { dialogs.invalidate_dialogs_rect(rectangle); }

// A game with a map: the menu or a game, and a map loaded.
bool game_with_map()
{
    const game_data_record &g = game();
    return (g.game_state == _state_main_menu || g.game_state == _state_game_in_progress) && !(g.flags & _game_no_map);
}

bool world_view_is_drawn()
{
    const game_data_record &g = game();
    const uint16 state = g.game_state == _state_modal_dialog ? g.previous_game_state : g.game_state;
    return state == _state_game_in_progress || (state == _state_main_menu && !(g.flags & _game_no_map));
}

// The cursor's step of a frame: what it put back and what it drew over, each
// presented on its own unless the whole interface goes to the screen.
struct cursor_step {
    bool erased, drawn;
    screen_rectangle erased_rectangle, drawn_rectangle;
};

void erase_cursor(const screen_rectangle *local_interface, cursor_step *step)
{
    step->erased = step->drawn = false;
    if (void *bitmap = frame.get_screen_bitmap(local_interface)) {
        step->erased = frame.erase_mouse_cursor(bitmap, &step->erased_rectangle);
        frame.release_screen_bitmap();
    }
}

void draw_cursor(const screen_rectangle *local_interface, cursor_step *step)
{
    if (void *bitmap = frame.get_screen_bitmap(local_interface)) {
        step->drawn = frame.draw_mouse_cursor(bitmap, &step->drawn_rectangle);
        frame.release_screen_bitmap();
    }
}

void show_caption(tag list, int16 title, int16 text)
{
    const int16 loaded = load_string_list(list);
    get_world_clock_hooks().display_caption(get_string_from_list(loaded, title), get_string_from_list(loaded, text), caption_ticks);
}

void press_menu_button(int32 *used)
{
    if (game().game_state == _state_game_in_progress)
        *used = frame.press_status_bar_menu_button();
}

} // namespace

frame_drawing_hooks &get_frame_drawing_hooks() { return frame; }

dialog_manager_hooks &get_dialog_manager_hooks() { return dialogs; }

void register_dialog_manager_hooks()
{
    dialog_manager_hooks &d = get_dialog_manager_hooks();
    d.dialogs_handle_event = dialogs_handle_event;
    d.idle_dialogs = idle_dialogs;
    d.get_dialogs_update_rect = get_dialogs_update_rect;
    d.draw_dialogs = draw_dialogs;
    d.invalidate_dialogs_rect = invalidate_dialogs_rect;
    d.rect_under_dialogs = rect_under_dialogs;
    d.check_dialog_list = check_dialog_list;
}


bool update_and_draw_frame(int16 elapsed, bool interface_only)
{
    screen_rectangle view, render;
    get_rectangle(frame.get_world_view_rectangle, &view);
    get_rectangle(frame.get_world_render_rectangle, &render);

    if (is_key_down(_key_f10)) {
        frame.mark_local_team_monsters(true);
        f10_highlight = true;
    } else if (f10_highlight) {
        frame.mark_local_team_monsters(false);
        f10_highlight = false;
    }

    // Without a running game (the menus) the world stands still, but a pass that took
    // input still draws the dialogs: otherwise nothing would ever draw the menus, whose
    // set-up leaves no map behind them.
    const bool took_input = elapsed > 0;
    if (!interface_only && game_is_running() && elapsed > 0)
        update_world(elapsed);
    else
        elapsed = 0;

    // The cursor comes off first, so that nothing drawn in this frame finds it: it
    // goes back on over everything in every frame that draws the interface.
    const bool interface_step = interface_only || elapsed > 0 || (took_input && !game_is_running());
    screen_rectangle interface_rectangle;
    get_rectangle(frame.get_interface_rectangle, &interface_rectangle);
    const screen_rectangle local_interface = {0, 0, int16(interface_rectangle.bottom - interface_rectangle.top),
                                              int16(interface_rectangle.right - interface_rectangle.left)};
    cursor_step cursor = {};
    if (interface_step)
        erase_cursor(&local_interface, &cursor);

    bool half_size = false;
    if (world_view_is_drawn()) {
        if (frame.get_camera_mode_flags())
            frame.move_automatic_camera_if_enabled();
        // The world bitmap lies over the render rectangle: in low detail the bottom-right
        // quarter of the view, drawn at half size and doubled onto the view when presented
        // (over the whole view it drew full size and showed a quarter of it enlarged).
        half_size = draw_world_view(elapsed, &render);
    }

    screen_rectangle source = render, destination = view;
    bool to_present = false;
    if (interface_step) {
        bool presented_view = false;
        if (half_size && dialogs.rect_under_dialogs(&view)) {
            // The dialogs draw over the finished view, so it goes to the screen first.
            present(&render, &view);
            invalidate_dialogs(&view);
            presented_view = true;
        }
        screen_rectangle update = local_interface;
        const bool drew = draw_interface(&local_interface, &update, interface_only);
        draw_cursor(&local_interface, &cursor);
        if (!drew || (half_size && !presented_view)) {
            // The whole interface does not go to the screen: the cursor's old and new
            // places go on their own.
            if (cursor.erased)
                present_screen_part(&cursor.erased_rectangle, &interface_rectangle, true);
            if (cursor.drawn)
                present_screen_part(&cursor.drawn_rectangle, &interface_rectangle, true);
        }
        if (drew) {
            if (!half_size || presented_view) {
                source = local_interface;
                destination = interface_rectangle;
            } else {
                screen_rectangle part;
                if (frame.get_trading_dialog_rect(&part))
                    present_screen_part(&part, &interface_rectangle);
                if (frame.get_status_bar_rect(&part))
                    present_screen_part(&part, &interface_rectangle);
                if (frame.get_control_bar_rect(&part))
                    present_screen_part(&part, &interface_rectangle);
            }
        }
        to_present = game_is_running() || drew;
    }
    if (to_present)
        present(&source, &destination);
    return to_present;
}

bool draw_world_view(int16 elapsed, const screen_rectangle *rectangle)
{
    void *view = frame.build_view_from_observer(elapsed);
    if (view && !frame.screen_renderer_option())
        frame.clear_view_renderer_option(view);
    void *bitmap = frame.get_world_bitmap(rectangle);
    const bool half_size = bitmap && frame.bitmap_is_half_size(bitmap);
    if (view)
        frame.set_view_destination(view, bitmap);
    invalidate_dialogs(rectangle);
    if (view && bitmap)
        frame.render_view(view);
    if (bitmap)
        frame.release_world_bitmap();
    return half_size;
}

bool draw_interface(const screen_rectangle *rectangle, screen_rectangle *update_rectangle, bool force)
{
    dialogs.idle_dialogs();
    screen_rectangle union_of_dialogs = {0, 0, 0, 0};
    uint32 clear_screen = 0;
    const bool need_drawing = dialogs.get_dialogs_update_rect(&union_of_dialogs, &clear_screen);
    if (!need_drawing && !force)
        return false;
    void *bitmap = frame.get_screen_bitmap(rectangle);
    if (clear_screen) {
        if (bitmap)
            frame.fill_bitmap_black(bitmap);
        invalidate_dialogs(rectangle);
        *update_rectangle = *rectangle;
    }
    if (bitmap) {
        dialogs.draw_dialogs(static_cast<bitmap_data *>(bitmap));
        frame.release_screen_bitmap();
    }
    return true;
}

void redraw_screen() { update_and_draw_frame(0, true); }

int32 dispatch_input_action(input_action *action)
{
    if (const int32 used = handle_global_keys(action))
        return used;
    if (const int32 used = dialogs.dialogs_handle_event(action))
        return used;
    if (!game_is_running())
        return 0;
    screen_rectangle view, drawable;
    get_rectangle(frame.get_world_view_rectangle, &view);
    get_rectangle(frame.get_drawable_screen_rectangle, &drawable);
    process_game_view_pointer(action, &view, &drawable, frame.screen_high_detail(), frame.get_camera_mode_flags());
    frame.sniff_input_keys(action);
    if (const int32 used = frame.handle_overhead_map_input(action))
        return used;
    scroll_camera_by_mouse_drag();
    return frame.handle_game_view_input(action);
}

int32 handle_global_keys(input_action *action)
{
    const int16 key = action->key_code;
    if (key == NONE)
        return 0;
    const bool shift = test_input_action_bit(action, _function_shift_modifier);
    const bool command = test_input_action_bit(action, _function_command_modifier);
    const bool control = test_input_action_bit(action, _function_control_modifier);
    game_data_record &g = game();
    const bool in_game = g.game_state == _state_game_in_progress;
    int32 used = 0;

    switch (key) {
    case _key_escape:
    case _key_f15:
        press_menu_button(&used);
        break;
    case _key_f1:
    case _key_f2:
        if (game_with_map() && get_new_game_parameters()->map_tag != tutorial_level)
            change_game_speed(key == _key_f2, shift);
        break;
    case _key_f3:
        frame.adjust_sound_volume(shift ? 2 : 1);
        break;
    case _key_f4:
        frame.adjust_sound_volume(shift ? 3 : 0);
        break;
    case _key_f5:
        if (game_with_map()) {
            const bool high_detail = frame.toggle_high_detail();
            show_caption(four_cc("inrp"), 0, high_detail ? 1 : 2);
        }
        break;
    case _key_f6:
        if (in_game) {
            if (shift)
                frame.set_control_bar_visible(!frame.get_control_bar_rect(nullptr));
            else
                frame.set_status_bar_visible(!frame.get_status_bar_rect(nullptr));
        }
        break;
    case _key_f9:
        if (g.game_type == _game_type_network && frame.local_team_exists())
            frame.cycle_overhead_map_mode();
        break;
    case _key_f11:
        if (in_game) {
            const bool on = frame.toggle_renderer_option();
            show_caption(four_cc("ingp"), 1, on ? 2 : 3);
        }
        break;
    case _key_f12:
        if (in_game && (g.game_type == _game_type_playback ||
                        (g.game_type == _game_type_network && frame.local_player_may_watch_all()))) {
            const uint32 modes = frame.get_camera_mode_flags();
            const bool was_on = modes & camera_mode_automatic;
            frame.set_camera_mode_flags(modes ^ camera_mode_automatic);
            if (game_preferences *preferences = get_game_preferences()) {
                preferences->flags ^= _game_pref_film_keeps_player_view;
                save_game_preferences();
            }
            show_caption(four_cc("inct"), 0, was_on ? 2 : 1);
        }
        break;
    case _key_q:
        if (command && control) {
            const bool contested = g.game_type == _game_type_network && frame.teams_in_use() >= 2;
            if (!contested)
                std::exit(0);
        } else if (command && game_with_map()) {
            press_menu_button(&used);
        }
        break;
    case _key_question_mark:
        if (in_game && !frame.game_tips_dialog_is_open())
            frame.press_status_bar_tips_button();
        break;
    case _key_delete:
        frame.toggle_render_statistics();
        break;
    case _key_keypad_minus:
        if (is_key_down(_key_control) && g.game_type == _game_type_single_player) {
            g.winning_team = 1;
            end_game();
        }
        break;
    case _key_keypad_plus:
        if (is_key_down(_key_control) && g.game_type == _game_type_single_player) {
            g.winning_team = 0;
            end_game();
            g.end_reason = 1;
        }
        break;
    default:
        break;
    }
    return used;
}

int game_event_filter(const SDL_Event *event)
{
    input_event_filter(event);
    switch (event->type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event->button.button == middle_button) {
            lock_input_state();
            drag.previous_x = drag.current_x = event->button.x;
            drag.previous_y = drag.current_y = event->button.y;
            drag.dragging = 1;
            unlock_input_state();
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event->button.button == middle_button) {
            lock_input_state();
            drag.dragging = 0;
            unlock_input_state();
        }
        break;
    case SDL_MOUSEMOTION:
        lock_input_state();
        if (drag.dragging) {
            drag.moved_count += 1;
            drag.current_x = event->motion.x;
            drag.current_y = event->motion.y;
        }
        unlock_input_state();
        break;
    default:
        break;
    }
    return oker_selectionfilter(event);
}

mouse_drag_record get_mouse_drag_record()
{
    lock_input_state();
    const mouse_drag_record copy = drag;
    unlock_input_state();
    return copy;
}

void scroll_camera_by_mouse_drag()
{
    const bool rendered = frame.view_was_rendered();
    lock_input_state();
    if (!drag.moved_count) {
        unlock_input_state();
        return;
    }
    drag.moved_count = 0;
    if (!rendered) {
        unlock_input_state();
        return;
    }
    const uint32 taken_x = drag.previous_x, taken_y = drag.previous_y;
    const uint32 now_x = drag.current_x, now_y = drag.current_y;
    drag.previous_x = now_x;
    drag.previous_y = now_y;
    unlock_input_state();

    int32 first_x, first_y, second_x, second_y;
    if (!frame.pick_ground_point(int16(taken_x), int16(taken_y), &first_x, &first_y))
        return;
    if (!frame.pick_ground_point(int16(now_x), int16(now_y), &second_x, &second_y))
        return;
    // The ground point that was under the pointer stays under it.
    const int32 dx = first_x - second_x, dy = first_y - second_y;
    if (dx || dy)
        frame.scroll_observer_within_map(dx, dy);
}

void invalidate_game_view_rect(const screen_rectangle *rectangle)
{
    screen_rectangle moved = *rectangle;
    screen_rectangle bar;
    if (frame.get_status_bar_rect(&bar)) {
        const int16 height = int16(bar.bottom - bar.top);
        moved.top = int16(moved.top + height);
        moved.bottom = int16(moved.bottom + height);
    }
    invalidate_dialogs(&moved);
}

} // namespace vask
