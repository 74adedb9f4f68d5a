// The test dialog in a real window: drawn by the main loop's interface pass and
// checked in a screenshot, driven by real pointer and key events (xdotool) through
// SDL, the input queue and the dialog manager, and the edit field's copy and paste
// against the real X selection (xclip). Each XvfbDialog test starts an X server of its
// own (no other client's window, pointer or selection in the way) and runs its
// XvfbDialogChild test on it in a child process.
#include <gtest/gtest.h>

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/color_control.h"
#include "bitmap_dialogs/dialog_definitions.h"
#include "bitmap_dialogs/edit_text.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/meter_control.h"
#include "bitmap_dialogs/number_control.h"
#include "bitmap_dialogs/picture_control.h"
#include "bitmap_dialogs/popup_control.h"
#include "bitmap_dialogs/progress_control.h"
#include "bitmap_dialogs/slider_control.h"
#include "bitmap_dialogs/string_list_control.h"
#include "bitmap_dialogs/tabbed_button_control.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/machine.h"
#include "cseries/world_math.h"
#include "graphics/bitmap_text.h"
#include "graphics/screen.h"
#include "graphics/screen_helpers.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "input/input_controller_linux.h"
#include "input/keyboard_configurations.h"
#include "interface/interface.h"
#include "render/shading_tables.h"
#include "sample_data/content/test_dialog.h"
#include "sample_data/encoders/bitmap_dialogs.h"
#include "program/frame_drawing.h"
#include "program/program_tables.h"
#include "shell/oker_x11.h"
#include "shell/world_clock.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace vask;
using namespace sample_data;

namespace {

// A failure inside the child: said on standard error, which the parent shows.
[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "child: %s\n", what.c_str());
    std::fflush(stderr);
    _exit(1);
}

void check(bool condition, const std::string &what)
{
    if (!condition)
        fail(what);
}

std::string run_output(const std::string &command)
{
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Starts a shell command with none of this process's descriptors but the standard three
// (a selection-serving xclip outlives the command and must not hold the test's pipes);
// the shell's process id.
pid_t spawn_shell(const std::string &command)
{
    const pid_t child = fork();
    if (child == 0) {
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        const int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return child;
}

// The same, waiting for the shell; a trailing & leaves its client running.
void run(const std::string &command)
{
    const pid_t child = spawn_shell(command);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("command failed: " + command);
}

// Starts an X client of the test in the background; the X server here now and then
// resets a new connection, and a client it refused is started again.
void start_x_client(const std::string &command)
{
    run("(for attempt in 1 2 3 4 5; do " + command + " && break; sleep 0.1; done) &");
}

// The same as a child the test can ask after (its process id): input that is not given
// twice over, such as typed keys, is given again only once the client before has ended.
pid_t spawn_x_client(const std::string &command)
{
    return spawn_shell("for attempt in 1 2 3 4 5; do " + command + " && break; sleep 0.1; done");
}

// Whether the spawned client has ended (reaped once; none counts as ended).
bool client_ended(pid_t *client)
{
    int status = 0;
    if (*client > 0 && waitpid(*client, &status, WNOHANG) == 0)
        return false;
    *client = -1;
    return true;
}

// The same for a client the test waits for.
void run_x_client(const std::string &command)
{
    run("for attempt in 1 2 3 4 5; do " + command + " && exit 0; sleep 0.1; done; exit 1");
}

// The program's start-up and set-up without a map, for the modules a dialog needs, with
// the real input path: SDL's event filter, the input queue and its 30 Hz timer.
void start_program()
{
    initialize_error_handling("Vask II");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTTHREAD) != 0)
        fail(std::string("SDL_Init: ") + SDL_GetError());
    screen_hooks &services = get_screen_hooks();
    services = screen_hooks{};
    services.windowed = [] { return true; };
    services.data_folder = [] { return VASK_TEST_DATA_DIR; };
    initialize_screen();
    check(get_screen_surface() != nullptr, "no window");

    char pattern[] = "/tmp/vask_dialog_xvfb_XXXXXX";
    check(mkdtemp(pattern) != nullptr && chdir(pattern) == 0, "no scratch folder");
    set_file_data_root(VASK_TEST_DATA_DIR);
    initialize_shapes();
    initialize_string_definitions();
    initialize_fonts();
    register_shading_table_builders();
    initialize_tag_files();
    create_tag_folders();
    check(load_tag_files(nullptr, 0, NONE), "couldn't load the tag files");
    initialize_interface();
    allocate_game_data();
    // Behind the menus, without a map: the frame draws the dialogs alone.
    get_game_data()->game_state = 1;
    get_game_data()->flags |= _game_no_map;
    initialize_world_math();
    initialize_string_definitions_for_new_map();
    initialize_shapes_for_new_map();
    initialize_fonts_for_new_map();
    check(initialize_interface_for_new_map(interface_appearance_tag), "no interface");

    get_dialog_hooks().interface_font.set(get_interface_font);
    // The modal loop's passes and the dispatch of actions, as the program registers them.
    register_upward_hooks();
    check(register_standard_dialog_item_types() == 1, "couldn't register the control types");

    oker_clipboardinit();
    SDL_SetEventFilter(game_event_filter);
    initialize_action_queue();
    initialize_keyboard_configurations();
    start_input_timer();
    set_input_enabled(true);
}

Window sdl_window()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    check(SDL_GetWMInfo(&info) > 0, "no window information");
    return info.info.x11.window;
}

// Main-loop passes of the modal dialog (one per call, as callers with a pass limit of
// 0 run it) until the condition holds or the time runs out; the last hit.
int16 run_until(const std::function<bool(int16)> &done, uint32 milliseconds = 8000)
{
    const uint32 start = machine_tick_count();
    int16 hit = int16(NONE);
    while (machine_tick_count() - start < milliseconds) {
        hit = modal_dialog();
        if (done(hit))
            return hit;
        SDL_Delay(5);
    }
    return hit;
}

void passes_for(uint32 milliseconds)
{
    run_until([](int16) { return false; }, milliseconds);
}

// Gives an input and runs the dialog until it did what the input asks. A loaded
// machine's pass may miss an input (the input queue drops what comes while 30 actions
// wait, and a background X client may be slow to start), so the input goes again every
// three seconds while the dialog still shows what came before it; a dialog that has
// changed is never given the input twice. The last hit.
int16 give_until(const std::function<void()> &give, const std::function<bool()> &before,
                 const std::function<bool(int16)> &done, uint32 milliseconds = 20000)
{
    give();
    const uint32 start = machine_tick_count();
    uint32 given = start;
    int16 hit = int16(NONE);
    while (machine_tick_count() - start < milliseconds) {
        hit = modal_dialog();
        if (done(hit))
            return hit;
        if (machine_tick_count() - given >= 3000 && before()) {
            give();
            given = machine_tick_count();
        }
        SDL_Delay(5);
    }
    return hit;
}

// The window position of a point of an item (its centre by default).
void item_window_point(dialog *d, int16 id, int *x, int *y, int dx = NONE, int dy = NONE)
{
    screen_rectangle interface_rect, r;
    get_interface_rectangle(&interface_rect);
    get_dialog_item_rect(d, id, &r);
    *x = interface_rect.left + d->rect.left + (dx == NONE ? r.left + rectangle_width(&r) / 2 : r.left + dx);
    *y = interface_rect.top + d->rect.top + (dy == NONE ? r.top + rectangle_height(&r) / 2 : r.top + dy);
}

void pointer_to_item(dialog *d, int16 id, const char *then, int dx = NONE, int dy = NONE)
{
    int x, y;
    item_window_point(d, id, &x, &y, dx, dy);
    start_x_client("xdotool mousemove --window " + std::to_string(sdl_window()) + " " + std::to_string(x) + " " +
                   std::to_string(y) + " " + then);
}

// The test dialog, centred, with something in every control.
dialog *open_test_dialog()
{
    dialog *d = new_dialog(test_dialog_code, nullptr, nullptr, 0, _dialog_centered);
    check(d && count_dialog_items(d) == number_of_test_dialog_items, "the test dialog did not open whole");
    for (const char *row : {"Archers", "Berserks", "Dwarves", "Ghols", "Journeymen", "Warlocks"})
        add_list_string_row(d, _test_list, row, 1);
    for (int32 i = 0; i < 12; ++i)
        add_string_list_row(d, _test_string_list, ("Map " + std::to_string(i)).c_str(), i, 1);
    for (const char *item : {"Body Count", "King of the Hill", "Steal the Bacon"})
        add_popup_string(d, _test_popup, item);
    set_popup_selection(d, _test_popup, 1);
    set_picture_control_shape(d, _test_picture, dialog_art_collection(), 14, 0);
    set_number_control_value(d, _test_number, 0, 99, 42);
    set_slider_range(d, _test_slider, 0, 100);
    set_slider_value(d, _test_slider, 60);
    set_progress_value(d, _test_progress, 128);
    set_meter_level(d, _test_meter, 200);
    set_meter_marker(d, _test_meter, 64);
    const rgb_color gold = {60000, 48000, 8000, 0};
    set_color_control_value(d, _test_color, &gold);
    set_tab_count(d, _test_tabs, 3);
    set_tab_label(d, _test_tabs, 0, "Units");
    set_tab_label(d, _test_tabs, 1, "Maps");
    set_tab_label(d, _test_tabs, 2, "Rules");
    set_dialog_default_item(d, _test_ok);
    set_dialog_cancel_item(d, _test_cancel);
    return d;
}

bool shows(const screen_test::ppm_image &shot, int x, int y, const rgb_color &c)
{
    const uint8 *p = &shot.rgb[size_t(y * shot.width + x) * 3];
    return (p[0] >> 3) == (c.red >> 11) && (p[1] >> 3) == (c.green >> 11) && (p[2] >> 3) == (c.blue >> 11);
}

void window_scenario()
{
    start_program();
    dialog *d = open_test_dialog();

    // The window shows the dialog: its background art at the corner, the swatch in the
    // colour, the title's ink; nothing outside the dialog. The first passes draw it (a
    // loaded machine takes longer): screenshots until the corner shows, with a bound.
    screen_rectangle interface_rect;
    get_interface_rectangle(&interface_rect);
    const int left = interface_rect.left + d->rect.left, top = interface_rect.top + d->rect.top;
    const int16 art = dialog_art_collection();
    const bitmap_data *corner = get_shape_bitmap(art, dialog_background_sequence, 0, 1, nullptr, nullptr);
    check(corner != nullptr, "no background art");
    const rgb_color corner_color = get_collection_color_table(art)->colors[bitmap_pixel_address(corner, 5, 5)[0]];
    screen_test::ppm_image shot;
    bool shot_taken = false;
    run_until([&](int16) {
        std::remove("screen00.ppm");
        shot_taken = save_screenshot() && screen_test::read_with_netpbm("screen00.ppm", &shot);
        return shot_taken && shows(shot, left + 5, top + 5, corner_color);
    });
    check(shot_taken, "no readable screenshot");
    check(shows(shot, left + 5, top + 5, corner_color), "no background corner");
    int swatch_x, swatch_y;
    item_window_point(d, _test_color, &swatch_x, &swatch_y, 40, 80);
    rgb_color gold;
    get_color_control_value(d, _test_color, &gold);
    check(shows(shot, swatch_x, swatch_y, gold), "the colour swatch is not shown");
    rgb_color title_color;
    get_dialog_palette_color(&title_color, 0);
    int ink = 0;
    for (int y = top + 12; y < top + 32; ++y)
        for (int x = left + 16; x < left + 300; ++x)
            ink += shows(shot, x, y, title_color);
    check(ink > 30, "the title is not drawn");
    const rgb_color black = {0, 0, 0, 0};
    check(shows(shot, left - 3, top + 100, black), "something outside the dialog");

    // Real input: a click gives the name field the focus (selecting its text), typed
    // keys replace it; a click on the check box checks it; Return hits OK. Each input is
    // given again while the dialog still shows what came before it.
    const auto focused = [&] { return get_dialog_focus_item(d) == _test_name; };
    give_until([&] { pointer_to_item(d, _test_name, "click 1"); }, [&] { return !focused(); },
               [&](int16) { return focused(); });
    check(focused(), "the click did not move the focus");
    char text[64] = "";
    get_edit_control_text(d, _test_name, text, sizeof text);
    const std::string untyped = text;
    const auto typed = [&] {
        get_edit_control_text(d, _test_name, text, sizeof text);
        return std::string(text);
    };
    // Typed again only once the typing before has ended with nothing typed: keys that
    // came late would otherwise be typed twice.
    pid_t typing = -1;
    give_until([&] { typing = spawn_x_client("xdotool type --delay 40 Zed"); },
               [&] { return client_ended(&typing) && typed() == untyped; },
               [&](int16) { return typed() == "Zed"; });
    check(typed() == "Zed", "typed text: " + typed());
    if (typing > 0)
        waitpid(typing, nullptr, 0);
    const auto checked = [&] { return get_checkbox_value(d, _test_checkbox) == 1; };
    give_until([&] { pointer_to_item(d, _test_checkbox, "click 1", 10); },
               [&] { return !checked() && d->flash_item == NONE; }, [&](int16) { return checked(); });
    check(checked(), "the check box did not check");
    // The check box's hit is reported at the event after its click; a key in that
    // event would be taken for it, so Return comes once it was reported.
    run_until([&](int16) { return d->flash_item == NONE; });
    const int16 hit = give_until([] { start_x_client("xdotool key Return"); }, [] { return true; },
                                 [](int16 h) { return h == _test_ok; });
    check(hit == _test_ok, "Return did not hit OK: " + std::to_string(hit));
    check(get_game_data()->game_state == 1, "the interrupted state did not come back");
    dispose_dialog(d);
}

void clipboard_scenario()
{
    start_program();
    dialog *d = open_test_dialog();
    passes_for(300);
    const std::string window = std::to_string(sdl_window());
    auto key = [&](const char *keys) {
        start_x_client(std::string("xdotool mousemove --window ") + window + " 5 5 key " + keys);
    };
    auto primary = [] { return run_output("xclip -o -selection primary 2>/dev/null"); };

    // Copy: the focused field's whole text (focus selects it) goes to PRIMARY.
    set_edit_control_text(d, _test_name, "Copied text");
    set_dialog_focus_item(d, _test_name);
    key("ctrl+c");
    run_until([&](int16) { return primary() == "Copied text"; }, 5000);
    check(primary() == "Copied text", "PRIMARY holds \"" + primary() + "\"");

    // A password field copies nothing.
    set_edit_control_text(d, _test_password, "hunter2");
    set_dialog_focus_item(d, _test_password);
    key("ctrl+c");
    passes_for(800);
    check(primary() == "Copied text", "the password left its field: \"" + primary() + "\"");

    // Paste: another client's selection arrives as typed keys, a newline as a space.
    run_x_client("printf 'From\\nX' | xclip -i -selection primary -t STRING");
    run_until([&](int16) { return primary() == "From\nX"; }, 5000);   // xclip serves it
    check(primary() == "From\nX", "xclip did not take PRIMARY: \"" + primary() + "\"");
    set_edit_control_text(d, _test_name, "");
    set_dialog_focus_item(d, _test_name);
    key("ctrl+v");
    char text[64] = "";
    run_until([&](int16) {
        get_edit_control_text(d, _test_name, text, sizeof text);
        return std::string(text) == "From X";
    });
    check(std::string(text) == "From X", std::string("pasted: \"") + text + "\"");

    // The middle button pastes into the focused field: the paste waits for its release
    // (a press held as a hand holds it, not a click of no length).
    run_x_client("printf 'Mid' | xclip -i -selection primary -t STRING");
    run_until([&](int16) { return primary() == "Mid"; }, 5000);
    set_edit_control_text(d, _test_name, "");
    set_dialog_focus_item(d, _test_name);
    pointer_to_item(d, _test_name, "mousedown 2 sleep 0.3 mouseup 2");
    run_until([&](int16) {
        get_edit_control_text(d, _test_name, text, sizeof text);
        return std::string(text) == "Mid";
    });
    check(std::string(text) == "Mid", std::string("middle-button paste: \"") + text + "\"");
    dispose_dialog(d);
}

bool have_x_tools()
{
    return std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null && "
                       "command -v xclip >/dev/null") == 0;
}

} // namespace

TEST(XvfbDialog, TheTestDialogIsShownAndDrivenInARealWindow)
{
    if (!have_x_tools())
        GTEST_SKIP() << "needs Xvfb, xdotool and xclip";
    screen_test::run_on_xvfb(24, "XvfbDialogChild.Window");
}

TEST(XvfbDialog, EditFieldsCopyAndPasteThroughTheXSelection)
{
    if (!have_x_tools())
        GTEST_SKIP() << "needs Xvfb, xdotool and xclip";
    screen_test::run_on_xvfb(24, "XvfbDialogChild.Clipboard");
}

TEST(XvfbDialogChild, Window)
{
    if (!std::getenv("VASK_XVFB_DEPTH"))
        GTEST_SKIP() << "runs inside the Xvfb that an XvfbDialog test starts";
    window_scenario();
}

TEST(XvfbDialogChild, Clipboard)
{
    if (!std::getenv("VASK_XVFB_DEPTH"))
        GTEST_SKIP() << "runs inside the Xvfb that an XvfbDialog test starts";
    clipboard_scenario();
}
