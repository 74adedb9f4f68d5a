#include "film_fixture.h"

#include "input/action_queue.h"
#include "input/input_controller_linux.h"
#include "input/keyboard_configurations.h"
#include "program/frame_drawing.h"

#include <string>
#include <vector>

using namespace film_test;

namespace {

std::vector<std::string> calls;
bool dialogs_need_drawing = false;
bool dialogs_over_view = false;
bool half_size_view = false;
screen_rectangle world_bitmap_rect = {0, 0, 0, 0};
bool status_bar_shown = false;
bool ground_under_pointer = true;
uint32 camera_modes = 0;
int32 scrolled_x = 0, scrolled_y = 0;
bool cursor_shown = false;
bool cursor_on_screen = false;
screen_rectangle cursor_rect = {0, 0, 0, 0}, cursor_drawn_at = {0, 0, 0, 0};

std::string rectangle_text(const screen_rectangle *r)
{
    return std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) + "," +
           std::to_string(r->bottom);
}

int bitmap_token = 0;

frame_drawing_hooks recording_frame()
{
    frame_drawing_hooks f;
    f.get_world_view_rectangle = [](screen_rectangle *r) { *r = {0, 0, 448, 640}; };
    // In low detail the render rectangle is the view's bottom-right quarter.
    f.get_world_render_rectangle = [](screen_rectangle *r) {
        *r = half_size_view ? screen_rectangle{224, 320, 448, 640} : screen_rectangle{0, 0, 448, 640};
    };
    f.get_interface_rectangle = [](screen_rectangle *r) { *r = {0, 0, 480, 640}; };
    f.get_drawable_screen_rectangle = [](screen_rectangle *r) { *r = {0, 0, 480, 640}; };
    f.get_world_bitmap = [](const screen_rectangle *r) -> void * {
        world_bitmap_rect = *r;
        return &bitmap_token;
    };
    f.bitmap_is_half_size = [](void *) { return half_size_view; };
    f.get_screen_bitmap = [](const screen_rectangle *) -> void * { return &bitmap_token; };
    f.update_screen_rectangle = [](const screen_rectangle *source, const screen_rectangle *destination) {
        calls.push_back("present " + rectangle_text(source) + " " + rectangle_text(destination));
    };
    f.build_view_from_observer = [](int16 elapsed) -> void * {
        calls.push_back("build_view " + std::to_string(elapsed));
        return &bitmap_token;
    };
    f.render_view = [](void *) { calls.push_back("render_view"); };
    f.view_was_rendered = [] { return true; };
    f.get_camera_mode_flags = [] { return camera_modes; };
    f.set_camera_mode_flags = [](uint32 flags) { camera_modes = flags; };
    f.pick_ground_point = [](int16 x, int16 y, int32 *wx, int32 *wy) {
        *wx = x * 16;
        *wy = y * 16;
        return ground_under_pointer;
    };
    f.scroll_observer_within_map = [](int32 dx, int32 dy) {
        scrolled_x += dx;
        scrolled_y += dy;
    };
    f.press_status_bar_menu_button = []() -> int32 {
        calls.push_back("menu");
        return 7;
    };
    f.get_status_bar_rect = [](screen_rectangle *r) {
        if (status_bar_shown && r)
            *r = {0, 0, 32, 640};
        return status_bar_shown;
    };
    f.handle_game_view_input = [](input_action *) -> int32 {
        calls.push_back("game_view");
        return 0;
    };
    f.handle_overhead_map_input = [](input_action *) -> int32 {
        calls.push_back("overhead_map");
        return 0;
    };
    f.sniff_input_keys = [](input_action *) { calls.push_back("sniff"); };
    f.erase_mouse_cursor = [](void *, screen_rectangle *r) {
        if (!cursor_on_screen)
            return false;
        calls.push_back("erase cursor");
        *r = cursor_drawn_at;
        cursor_on_screen = false;
        return true;
    };
    f.draw_mouse_cursor = [](void *, screen_rectangle *r) {
        if (!cursor_shown)
            return false;
        calls.push_back("cursor");
        *r = cursor_drawn_at = cursor_rect;
        cursor_on_screen = true;
        return true;
    };
    return f;
}

dialog_manager_hooks recording_dialogs()
{
    dialog_manager_hooks d;
    d.dialogs_handle_event = [](input_action *) -> int32 {
        calls.push_back("dialogs");
        return 0;
    };
    d.get_dialogs_update_rect = [](screen_rectangle *r, uint32 *clear) -> int32 {
        *r = {0, 0, 32, 640};
        *clear = 0;
        return dialogs_need_drawing;
    };
    d.draw_dialogs = [](bitmap_data *) -> int32 {
        calls.push_back("draw_dialogs");
        return 1;
    };
    d.invalidate_dialogs_rect = [](const screen_rectangle *r) { calls.push_back("invalidate " + rectangle_text(r)); };
    d.rect_under_dialogs = [](const screen_rectangle *) -> int32 { return dialogs_over_view; };
    return d;
}

struct frame_drawing : film_folder {
    void SetUp() override
    {
        film_folder::SetUp();
        initialize_action_queue();
        initialize_keyboard_configurations();
        get_frame_drawing_hooks() = recording_frame();
        get_dialog_manager_hooks() = recording_dialogs();
        world_clock_hooks clock = get_world_clock_hooks();
        clock.display_caption = [](const char *, const char *, int16 ticks) {
            calls.push_back("caption " + std::to_string(ticks));
        };
        get_world_clock_hooks() = clock;
        calls.clear();
        dialogs_need_drawing = dialogs_over_view = half_size_view = status_bar_shown = cursor_shown = false;
        cursor_on_screen = false;
        ground_under_pointer = true;
        camera_modes = 0;
        scrolled_x = scrolled_y = 0;
    }

    void TearDown() override
    {
        get_frame_drawing_hooks() = frame_drawing_hooks{};
        get_dialog_manager_hooks() = dialog_manager_hooks{};
        film_folder::TearDown();
    }

    // A film being watched, in game state 2.
    void watch_film(int16 speed_index)
    {
        const new_game_parameters parameters = level_parameters(_game_type_playback);
        *get_new_game_parameters() = parameters;
        initialize_game_data_for_new_map(&parameters);
        get_game_data()->game_state = _state_game_in_progress;
        get_game_data()->speed_index = speed_index;
    }

    static input_action typed(int16 key, std::initializer_list<int16> functions = {})
    {
        input_action action = {0, {0, 0}, 320, 240, NONE, key};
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
};

} // namespace

TEST_F(frame_drawing, AStoppedFilmStillDrawsAndPresentsEveryPassThatTookInput)
{
    watch_film(0);
    dialogs_need_drawing = true;
    EXPECT_TRUE(update_and_draw_frame(3, false));
    EXPECT_EQ(get_game_data()->game_time, 0);
    const std::vector<std::string> expected = {
        "build_view 3", "invalidate 0,0,640,448", "render_view", "draw_dialogs", "present 0,0,640,480 0,0,640,480",
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(frame_drawing, APassWithoutInputRendersButPresentsNothing)
{
    watch_film(5);
    EXPECT_FALSE(update_and_draw_frame(0, false));
    const std::vector<std::string> expected = {"build_view 0", "invalidate 0,0,640,448", "render_view"};
    EXPECT_EQ(calls, expected);

    // Without dialogs to draw, a running game presents its view.
    calls.clear();
    EXPECT_TRUE(update_and_draw_frame(1, false));
    EXPECT_EQ(calls.back(), "present 0,0,640,448 0,0,640,448");
}

TEST_F(frame_drawing, AHalfSizeViewUnderADialogIsPresentedBeforeTheDialogsDrawOverIt)
{
    watch_film(5);
    half_size_view = dialogs_over_view = dialogs_need_drawing = true;
    update_and_draw_frame(1, false);
    // The view is drawn into the bottom-right quarter and presented doubled onto the
    // whole view.
    const std::vector<std::string> expected = {
        "build_view 1", "invalidate 320,224,640,448", "render_view", "present 320,224,640,448 0,0,640,448",
        "invalidate 0,0,640,448", "draw_dialogs", "present 0,0,640,480 0,0,640,480",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(rectangle_text(&world_bitmap_rect), "320,224,640,448");
}

TEST_F(frame_drawing, WithoutAMapThePassesThatTookInputDrawTheDialogs)
{
    get_game_data()->game_state = _state_main_menu;
    get_game_data()->flags = _game_no_map;
    dialogs_need_drawing = true;
    // The menus behind which no map runs are drawn by every pass that took input, and
    // the world does not move.
    EXPECT_TRUE(update_and_draw_frame(2, false));
    const std::vector<std::string> expected = {"draw_dialogs", "present 0,0,640,480 0,0,640,480"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(get_game_data()->game_time, 0);
    calls.clear();
    EXPECT_FALSE(update_and_draw_frame(0, false));
    EXPECT_TRUE(calls.empty());
    redraw_screen();
    EXPECT_EQ(calls, expected);
}

TEST_F(frame_drawing, ActionsGoToTheGlobalKeysThenTheDialogsThenTheGameView)
{
    get_game_data()->game_state = _state_main_menu;
    get_game_data()->flags = _game_no_map;
    input_action action = typed(NONE);
    EXPECT_EQ(dispatch_input_action(&action), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"dialogs"}));   // no game runs: the view is not asked

    watch_film(5);
    calls.clear();
    action = typed(NONE);
    dispatch_input_action(&action);
    EXPECT_EQ(calls, (std::vector<std::string>{"dialogs", "sniff", "overhead_map", "game_view"}));

    // Escape presses the status bar's menu button, whose answer uses the action up.
    calls.clear();
    action = typed(_key_escape);
    EXPECT_EQ(dispatch_input_action(&action), 7);
    EXPECT_EQ(calls, (std::vector<std::string>{"menu"}));
}

TEST_F(frame_drawing, TheSpeedKeysWorkInAGameButNotOnTheTutorial)
{
    watch_film(5);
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
    watch_film(5);
    input_action action = typed(_key_f12);
    handle_global_keys(&action);
    EXPECT_EQ(camera_modes, 4u);
    EXPECT_EQ(calls, (std::vector<std::string>{"caption 15"}));
    handle_global_keys(&action);
    EXPECT_EQ(camera_modes, 0u);

    get_game_data()->game_type = _game_type_single_player;
    handle_global_keys(&action);
    EXPECT_EQ(camera_modes, 0u);
}

TEST_F(frame_drawing, TheKeypadSignsEndASinglePlayerGameWhileControlIsHeld)
{
    const new_game_parameters parameters = level_parameters(_game_type_single_player);
    initialize_game_data_for_new_map(&parameters);
    get_game_data()->game_state = _state_game_in_progress;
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

TEST_F(frame_drawing, AMiddleButtonDragKeepsTheGroundUnderThePointer)
{
    middle_button(SDL_MOUSEBUTTONDOWN, 100, 100);
    middle_button(SDL_MOUSEMOTION, 110, 95);
    middle_button(SDL_MOUSEMOTION, 120, 90);
    const mouse_drag_record drag = get_mouse_drag_record();
    EXPECT_EQ(drag.dragging, 1);
    EXPECT_EQ(drag.moved_count, 2u);
    scroll_camera_by_mouse_drag();
    EXPECT_EQ(scrolled_x, (100 - 120) * 16);
    EXPECT_EQ(scrolled_y, (100 - 90) * 16);
    EXPECT_EQ(get_mouse_drag_record().moved_count, 0u);

    // A motion that leaves the map moves nothing.
    ground_under_pointer = false;
    middle_button(SDL_MOUSEMOTION, 300, 300);
    scroll_camera_by_mouse_drag();
    EXPECT_EQ(scrolled_x, (100 - 120) * 16);

    middle_button(SDL_MOUSEBUTTONUP, 300, 300);
    middle_button(SDL_MOUSEMOTION, 10, 10);
    EXPECT_EQ(get_mouse_drag_record().moved_count, 0u);
}

TEST_F(frame_drawing, AGameViewRectangleMovesBelowTheStatusBarOnlyWhenItIsShown)
{
    const screen_rectangle r = {10, 20, 50, 60};
    invalidate_game_view_rect(&r);
    status_bar_shown = true;
    invalidate_game_view_rect(&r);
    EXPECT_EQ(calls, (std::vector<std::string>{"invalidate 20,10,60,50", "invalidate 20,42,60,82"}));
}

TEST_F(frame_drawing, TheCursorComesOffBeforeTheFrameDrawsAndGoesBackOnOverEverything)
{
    get_game_data()->game_state = _state_main_menu;
    get_game_data()->flags = _game_no_map;
    dialogs_need_drawing = true;
    cursor_shown = true;
    cursor_rect = {100, 200, 116, 211};
    EXPECT_TRUE(update_and_draw_frame(1, false));
    std::vector<std::string> expected = {"draw_dialogs", "cursor", "present 0,0,640,480 0,0,640,480"};
    EXPECT_EQ(calls, expected);

    // Moved, with nothing else to draw: off from its old place, on at the new one, and
    // only those two places go to the screen.
    dialogs_need_drawing = false;
    cursor_rect = {110, 205, 126, 216};
    calls.clear();
    update_and_draw_frame(1, false);
    expected = {"erase cursor", "cursor", "present 200,100,211,116 200,100,211,116",
                "present 205,110,216,126 205,110,216,126"};
    EXPECT_EQ(calls, expected);

    // In a game the view is drawn after the cursor came off.
    watch_film(5);
    calls.clear();
    update_and_draw_frame(1, false);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "erase cursor");
    EXPECT_EQ(calls[1], "build_view 1");

    // Gone (no interface appearance): its old place is put back and nothing drawn over it.
    get_game_data()->game_state = _state_main_menu;
    get_game_data()->flags = _game_no_map;
    cursor_shown = false;
    calls.clear();
    update_and_draw_frame(1, false);
    expected = {"erase cursor", "present 205,110,216,126 205,110,216,126"};
    EXPECT_EQ(calls, expected);

    // A pass that took no input leaves it where it is.
    calls.clear();
    EXPECT_FALSE(update_and_draw_frame(0, false));
    EXPECT_TRUE(calls.empty());
}
