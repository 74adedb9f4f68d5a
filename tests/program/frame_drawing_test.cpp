// Frame drawing and input dispatch with the program's own modules on a real screen
// (SDL's dummy video driver): the first level's view, the status bar and real dialogs
// drawn into the window's surface, read back pixel by pixel; the keys' and the drag's
// effects on the game, the camera and the dialogs.
#include "dummy_screen.h"
#include "menu_fixture.h"

#include "cseries/machine.h"
#include "graphics/mouse_cursor.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "interface/trading_dialog.h"
#include "input/input_controller_linux.h"
#include "input/keyboard_configurations.h"
#include "interface/game_dialogs.h"
#include "interface/interface.h"
#include "interface/screen_text.h"
#include "interface/selection.h"
#include "interface/status_bar.h"
#include "program/frame_drawing.h"
#include "render/automatic_camera.h"
#include "render/observer.h"
#include "render/picking.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "sample_data/content/test_dialog.h"

#include <SDL/SDL.h>

#include <cstdlib>
#include <vector>

using namespace menu_test;
using program_screen::dummy_screen;

namespace {

// The keys for testing as they were before the test, whatever the test leaves.
struct level_end_keys_restored {
    const bool allowed = level_end_keys_are_allowed();
    ~level_end_keys_restored() { allow_level_end_keys(allowed); }
};

struct frame_drawing : menu_folder {
    dummy_screen screen;

    void SetUp() override
    {
        menu_folder::SetUp();
        screen.start();
        initialize_screen_text();
        // Behind the menus again, for the screen's pixel format.
        dispose_current_map();
        ASSERT_TRUE(initialize_vask_for_new_map(nullptr));
    }

    void TearDown() override
    {
        menu_folder::TearDown();
        screen.stop();
    }

    // The first level with both armies, in game state 2, the camera over the ford.
    void start_level(int16 type, int16 speed_index, bool high_detail)
    {
        dispose_current_map();
        const new_game_parameters parameters = two_army_parameters(_game_type_single_player);
        *get_new_game_parameters() = parameters;
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        game_data_record *g = get_game_data();
        g->game_state = _state_game_in_progress;
        g->game_type = type;
        g->speed_index = speed_index;
        screen_state *s = get_screen_state();
        s->option_flags = high_detail ? (s->option_flags | _screen_high_detail) : (s->option_flags & ~_screen_high_detail);
        // The pregame trading gives way to the status bar, as when the game begins.
        close_trading_dialog();
        set_status_bar_visible(true);
        const observer_location location = {64 * 512, 64 * 512, 0};
        const int32 zoom = get_observer_zoom();
        set_observer_location_and_zoom(&location, &zoom);
    }

    static screen_rectangle view_rectangle()
    {
        screen_rectangle r;
        get_world_view_rectangle(&r);
        return r;
    }

    // The sample data's test dialog, centred, and where it lies on the screen.
    static dialog *open_test_dialog(screen_rectangle *on_screen)
    {
        dialog *d = new_dialog(sample_data::test_dialog_code, nullptr, nullptr, int16(NONE), _dialog_centered);
        EXPECT_NE(d, nullptr);
        if (d && on_screen) {
            screen_rectangle interface_rectangle;
            get_interface_rectangle(&interface_rectangle);
            *on_screen = d->rect;
            offset_rectangle(on_screen, interface_rectangle.left, interface_rectangle.top);
        }
        return d;
    }

    // A dialog reports a hit at an event after the click: a few actions with nothing in them.
    static void idle_dispatches()
    {
        for (int i = 0; i < 12; ++i) {
            input_action idle = blank_action();
            idle.pointer_x = 320;
            idle.pointer_y = 240;
            dispatch_input_action(&idle);
        }
    }

    static input_action typed(int16 key, std::initializer_list<int16> functions = {})
    {
        input_action action = blank_action();
        action.pointer_x = 320;
        action.pointer_y = 240;
        action.key_code = key;
        for (int16 function : functions)
            set_input_action_bit(&action, function);
        return action;
    }

    static void middle_button(Uint8 type, Uint16 x, Uint16 y)
    {
        SDL_Event event = {};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.x = x;
            event.motion.y = y;
        } else {
            event.button.button = SDL_BUTTON_MIDDLE;
            event.button.x = x;
            event.button.y = y;
        }
        game_event_filter(&event);
    }

    struct ground_point {
        int32 x, y;
    };

    static bool ground_at(int16 x, int16 y, ground_point *point)
    {
        pick_request request = {};
        initialize_point_pick(&request, x, y, _pick_landscape);
        if (find_next_pick_hit(&request) != _pick_landscape)
            return false;
        point->x = request.landscape_point.x;
        point->y = request.landscape_point.y;
        return true;
    }

    // How long the caption shown last stays.
    static int16 caption_ticks()
    {
        int32 start = NONE;
        int16 duration = 0;
        uint32 width = 0;
        get_caption_state(&start, &duration, &width);
        return start == NONE ? int16(0) : duration;
    }
};

} // namespace

TEST_F(frame_drawing, AStoppedFilmStillDrawsTheViewAndTheBarsOnEveryPassThatTookInput)
{
    start_level(_game_type_playback, 0, true);
    dummy_screen::fill_untouched();
    EXPECT_TRUE(update_and_draw_frame(3, false));
    EXPECT_EQ(get_game_data()->game_time, 0);
    EXPECT_GT(dummy_screen::drawn_share(view_rectangle()), 0.95);
    screen_rectangle bar;
    ASSERT_TRUE(get_status_bar_rect(&bar));
    EXPECT_GT(dummy_screen::drawn_share(bar), 0.9);
}

TEST_F(frame_drawing, AHalfSizeViewIsRenderedAndDoubledOntoTheScreenOnlyByAPassThatTookInput)
{
    start_level(_game_type_single_player, 5, false);
    const screen_rectangle view = view_rectangle();
    screen_rectangle render;
    get_world_render_rectangle(&render);
    ASSERT_EQ(render.right - render.left, (view.right - view.left) / 2);
    // The share of the view's 2x2 blocks whose four pixels are one colour, and not the
    // untouched one: the half-size picture doubled.
    const auto doubled_share = [&] {
        int same = 0, all = 0;
        for (int y = view.top; y + 1 < view.bottom; y += 6)
            for (int x = view.left; x + 1 < view.right; x += 6) {
                ++all;
                const uint32 p = dummy_screen::pixel(x, y);
                same += p != dummy_screen::untouched && p == dummy_screen::pixel(x + 1, y) &&
                        p == dummy_screen::pixel(x, y + 1) && p == dummy_screen::pixel(x + 1, y + 1);
            }
        return double(same) / all;
    };
    // A pass without input neither renders (the world bitmap is the screen's surface)
    // nor presents: the screen is left as it was.
    dummy_screen::fill_untouched();
    EXPECT_FALSE(update_and_draw_frame(0, false));
    EXPECT_LT(dummy_screen::drawn_share(view), 0.01);
    EXPECT_TRUE(update_and_draw_frame(1, false));
    EXPECT_GT(doubled_share(), 0.9);
}

namespace {

// The real-time clock moved by the passes alone (not by the input timer's ticks on the
// machine's clock), over the text of a map just begun (no log line fading by itself).
struct real_time_by_passes {
    real_time_by_passes()
    {
        hold_timer_task(true);
        initialize_screen_text_for_new_map();
    }
    ~real_time_by_passes() { hold_timer_task(false); }
};

// A pass of the paused game: one action dispatched, one tick of the real-time clock.
bool paused_pass(input_action action)
{
    tick_real_time_clock();
    dispatch_input_action(&action);
    return update_and_draw_frame(1, false);
}

// Passes with the same action until one draws the view, at most the given count;
// answers how many ran before it (the count when none drew).
int passes_until_the_view_is_drawn(const input_action &action, int most, const screen_rectangle &view)
{
    for (int i = 0; i < most; ++i) {
        dummy_screen::fill_untouched();
        paused_pass(action);
        if (dummy_screen::drawn_share(view) > 0.5)
            return i;
    }
    return most;
}

} // namespace

TEST_F(frame_drawing, APausedGameDrawsItsViewOnlyWhenThePlayerOrSomethingShownChangesIt)
{
    start_level(_game_type_single_player, 5, true);
    const real_time_by_passes held;
    const screen_rectangle view = view_rectangle();
    const input_action still = typed(NONE);
    EXPECT_TRUE(paused_pass(still));
    set_game_paused(true);
    EXPECT_TRUE(paused_pass(still));
    // Nothing changes: over five seconds of ticks nothing is drawn and nothing presented.
    // (The hover highlight looks under the pointer at most every quarter second of the
    // machine's clock: it is given its look first.)
    for (int i = 0; i < 20; ++i)
        paused_pass(still);
    SDL_Delay(300);
    // (The cursor finds the pixels under it changed by the fill, and is sent again once.)
    dummy_screen::fill_untouched();
    for (int i = 0; i < 20; ++i)
        paused_pass(still);
    const uint32 presented = frames_presented();
    for (int i = 0; i < 150; ++i)
        EXPECT_FALSE(paused_pass(still));
    EXPECT_EQ(frames_presented(), presented);
    EXPECT_LT(dummy_screen::drawn_share(view), 0.01);
    EXPECT_GT(idle_wait_allowance(), 0u);

    // The pointer moving with no button held moves the cursor only.
    input_action moved = still;
    moved.pointer_x = 330;
    dummy_screen::fill_untouched();
    paused_pass(moved);
    EXPECT_LT(dummy_screen::drawn_share(view), 0.05);
    EXPECT_EQ(idle_wait_allowance(), 0u);
    // (The hover highlight's look under the pointer, a quarter second later.)
    SDL_Delay(300);
    paused_pass(moved);

    // A key: drawn at once, and at every pass while what it set going settles.
    input_action key = typed(_key_f9);
    key.pointer_x = moved.pointer_x;
    EXPECT_TRUE(paused_pass(key));
    EXPECT_EQ(passes_until_the_view_is_drawn(moved, 3, view), 0);
    for (int i = 0; i < 15; ++i)
        paused_pass(moved);
    EXPECT_EQ(passes_until_the_view_is_drawn(moved, 40, view), 40);

    // A unit's mark changing (the hover highlight, a selection) draws the view.
    const data_array *monsters = get_monster_array();
    object_data *body = nullptr;
    for (int16 i = 0; i < monsters->high_water && !body; ++i)
        if (const monster_data *m = get_monster_data(i))
            body = get_object_data(m->body);
    ASSERT_NE(body, nullptr);
    body->flags ^= _body_highlighted_mark;
    EXPECT_EQ(passes_until_the_view_is_drawn(moved, 2, view), 0);
    body->flags ^= _body_highlighted_mark;
    EXPECT_EQ(passes_until_the_view_is_drawn(moved, 2, view), 0);
    EXPECT_EQ(passes_until_the_view_is_drawn(moved, 40, view), 40);

    // A running game draws every pass that took input.
    set_game_paused(false);
    EXPECT_TRUE(paused_pass(moved));
    EXPECT_TRUE(paused_pass(moved));
    EXPECT_EQ(idle_wait_allowance(), 0u);
}

TEST_F(frame_drawing, AHalfSizeViewUnderADialogGoesToTheScreenBeforeTheDialogDrawsOverIt)
{
    start_level(_game_type_single_player, 5, false);
    screen_rectangle on_screen;
    dialog *d = open_test_dialog(&on_screen);
    ASSERT_NE(d, nullptr);
    dummy_screen::fill_untouched();
    EXPECT_TRUE(update_and_draw_frame(1, false));
    const uint32 corner = dummy_screen::pixel(on_screen.left + 5, on_screen.top + 5);
    // The view around the dialog is the doubled one, and the dialog lies over it whole:
    // its corner shows what the dialog alone draws there.
    const screen_rectangle view = view_rectangle();
    const screen_rectangle left_of_dialog = {on_screen.top, view.left, on_screen.bottom, on_screen.left};
    EXPECT_GT(dummy_screen::drawn_share(left_of_dialog), 0.95);
    dummy_screen::fill_untouched();
    screen_rectangle whole;
    get_interface_rectangle(&whole);
    offset_rectangle(&whole, int16(-whole.left), int16(-whole.top));
    invalidate_dialogs_rect(&whole);
    screen_rectangle update = whole;
    draw_interface(&whole, &update, true);
    EXPECT_NE(corner, dummy_screen::untouched);
    EXPECT_EQ(corner, dummy_screen::pixel(on_screen.left + 5, on_screen.top + 5));
}

TEST_F(frame_drawing, WithoutAMapThePassesThatTookInputDrawTheDialogsAndTheWorldStandsStill)
{
    ASSERT_TRUE(get_game_data()->flags & _game_no_map);
    screen_rectangle on_screen;
    ASSERT_NE(open_test_dialog(&on_screen), nullptr);
    dummy_screen::fill_untouched();
    EXPECT_TRUE(update_and_draw_frame(2, false));
    EXPECT_GT(dummy_screen::drawn_share(on_screen), 0.95);
    EXPECT_EQ(get_game_data()->game_time, 0);

    // A pass without input draws nothing; the progress dialog's redraw does.
    dummy_screen::fill_untouched();
    invalidate_dialogs_rect(&on_screen);
    EXPECT_FALSE(update_and_draw_frame(0, false));
    EXPECT_EQ(dummy_screen::drawn_share(on_screen), 0.0);
    redraw_screen();
    EXPECT_GT(dummy_screen::drawn_share(on_screen), 0.95);
}

TEST_F(frame_drawing, ADialogTakesWhatItUsesAndTheGameViewTheRest)
{
    // Without a game: a click on the test dialog's check box checks it.
    dialog *d = open_test_dialog(nullptr);
    ASSERT_NE(d, nullptr);
    screen_rectangle interface_rectangle, box;
    get_interface_rectangle(&interface_rectangle);
    get_dialog_item_rect(d, sample_data::_test_checkbox, &box);
    const int16 x = int16(interface_rectangle.left + d->rect.left + box.left + 10);
    const int16 y = int16(interface_rectangle.top + d->rect.top + (box.top + box.bottom) / 2);
    input_action press = pointer_action(x, y, {_function_primary_button, _function_primary_button_pressed});
    input_action release = pointer_action(x, y, {});
    dispatch_input_action(&press);
    dispatch_input_action(&release);
    idle_dispatches();
    EXPECT_EQ(get_checkbox_value(d, sample_data::_test_checkbox), 1);
    dispose_dialog(d);

    // In a game, what no dialog takes moves the camera (the forward key's function).
    start_level(_game_type_single_player, 5, true);
    observer_location before = {}, after = {};
    get_observer_location(&before);
    for (int i = 0; i < 10; ++i) {
        input_action forward = typed(NONE, {2});
        dispatch_input_action(&forward);
    }
    get_observer_location(&after);
    EXPECT_TRUE(after.x != before.x || after.y != before.y);

    // Escape presses the status bar's menu button, which opens the game menu and uses
    // the key up; a second Escape closes it.
    input_action escape = typed(_key_escape);
    EXPECT_NE(dispatch_input_action(&escape), 0);
    idle_dispatches();
    EXPECT_TRUE(game_menu_is_open());
    escape = typed(_key_escape);
    dispatch_input_action(&escape);
    idle_dispatches();
    EXPECT_FALSE(game_menu_is_open());
}

TEST_F(frame_drawing, TheSpeedKeysWorkInAGameButNotOnTheTutorial)
{
    start_level(_game_type_playback, 5, true);
    input_action faster = typed(_key_f2);
    handle_global_keys(&faster);
    EXPECT_EQ(get_game_data()->speed_index, 6);
    input_action slowest = typed(_key_f1, {_function_shift_modifier});
    handle_global_keys(&slowest);
    EXPECT_EQ(get_game_data()->speed_index, 0);

    get_new_game_parameters()->map_tag = tutorial_level;
    input_action on_tutorial = typed(_key_f2);
    handle_global_keys(&on_tutorial);
    EXPECT_EQ(get_game_data()->speed_index, 0);
}

TEST_F(frame_drawing, F12LetsAFilmsWatcherTakeTheCameraAndCaptionsIt)
{
    start_level(_game_type_playback, 5, true);
    const int16 modes = get_camera_mode_flags();
    input_action action = typed(_key_f12);
    display_caption("", "", 1);
    handle_global_keys(&action);
    EXPECT_EQ(get_camera_mode_flags(), int16(modes ^ 4));
    EXPECT_EQ(caption_ticks(), 15);
    handle_global_keys(&action);
    EXPECT_EQ(get_camera_mode_flags(), modes);

    get_game_data()->game_type = _game_type_single_player;
    handle_global_keys(&action);
    EXPECT_EQ(get_camera_mode_flags(), modes);
}

// In a game started for testing, a keypad sign ends a single-player level only while
// Control is held.
TEST_F(frame_drawing, TheKeypadSignsEndASinglePlayerGameWhileControlIsHeld)
{
    const level_end_keys_restored restored;
    allow_level_end_keys(true);
    start_level(_game_type_single_player, 5, true);
    input_action win = typed(_key_keypad_plus);
    handle_global_keys(&win);
    EXPECT_FALSE(get_game_data()->flags & _game_over);

    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_LCTRL;
    input_event_filter(&event);
    handle_global_keys(&win);
    EXPECT_TRUE(get_game_data()->flags & _game_over);
    EXPECT_EQ(get_game_data()->winning_team, 0);
    EXPECT_EQ(get_game_data()->end_reason, 1);
    event.type = SDL_KEYUP;
    input_event_filter(&event);
}

// Control with a keypad sign wins (plus) or loses (minus) a single-player level only in
// a game started for testing, in either key set. In ordinary play a stray chord decides
// nothing: with the Right Handed set (Control attacks, the signs are bound to nothing)
// the level goes on; with the Left Handed set (the signs zoom) the camera zooms in or
// out and the level goes on. The keys go through the input controller and the
// program's dispatch, as the player's do.
TEST_F(frame_drawing, ControlAndAKeypadSignEndTheLevelOnlyInAGameStartedForTesting)
{
    const struct {
        const char *what;
        bool testing;
        int16 set;
        SDLKey sign;
        bool ends;
        int16 winning_team;
        int zoom_direction;   // +1 in, -1 out, 0 not looked at
    } cases[] = {
        {"ordinary play, Right Handed, keypad plus", false, 0, SDLK_KP_PLUS, false, NONE, 0},
        {"ordinary play, Right Handed, keypad minus", false, 0, SDLK_KP_MINUS, false, NONE, 0},
        {"ordinary play, Left Handed, keypad plus", false, 1, SDLK_KP_PLUS, false, NONE, +1},
        {"ordinary play, Left Handed, keypad minus", false, 1, SDLK_KP_MINUS, false, NONE, -1},
        {"testing, Right Handed, keypad plus", true, 0, SDLK_KP_PLUS, true, 0, 0},
        {"testing, Right Handed, keypad minus", true, 0, SDLK_KP_MINUS, true, 1, 0},
        {"testing, Left Handed, keypad plus", true, 1, SDLK_KP_PLUS, true, 0, 0},
        {"testing, Left Handed, keypad minus", true, 1, SDLK_KP_MINUS, true, 1, 0},
    };
    const int16 set_before = get_current_input_set();
    const level_end_keys_restored restored;
    const auto key = [](Uint8 type, SDLKey symbol) {
        SDL_Event event = {};
        event.type = type;
        event.key.keysym.sym = symbol;
        input_event_filter(&event);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        allow_level_end_keys(c.testing);
        start_level(_game_type_single_player, 5, true);
        select_input_set(c.set);
        flush_input_actions();
        game_data_record *g = get_game_data();
        g->winning_team = int16(NONE);
        const int32 zoom_before = get_observer_zoom();
        // Control held, the sign pressed and held for a few passes, as a player's chord.
        key(SDL_KEYDOWN, SDLK_LCTRL);
        key(SDL_KEYDOWN, c.sign);
        process_input_actions();
        for (int pass = 0; pass < 10; ++pass) {
            input_action held = blank_action();
            lock_input_state();
            build_input_action(&held);
            unlock_input_state();
            enqueue_input_action(&held);
            process_input_actions();
        }
        key(SDL_KEYUP, c.sign);
        key(SDL_KEYUP, SDLK_LCTRL);
        process_input_actions();

        EXPECT_EQ((g->flags & _game_over) != 0, c.ends);
        EXPECT_EQ(g->winning_team, c.winning_team);
        const int32 zoom = get_observer_zoom();
        if (c.zoom_direction > 0) {
            EXPECT_GT(zoom, zoom_before) << "the camera zooms in";
        } else if (c.zoom_direction < 0) {
            EXPECT_LT(zoom, zoom_before) << "the camera zooms out";
        }
    }
    select_input_set(set_before);
    flush_input_actions();
}

TEST_F(frame_drawing, AMiddleButtonDragKeepsTheGroundUnderThePointer)
{
    start_level(_game_type_single_player, 0, true);
    observer_location before = {}, after = {};
    update_and_draw_frame(1, false);
    ground_point taken = {}, now = {};
    ASSERT_TRUE(ground_at(320, 300, &taken));
    middle_button(SDL_MOUSEBUTTONDOWN, 320, 300);
    middle_button(SDL_MOUSEMOTION, 330, 295);
    middle_button(SDL_MOUSEMOTION, 340, 290);
    EXPECT_EQ(get_mouse_drag_record().moved_count, 2u);
    get_observer_location(&before);
    scroll_camera_by_mouse_drag();
    EXPECT_EQ(get_mouse_drag_record().moved_count, 0u);
    get_observer_location(&after);
    EXPECT_TRUE(after.x != before.x || after.y != before.y);
    update_and_draw_frame(1, false);
    ASSERT_TRUE(ground_at(340, 290, &now));
    // Within a few world units: the picks land on the rendered ground's pixels.
    EXPECT_LE(std::abs(now.x - taken.x), 48);
    EXPECT_LE(std::abs(now.y - taken.y), 48);

    middle_button(SDL_MOUSEBUTTONUP, 320, 300);
    middle_button(SDL_MOUSEMOTION, 10, 10);
    EXPECT_EQ(get_mouse_drag_record().moved_count, 0u);
}

TEST_F(frame_drawing, AGameViewRectangleMovesBelowTheStatusBarOnlyWhenItIsShown)
{
    start_level(_game_type_single_player, 5, true);
    screen_rectangle on_screen;
    ASSERT_NE(open_test_dialog(&on_screen), nullptr);
    screen_rectangle bar;
    ASSERT_TRUE(get_status_bar_rect(&bar));
    const int16 bar_height = int16(bar.bottom - bar.top);
    // A strip of the game view just above the dialog by less than the bar's height.
    const int16 top = int16(on_screen.top - bar_height / 2 - 4);
    const screen_rectangle strip = {top, int16(on_screen.left + 10), int16(top + 4), int16(on_screen.left + 40)};
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        set_status_bar_visible(shown);
        update_and_draw_frame(1, false);
        screen_rectangle due = {0, 0, 0, 0};
        uint32 clear = 0;
        ASSERT_FALSE(get_dialogs_update_rect(&due, &clear));
        invalidate_game_view_rect(&strip);
        // Moved down by the bar, the strip reaches the dialog; left where it is, it does not.
        EXPECT_EQ(get_dialogs_update_rect(&due, &clear) != 0, shown);
    }
}

TEST_F(frame_drawing, TheCursorComesOffBeforeTheFrameDrawsAndGoesBackOnOverEverything)
{
    // A stopped film: every frame draws the same picture, so a frame without the cursor
    // shows what lies under it.
    start_level(_game_type_playback, 0, true);
    screen_rectangle dialog_on_screen;
    ASSERT_NE(open_test_dialog(&dialog_on_screen), nullptr);
    screen_rectangle interface_rectangle, bar;
    get_interface_rectangle(&interface_rectangle);
    ASSERT_TRUE(get_status_bar_rect(&bar));
    const screen_rectangle view = view_rectangle();
    point2d key = {0, 0};
    const bitmap_data *shape =
        get_shape_bitmap(interface_collection_index(), mouse_cursor_sequence, 0, 0, &key, nullptr);
    ASSERT_NE(shape, nullptr);
    const int16 width = shape->width, height = shape->height;

    // The pointer's places (screen coordinates): the dialog's middle, the view left of
    // the dialog, and the status bar, which the view's frames do not draw again, so that
    // only the cursor's own step puts back what lies under it there.
    const point2d over_dialog = {int16((dialog_on_screen.left + dialog_on_screen.right) / 2),
                                 int16((dialog_on_screen.top + dialog_on_screen.bottom) / 2)};
    const point2d over_view = {int16(view.left + 20), int16((view.top + view.bottom) / 2)};
    const point2d over_bar = {int16(bar.left + 100), int16(bar.top + 4)};
    ASSERT_LT(over_view.x - key.x + width, dialog_on_screen.left);
    ASSERT_LE(over_bar.y - key.y + height, view.top);
    const auto under_cursor = [&](point2d at) {
        std::vector<uint32> pixels;
        for (int y = at.y - key.y; y < at.y - key.y + height; ++y)
            for (int x = at.x - key.x; x < at.x - key.x + width; ++x)
                pixels.push_back(dummy_screen::pixel(x, y));
        return pixels;
    };
    // SDL's own software cursor stays off: on this driver it would be drawn into the
    // surface at each move of the pointer.
    const int sdl_cursor = SDL_ShowCursor(SDL_QUERY);
    SDL_ShowCursor(SDL_DISABLE);
    const auto place_pointer = [&](point2d at) {
        SDL_WarpMouse(Uint16(at.x), Uint16(at.y));
        int16 x = 0, y = 0;
        interface_mouse_position(&x, &y);
        ASSERT_EQ(x, at.x - interface_rectangle.left);
        ASSERT_EQ(y, at.y - interface_rectangle.top);
    };
    // The pixels of the cursor's rectangle that differ from the frame without it, and
    // what the cursor drew there (none elsewhere).
    struct drawn_cursor {
        std::vector<uint32> colors;
        int count = 0;
    };
    const auto cursor_over = [](const std::vector<uint32> &without, const std::vector<uint32> &with) {
        drawn_cursor drawn;
        for (size_t i = 0; i < with.size(); ++i) {
            const bool differs = with[i] != without[i];
            drawn.colors.push_back(differs ? with[i] : dummy_screen::untouched);
            drawn.count += differs;
        }
        return drawn;
    };
    // One cursor picture over two backgrounds: where both differ from their backgrounds
    // they agree pixel for pixel.
    const auto same_picture = [&](const drawn_cursor &a, const drawn_cursor &b) {
        int agreeing = 0, disagreeing = 0;
        for (size_t i = 0; i < a.colors.size(); ++i)
            if (a.colors[i] != dummy_screen::untouched && b.colors[i] != dummy_screen::untouched)
                (a.colors[i] == b.colors[i] ? agreeing : disagreeing) += 1;
        EXPECT_EQ(disagreeing, 0);
        EXPECT_GT(agreeing, width * height / 8);
    };

    // Without the cursor: what the frame draws at each place.
    forget_mouse_cursor();
    place_pointer(over_dialog);
    EXPECT_TRUE(update_and_draw_frame(1, false));
    EXPECT_TRUE(update_and_draw_frame(1, false));
    const std::vector<uint32> dialog_alone = under_cursor(over_dialog);
    const std::vector<uint32> view_alone = under_cursor(over_view);
    const std::vector<uint32> bar_alone = under_cursor(over_bar);

    // Shown over the dialog, the cursor lies over what the dialog drew, and nowhere else.
    set_mouse_cursor(0);
    EXPECT_TRUE(update_and_draw_frame(1, false));
    const drawn_cursor on_dialog = cursor_over(dialog_alone, under_cursor(over_dialog));
    EXPECT_GT(on_dialog.count, width * height / 8);
    EXPECT_EQ(under_cursor(over_view), view_alone);
    EXPECT_EQ(under_cursor(over_bar), bar_alone);

    // Moved to the bar, then over the view: the same picture at each new place, and no
    // trail at the old one.
    place_pointer(over_bar);
    EXPECT_TRUE(update_and_draw_frame(1, false));
    EXPECT_EQ(under_cursor(over_dialog), dialog_alone);
    const drawn_cursor on_bar = cursor_over(bar_alone, under_cursor(over_bar));
    same_picture(on_bar, on_dialog);
    place_pointer(over_view);
    EXPECT_TRUE(update_and_draw_frame(1, false));
    EXPECT_EQ(under_cursor(over_bar), bar_alone);
    same_picture(cursor_over(view_alone, under_cursor(over_view)), on_dialog);

    // Frames drawn with the cursor still: one cursor there, not its own pixels kept as
    // the background under the next.
    place_pointer(over_bar);
    EXPECT_TRUE(update_and_draw_frame(1, false));
    EXPECT_TRUE(update_and_draw_frame(1, false));
    EXPECT_EQ(under_cursor(over_view), view_alone);
    EXPECT_EQ(cursor_over(bar_alone, under_cursor(over_bar)).count, on_bar.count);

    // Hidden: its place is put back and nothing drawn over it.
    forget_mouse_cursor();
    EXPECT_TRUE(update_and_draw_frame(1, false));
    EXPECT_EQ(under_cursor(over_bar), bar_alone);
    EXPECT_EQ(under_cursor(over_dialog), dialog_alone);
    SDL_ShowCursor(sdl_cursor);
}
