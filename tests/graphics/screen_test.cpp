// The screen under SDL's dummy video driver (an 8-bit display that takes any size):
// devices, preferences, mode changes and their failures, drawing bitmaps over the
// surface, presentation, screenshots and the frame-rate overlay.
#include "screen_helpers.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "graphics/accelerator.h"

#include <cstring>
#include <fstream>
#include <map>

using namespace vask;
using namespace screen_test;

namespace {

// Counts every call that reaches counting_video_mode, refused ones included, so a test can tell
// whether the screen was reopened. SetUp zeroes it before each test.
int video_mode_calls = 0;
int failing_width = 0;          // a mode of this width fails
// Refuses only calls whose flags hold SDL_FULLSCREEN, so a retry of the same size in a window
// still succeeds.
bool fullscreen_fails = false;
// Flags of the latest attempt. SetUp does not clear it, so read it only after the test has opened
// a mode.
uint32 last_flags = 0;

// Takes the place of SDL_SetVideoMode through services.open_video_mode. It records the call first
// and only then decides whether to refuse it; a call that is not refused reaches the real SDL
// function with its arguments unchanged.
SDL_Surface *counting_video_mode(int width, int height, int depth, uint32 flags)
{
    ++video_mode_calls;
    last_flags = flags;
    if (width == failing_width || (fullscreen_fails && (flags & SDL_FULLSCREEN))) {
        // The tests search the logged errors for this text, which shows that SDL's own error
        // string reaches the log.
        SDL_SetError("refused by the test");
        return nullptr;
    }
    return SDL_SetVideoMode(width, height, depth, flags);
}

// Fixture that gives each test a fresh SDL video start, zeroed counters and a clean hook table. A
// test sets any further hooks it needs before calling open(), because start-up already uses them.
class DummyScreen : public testing::Test {
protected:
    void SetUp() override
    {
        // The static initialiser runs once per process, so error handling is set up a single time
        // however many tests use the fixture. The comma expression only supplies a value to store.
        static const bool log_ready = (initialize_error_handling("Vask II"), true);
        (void)log_ready;
        // Must come before SDL_Init, which reads the variable to choose its video driver. The last
        // argument replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        video_mode_calls = 0;
        failing_width = 0;
        fullscreen_fails = false;
        // Assigning a fresh table drops whatever hooks were set, so each test starts from the
        // defaults plus the three set below.
        services = screen_hooks{};
        services.open_video_mode = counting_video_mode;
        services.windowed = [] { return true; };
        services.data_folder = [] { return VASK_TEST_DATA_DIR; };
    }
    // Every test opens the screen afresh: the module and SDL's video start over.
    void TearDown() override
    {
        // The order matters: the module lets go of its screen while SDL's video is still up and
        // the test's hooks are still in place, and only then are both taken away.
        dispose_screen();
        SDL_Quit();
        services = screen_hooks{};
    }

    // Opens the screen as start-up does, in the given mode of the software device.
    void open(int16 mode)
    {
        // Only the first open() of a test initialises the module; later calls are plain mode
        // changes.
        if (!get_screen_state()->initialized)
            initialize_screen();
        // The old pair has to be read before the state is overwritten, because change_screen_mode
        // is given it to tell what changed.
        const int16 previous_device = get_screen_state()->device, previous_mode = get_screen_state()->mode;
        // Mode NONE also sets the device to NONE, which leaves the choice to the module; any other
        // mode is an index into device 0, the software device.
        get_screen_state()->device = mode == NONE ? NONE : 0;
        get_screen_state()->mode = mode;
        change_screen_mode(previous_device, previous_mode);
    }

    // A reference to the module's own table, so what a test assigns here takes effect at once.
    screen_hooks &services = get_screen_hooks();
};

} // namespace

TEST(ScreenSizes, SizeClasses)
{
    // Both dimensions must match: 1024 x 600 shares its width with class 2 and its height with
    // class 1, yet has no class.
    const int16 cases[][3] = {{640, 480, 0}, {800, 600, 1}, {1024, 768, 2}, {1024, 600, -1}, {320, 240, -1}};
    for (auto &c : cases)
        EXPECT_EQ(get_screen_size_class(c[0], c[1]), c[2]) << c[0] << "x" << c[1];
    int16 width, height;
    get_screen_size_class_dimensions(1, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    // The same 12 bytes that fake_load expects as the record size.
    EXPECT_EQ(byte_swap_definition_size(screen_preferences_definition), 12);
}

TEST_F(DummyScreen, SoftwareDeviceOffersTheThreeFixedModes)
{
    initialize_screen_devices();
    ASSERT_EQ(get_screen_device_count(), 1);
    const screen_device *d = get_screen_device(0);
    EXPECT_STREQ(d->name, "Software SDL/X11 Screen");
    EXPECT_EQ(d->rasterizer_kind, 0);
    ASSERT_EQ(d->mode_count, 3);
    const int16 sizes[3][2] = {{640, 480}, {800, 600}, {1024, 768}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d->modes[i].width, sizes[i][0]);
        EXPECT_EQ(d->modes[i].height, sizes[i][1]);
        EXPECT_EQ(d->modes[i].depth, 16);   // the dummy display's 8 bits, at least 16
        EXPECT_EQ(d->modes[i].refresh_rate, 70);
        EXPECT_EQ(d->modes[i].flags, i == 0 ? 1u : 0u);
    }
    // Starting from NONE shows that the call really wrote both zeros.
    int16 device = NONE, mode = NONE;
    find_default_screen_mode(&device, &mode);
    EXPECT_EQ(device, 0);
    EXPECT_EQ(mode, 0);
}

TEST_F(DummyScreen, PreferencesDefaultsAndValidation)
{
    initialize_screen_devices();
    // A second device, at index 1, whose mode 0 is not offered and whose mode 1 is. It lets the
    // cases below tell a missing mode from one that exists but may not be chosen.
    screen_device hardware{};
    hardware.rasterizer_kind = 1;
    std::strcpy(hardware.name, "hardware");
    hardware.mode_count = 2;
    hardware.modes[0] = {_screen_mode_not_offered, 640, 480, 16, 0};
    hardware.modes[1] = {0, 800, 600, 16, 0};
    add_screen_device(&hardware);

    screen_preferences defaults;
    default_screen_preferences(&defaults);
    EXPECT_EQ(defaults.flags, 3u);
    EXPECT_EQ(defaults.brightness, 256);
    EXPECT_EQ(defaults.device, 0);
    EXPECT_EQ(defaults.mode, 0);

    struct validation {
        screen_preferences record;
        bool stands;
    };
    // Each record lists flags, device, mode, brightness and a last field left at 0. The accepted
    // brightness runs from 128 to 341 with both ends included: 128 and 341 stand, while 100 and
    // 342 do not.
    const validation cases[] = {
        {{1, 0, 2, 300, 0}, true},
        {{0, 1, 1, 128, 0}, true},
        {{0, 0, 1, 341, 0}, true},
        {{1, 0, 2, 100, 0}, false},   // brightness below 128
        {{1, 0, 2, 342, 0}, false},
        {{1, 0, 3, 256, 0}, false},   // no such mode
        {{1, 1, 0, 256, 0}, false},   // a mode the device does not offer
        {{1, 2, 0, 256, 0}, false},   // no such device
        {{1, -1, -1, 256, 0}, false},
    };
    for (const validation &v : cases) {
        // Validation works on a copy because it overwrites a rejected record.
        screen_preferences p = v.record;
        EXPECT_EQ(validate_screen_preferences(&p), v.stands) << v.record.device << "/" << v.record.mode;
        // An accepted record stays as it was byte for byte. A rejected one is replaced as a whole
        // by the defaults, not just in the offending field: {1, 0, 2, 100, 0} also loses its valid
        // mode 2.
        if (v.stands)
            EXPECT_EQ(std::memcmp(&p, &v.record, sizeof p), 0);
        else
            EXPECT_EQ(std::memcmp(&p, &defaults, sizeof p), 0);
    }
}

namespace {

// A one-record preference store shared by fake_load and fake_save. SetUp does not reset it, so a
// test sets the parts it relies on itself.
screen_preferences stored_record;
bool store_has_record = false;
int saves = 0;

// Checks the name, size and version on each call, even when the store is empty. With no record it
// returns false and leaves the caller's data untouched.
bool fake_load(const char *name, void *data, int32 size, int32 version, const byte_swap_code *)
{
    EXPECT_STREQ(name, "screen preferences");
    EXPECT_EQ(size, 12);
    EXPECT_EQ(version, 2);
    if (!store_has_record)
        return false;
    std::memcpy(data, &stored_record, sizeof stored_record);
    return true;
}

// Keeps the record and counts the call; unlike fake_load it does not check the name, size or
// version.
bool fake_save(const char *, const void *data, int32, int32, const byte_swap_code *)
{
    std::memcpy(&stored_record, data, sizeof stored_record);
    store_has_record = true;
    ++saves;
    return true;
}

} // namespace

TEST_F(DummyScreen, PreferencesLoadAndSaveThroughTheStore)
{
    // Both hooks must be in place before open(), since start-up is what loads the stored record.
    services.load_preferences = fake_load;
    services.save_preferences = fake_save;
    stored_record = {1, 0, 2, 300, 0};
    store_has_record = true;
    saves = 0;
    open(NONE);
    EXPECT_EQ(get_screen_state()->preferences->mode, 2);
    EXPECT_EQ(get_screen_state()->preferences->brightness, 300);

    // A stored record that does not validate gives the defaults.
    stored_record = {1, 0, 2, 100, 0};
    load_screen_preferences();
    EXPECT_EQ(get_screen_state()->preferences->brightness, 256);
    EXPECT_EQ(get_screen_state()->preferences->mode, 0);
    store_has_record = false;
    load_screen_preferences();
    EXPECT_EQ(get_screen_state()->preferences->flags, 3u);

    screen_preferences chosen{1, 0, 1, 200, 0};
    // Saving does two things: it writes to the store and makes the record the current preferences,
    // as the brightness of 200 shows without another load.
    save_screen_preferences(&chosen);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(stored_record.mode, 1);
    EXPECT_EQ(get_screen_state()->preferences->brightness, 200);

    // Applying them copies device, mode, detail bits and brightness into the state.
    get_screen_state()->option_flags = _screen_device_option;
    apply_screen_preferences();
    EXPECT_EQ(get_screen_state()->mode, 1);
    // The record's flags of 1 yield _screen_high_detail, while _screen_device_option, set
    // beforehand, is kept.
    EXPECT_EQ(get_screen_state()->option_flags, uint32(_screen_device_option | _screen_high_detail));
    EXPECT_EQ(get_screen_state()->brightness, 200);
}

TEST_F(DummyScreen, StartUpOpensA640x480WindowAndWarnsOfTheDepthOnce)
{
    // The device lines are informational: the terminal shows them at verbosity 1.
    set_log_terminal_verbosity(1);
    // From here to text() the log goes to a file. text() puts standard error back first, so
    // messages from the checks below are seen as usual.
    captured_stderr errors;
    open(NONE);
    open(1);
    open(2);
    open(NONE);
    set_log_terminal_verbosity(0);
    const std::string text = errors.text();
    // Four opens, one warning: a mode change does not repeat it.
    EXPECT_EQ(count_of(text, "You are running a 8 bpp display. If possible, try to switch either to a\n16bpp or 32bpp "
                             "display to drastically improve game performance.\n"),
              1)
        << text;
    // The device scan belongs to initialize_screen, which open() calls only the first time.
    EXPECT_EQ(count_of(text, "Scanning for software devices..."), 1);
    EXPECT_EQ(count_of(text, "\tFound 1 to use"), 1);

    const screen_state *s = get_screen_state();
    EXPECT_TRUE(s->initialized);
    EXPECT_EQ(s->pixel_format, _pixel_format_565);
    EXPECT_EQ(s->depth, 16);
    EXPECT_EQ(s->size_class, 0);
    ASSERT_NE(get_screen_surface(), nullptr);
    // The last open(NONE) has brought the screen back from 1024 x 768 to 640 x 480.
    EXPECT_EQ(get_screen_surface()->w, 640);
    EXPECT_EQ(get_screen_surface()->format->BitsPerPixel, 16);
    EXPECT_EQ(last_flags & SDL_FULLSCREEN, 0u);
    // The world table is a 32-step grey ramp and the visible table its copy.
    EXPECT_EQ(s->world_color_table->color_count, 32);
    EXPECT_EQ(s->world_color_table->colors[31].red, 65535);
    // 32 entries have 31 steps between them, so entry 1 is 65535 / 31 = 2114. Adding 2114 each
    // time would end at 65534, but entry 31 must be exactly 65535.
    EXPECT_EQ(s->world_color_table->colors[1].green, 65535 / 31);
    EXPECT_EQ(std::memcmp(s->world_color_table, s->visible_color_table, sizeof(color_table)), 0);
}

TEST_F(DummyScreen, ModeChangesReopenOnlyWhenTheModeChanged)
{
    open(NONE);
    const int after_start = video_mode_calls;
    EXPECT_EQ(after_start, 1);
    // Only the detail flag: no reopening.
    get_screen_state()->option_flags ^= _screen_high_detail;
    // The state's own device and mode are passed as the previous ones, so the call sees no change
    // of mode.
    change_screen_mode(get_screen_state()->device, get_screen_state()->mode);
    EXPECT_EQ(video_mode_calls, after_start);
    open(1);
    EXPECT_EQ(get_screen_surface()->w, 800);
    open(2);
    // One call for each of the two real changes, to 800 x 600 and to 1024 x 768.
    EXPECT_EQ(video_mode_calls, after_start + 2);
    EXPECT_EQ(get_screen_surface()->w, 1024);
    EXPECT_EQ(get_screen_state()->size_class, 2);
    int16 width, height;
    get_screen_surface_size(&width, &height);
    EXPECT_EQ(height, 768);
}

TEST_F(DummyScreen, AGameInProgressLogsTheMode)
{
    // Set before open(), because the line is logged during the mode change.
    services.get_game_state = [] { return int16(2); };
    // The line is informational: the terminal shows it at verbosity 1.
    set_log_terminal_verbosity(1);
    captured_stderr errors;
    open(1);
    set_log_terminal_verbosity(0);
    EXPECT_NE(errors.text().find("Running Software SDL/X11 Screen at 800 x 600, 70 Hz, 16 bit"), std::string::npos);
    ASSERT_NE(get_screen_state()->current_mode, nullptr);
    EXPECT_EQ(get_screen_state()->current_mode->width, 800);
}

TEST_F(DummyScreen, AFullScreenModeThatFailsOpensInAWindow)
{
    // Makes the module ask for full screen first; counting_video_mode refuses that and lets the
    // windowed retry through.
    services.windowed = [] { return false; };
    fullscreen_fails = true;
    captured_stderr errors;
    open(1);
    // Captured once into a string because several checks search it.
    const std::string text = errors.text();
    EXPECT_NE(text.find("allocate_drawing_buffers: SDL_SetVideoMode\n"), std::string::npos);
    EXPECT_NE(text.find("800 x 600, 16 bit full-screen video mode: refused by the test"), std::string::npos) << text;
    ASSERT_NE(get_screen_surface(), nullptr);
    EXPECT_EQ(get_screen_surface()->w, 800);
    // These are the flags of the retry, which replaced those of the refused attempt.
    EXPECT_EQ(last_flags & SDL_FULLSCREEN, 0u);
}

TEST_F(DummyScreen, AModeThatFailsFallsBackTo640x480)
{
    open(NONE);
    // Set only after start-up, so the first 640 x 480 window opens normally and just the later
    // change is refused.
    failing_width = 1024;
    captured_stderr errors;
    open(2);
    EXPECT_NE(errors.text().find("1024 x 768, 16 bit windowed video mode: refused by the test"), std::string::npos);
    ASSERT_NE(get_screen_surface(), nullptr);
    EXPECT_EQ(get_screen_surface()->w, 640);
    // The state follows the mode that was really opened, not the 1024 x 768 that was asked for.
    EXPECT_EQ(get_screen_state()->width, 640);
    EXPECT_EQ(get_screen_state()->size_class, 0);
    screen_rectangle r;
    get_screen_rectangle(&r);
    EXPECT_NE(get_screen_bitmap(&r), nullptr);
}

TEST_F(DummyScreen, NoModeAtAllEndsWithAClearError)
{
    // 640 x 480 is the mode the others fall back to, so refusing that width leaves nothing to
    // open.
    failing_width = 640;
    // The statement runs in a child process, so its exit does not end the test program. The
    // pattern is matched against the child's standard error, hence the escaped parentheses.
    EXPECT_EXIT(open(NONE), testing::ExitedWithCode(1),
                "allocate_drawing_buffers: SDL_SetVideoMode\n.*640 x 480.*refused by the test.*\n"
                "Unable to open the screen window! \\(refused by the test\\)");
}

TEST_F(DummyScreen, DrawingBitmapsLieOverTheSurface)
{
    open(NONE);
    SDL_Surface *surface = get_screen_surface();
    screen_rectangle r;
    set_rectangle(&r, 20, 10, 220, 110);
    bitmap_data *b = get_screen_bitmap(&r);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 200);
    EXPECT_EQ(b->height, 100);
    // The bitmap has the surface's row length, not 200 pixels' worth, because it is a window onto
    // the surface's memory and not a copy.
    EXPECT_EQ(b->bytes_per_row, surface->pitch);
    EXPECT_EQ(b->pixel_format, _pixel_format_565);
    EXPECT_EQ(b->pixel_shift, 1);
    // Two bytes a pixel: column 20 is 40 bytes in, and row 10 is ten pitches down.
    EXPECT_EQ(bitmap_pixel_address(b, 0, 0), static_cast<uint8 *>(surface->pixels) + 20 * 2 + 10 * surface->pitch);
    EXPECT_EQ(bitmap_pixel_address(b, 3, 99), static_cast<uint8 *>(surface->pixels) + 23 * 2 + 109 * surface->pitch);
    release_screen_bitmap();

    // A rectangle partly off the surface is held to it.
    set_rectangle(&r, 600, 400, 700, 500);
    b = get_screen_bitmap(&r);
    ASSERT_NE(b, nullptr);
    // Columns 600 to 640 and rows 400 to 480 remain, so 40 x 80 of the requested 100 x 100.
    EXPECT_EQ(b->width, 40);
    EXPECT_EQ(b->height, 80);
    const rgb_color white{0xFFFF, 0xFFFF, 0xFFFF, 0};
    screen_rectangle everything;
    // Far larger than the bitmap on every side, so the drawing has to be clipped. The check then
    // reads the surface's last pixel, 639,479.
    set_rectangle(&everything, -100, -100, 1000, 1000);
    draw_rectangle(b, &white, &everything, nullptr, 0, nullptr);
    EXPECT_EQ(*reinterpret_cast<uint16 *>(static_cast<uint8 *>(surface->pixels) + 479 * surface->pitch + 639 * 2),
              0xFFFF);

    // Low detail: the world bitmap is half size.
    get_screen_state()->option_flags &= ~uint32(_screen_high_detail);
    EXPECT_TRUE(get_world_bitmap(0, &r)->flags & _bitmap_half_size);
    get_screen_state()->option_flags |= _screen_high_detail;
    EXPECT_FALSE(get_world_bitmap(0, &r)->flags & _bitmap_half_size);
    release_world_bitmap();
}

namespace {

bool status_bar(screen_rectangle *r)
{
    set_rectangle(r, 0, 0, 640, 40);
    return true;
}
// Fills in the rectangle but returns false: the place of a bar that is not showing, which the
// trading dialog case needs.
bool hidden_status_bar(screen_rectangle *r)
{
    set_rectangle(r, 0, 0, 640, 40);
    return false;
}
bool control_bar(screen_rectangle *r)
{
    set_rectangle(r, 0, 448, 640, 480);
    return true;
}

} // namespace

TEST_F(DummyScreen, ViewAndRenderRectangles)
{
    open(NONE);
    screen_rectangle r;
    get_world_view_rectangle(&r);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 480);

    services.get_status_bar_rect = status_bar;
    services.get_control_bar_rect = control_bar;
    get_world_view_rectangle(&r);
    // The view is what the two bars leave: rows 40 to 448, 408 high.
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 448);
    EXPECT_EQ(r.right, 640);

    // Low detail: a 640-wide view renders 320 wide, in its bottom-right quarter.
    get_screen_state()->option_flags &= ~uint32(_screen_high_detail);
    get_world_render_rectangle(&r);
    EXPECT_EQ(rectangle_width(&r), 320);
    // Half of 408. With its right and bottom edges kept at 640 and 448, the render rectangle
    // starts at 320,244.
    EXPECT_EQ(rectangle_height(&r), 204);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 448);
    get_screen_state()->option_flags |= _screen_high_detail;
    get_world_render_rectangle(&r);
    EXPECT_EQ(rectangle_width(&r), 640);

    // The trading dialog keeps the view below where the status bar would be.
    services.get_status_bar_rect = hidden_status_bar;
    // Without the control bar the view reaches the bottom of the screen again, at 480.
    services.get_control_bar_rect.reset();
    services.trading_dialog_is_open = [] { return true; };
    get_world_view_rectangle(&r);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.bottom, 480);
}

TEST_F(DummyScreen, InterfaceRectangleIsCentredInALargerScreen)
{
    open(NONE);
    screen_device big{};
    std::strcpy(big.name, "big");
    big.mode_count = 1;
    big.modes[0] = {0, 1280, 1024, 16, 0};
    // add_screen_device returns the count after adding, so the new device's index is one less.
    const int16 device = int16(add_screen_device(&big) - 1);
    const int16 previous_device = get_screen_state()->device, previous_mode = get_screen_state()->mode;
    get_screen_state()->device = device;
    get_screen_state()->mode = 0;
    change_screen_mode(previous_device, previous_mode);
    screen_rectangle r;
    get_interface_rectangle(&r);
    // The interface stays 1024 x 768: (1280 - 1024) / 2 = 128 across and (1024 - 768) / 2 = 128
    // down.
    EXPECT_EQ(r.left, 128);
    EXPECT_EQ(r.top, 128);
    EXPECT_EQ(rectangle_width(&r), 1024);
    get_drawable_screen_rectangle(&r);
    EXPECT_EQ(rectangle_width(&r), 1280);
}

TEST_F(DummyScreen, LowDetailViewIsDoubledInPlace)
{
    open(NONE);
    SDL_Surface *surface = get_screen_surface();
    screen_rectangle view, half;
    set_rectangle(&view, 0, 0, 640, 448);
    // The bottom-right quarter of the view, where a low-detail view is rendered.
    set_rectangle(&half, 320, 224, 640, 448);
    bitmap_data *world = get_screen_bitmap(&half);
    ASSERT_NE(world, nullptr);
    // Neighbouring pixels get different values, so a shifted or repeated pixel shows up. The
    // largest is 319 * 7 + 223 * 13 = 5132, which fits in 16 bits.
    for (int16 y = 0; y < world->height; ++y)
        for (int16 x = 0; x < world->width; ++x)
            *reinterpret_cast<uint16 *>(bitmap_pixel_address(world, x, y)) = uint16(x * 7 + y * 13);
    // Source and destination overlap, so no source pixel may be overwritten before it is read.
    // Screen pixel x,y comes from 320 + x/2, 224 + y/2, which never lies to its left or above it.
    // For example, 320,224 first holds source pixel 0,0 and ends up showing source pixel 160,112.
    copy_bitmap_to_screen(world, world, &half, &view);
    auto at = [&](int x, int y) {
        return *reinterpret_cast<uint16 *>(static_cast<uint8 *>(surface->pixels) + y * surface->pitch + x * 2);
    };
    int wrong = 0;
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x)
            if (at(x, y) != uint16((x / 2) * 7 + (y / 2) * 13))
                ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST_F(DummyScreen, ScreenshotShowsWhatWasDrawn)
{
    open(NONE);
    // Moves into an empty folder before the screenshot is taken, so the first free name is
    // screen00.ppm and the relative path below finds it.
    scratch_folder folder;
    const test_pattern pattern = draw_test_pattern();
    ASSERT_TRUE(save_screenshot());
    expect_screenshot_shows("screen00.ppm", pattern);
}

TEST_F(DummyScreen, ScreenshotNumbering)
{
    open(1);
    scratch_folder folder;
    // One-byte files take the numbers 00 to 04, so the next screenshot must be 05.
    for (int i = 0; i < 5; ++i)
        std::ofstream(folder.path() / ("screen0" + std::to_string(i) + ".ppm")) << "x";
    ASSERT_TRUE(save_screenshot());
    // An 800 x 600 screenshot: a 15-byte header and 1,440,000 pixel bytes.
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "screen05.ppm"), 15u + 1440000u);
    std::ifstream file(folder.path() / "screen05.ppm", std::ios::binary);
    std::string header(15, 0);
    file.read(header.data(), 15);
    EXPECT_EQ(header, "P6\n800 600\n255\n");

    // A link planted at the next free name, even one that leads nowhere yet, takes
    // the number: the picture is never written through it.
    const std::filesystem::path target = folder.path() / "someone else's";
    std::filesystem::create_symlink(target, folder.path() / "screen06.ppm");
    ASSERT_TRUE(save_screenshot());
    // exists() follows the link, so this asks whether anything was written at its target.
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "screen07.ppm"), 15u + 1440000u);
    std::filesystem::remove(folder.path() / "screen07.ppm");

    // With 00 to 05 written and 06 held by the link, this fills the rest up to 99.
    for (int i = 7; i < 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "screen%02d.ppm", i);
        std::ofstream(folder.path() / name) << "x";
    }
    // With all hundred names taken the call fails rather than replace a file; screen99.ppm keeps
    // its single byte.
    EXPECT_FALSE(save_screenshot());
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "screen99.ppm"), 1u);
}

TEST(Screenshots, WidenedChannels)
{
    // The file's channels for the Part's examples, through the same expectation the
    // screen tests use: 1-5-5-5 0x7FFF and 5-6-5 0xFFFF.
    uint8 out[3];
    const rgb_color white{0xFFFF, 0xFFFF, 0xFFFF, 0};
    expected_rgb(_pixel_format_1555, white, out);
    // Five bits: 0xFFFF >> 11 is 31, and 31 << 3 is 0xF8. The six-bit green of 5-6-5 gives 63 <<
    // 2, or 0xFC.
    EXPECT_EQ(out[0], 0xF8);
    EXPECT_EQ(out[1], 0xF8);
    EXPECT_EQ(out[2], 0xF8);
    expected_rgb(_pixel_format_565, white, out);
    EXPECT_EQ(out[1], 0xFC);
}

namespace {

std::vector<std::string> drawn_texts;

} // namespace

TEST_F(DummyScreen, FrameRateOverlay)
{
    drawn_texts.clear();
    // Static so that the lambda below can use it without a capture.
    static std::map<int32, void (*)(void *)> hooks;
    services.add_render_hook = [](int32 key, void (*procedure)(void *)) { hooks[key] = procedure; };
    services.draw_text = [](bitmap_data *, const char *text, const screen_rectangle *) { drawn_texts.push_back(text); };
    open(NONE);
    // The overlay registers itself under key 100 while the screen opens, which is why the hooks
    // are set before open().
    ASSERT_EQ(hooks.count(100), 1u);
    screen_rectangle r;
    get_screen_rectangle(&r);
    // The hook takes an untyped pointer to a view; this one carries just the bitmap to draw into.
    struct {
        bitmap_data *destination;
    } view{get_screen_bitmap(&r)};

    hooks[100](&view);
    EXPECT_TRUE(drawn_texts.empty()) << "the overlay starts off";
    toggle_render_statistics();
    // The rate needs 20 samples. The first 19 frames still draw a text, but one made up only of
    // placeholder characters.
    for (int i = 0; i < 19; ++i)
        hooks[100](&view);
    ASSERT_EQ(drawn_texts.size(), 19u);
    EXPECT_EQ(drawn_texts.back().find_first_not_of("-. fps"), std::string::npos) << drawn_texts.back();
    // The loop above takes almost no time; the pause gives the samples a measurable span to
    // compute a rate from.
    SDL_Delay(30);
    hooks[100](&view);
    ASSERT_EQ(drawn_texts.size(), 20u);
    EXPECT_NE(drawn_texts.back().find(" fps"), std::string::npos);
    EXPECT_NE(drawn_texts.back()[0], '-') << drawn_texts.back();
    // Off, one frame, then on again. The next frame starts with a dash, so the 20 earlier samples
    // no longer count.
    toggle_render_statistics();
    hooks[100](&view);
    toggle_render_statistics();
    hooks[100](&view);
    EXPECT_EQ(drawn_texts.back()[0], '-') << "switching off forgets the samples";
}

namespace {

// A recording stand-in for the dialog toolkit.
struct fake_dialog {
    // All the maps are keyed by dialog item number; a row is its id and its text.
    std::map<int16, std::vector<std::pair<int32, std::string>>> rows;
    std::map<int16, int32> selected;
    std::map<int16, int16> checkboxes, sliders;
    std::map<int16, bool> enabled;
    std::map<int16, uint32> list_flags;
} dialog;

// Builds a table whose procedures record into the global dialog or read back from it. They ignore
// the page pointer, and an item that was never set reads as 0, since the map lookup creates it.
screen_dialog_hooks fake_dialog_procedures()
{
    screen_dialog_hooks p{};
    p.set_list_flags = [](void *, int16 item, uint32 mask, bool set) {
        dialog.list_flags[item] = set ? (dialog.list_flags[item] | mask) : (dialog.list_flags[item] & ~mask);
    };
    p.set_list_compare_proc = [](void *, int16, void *) {};
    p.delete_all_list_rows = [](void *, int16 item) { dialog.rows[item].clear(); };
    p.add_string_list_row = [](void *, int16 item, const char *text, int32 id, bool) {
        dialog.rows[item].push_back({id, text});
    };
    p.select_string_list_id = [](void *, int16 item, int32 id) {
        dialog.selected[item] = id;
        return true;
    };
    p.get_selected_string_list_id = [](void *, int16 item) { return dialog.selected[item]; };
    p.set_checkbox_value = [](void *, int16 item, int16 value) { dialog.checkboxes[item] = value; };
    p.get_checkbox_value = [](void *, int16 item) { return dialog.checkboxes[item]; };
    p.enable_dialog_item = [](void *, int16 item, bool on) { dialog.enabled[item] = on; };
    p.set_slider_range = [](void *, int16, int16, int16) {};
    p.set_slider_value = [](void *, int16 item, int16 value) { dialog.sliders[item] = value; };
    p.get_slider_value = [](void *, int16 item) { return dialog.sliders[item]; };
    return p;
}

} // namespace

TEST_F(DummyScreen, PreferencesPage)
{
    services.save_preferences = fake_save;
    get_screen_dialog_hooks() = fake_dialog_procedures();
    open(NONE);
    // The page only has to be a distinct non-null pointer, because the fakes do not look at it.
    int token = 0;
    void *page = &token;

    // The second argument selects the step: 0 fills in the controls, 2 reports a change to the
    // item given last, and 3 stores the choices.
    screen_preferences_dialog(page, 0, -1);
    ASSERT_EQ(dialog.rows[10].size(), 1u);
    EXPECT_EQ(dialog.rows[10][0].second, "Software SDL/X11 Screen");
    ASSERT_EQ(dialog.rows[19].size(), 3u);
    // The first mode's text is wrapped in |i and |p; the third row is plain.
    EXPECT_EQ(dialog.rows[19][0].second, "|i640 x 480, 70 Hz|p");
    EXPECT_EQ(dialog.rows[19][2].second, "1024 x 768, 70 Hz");
    EXPECT_EQ(dialog.list_flags[10], 8u);
    EXPECT_EQ(dialog.selected[19], 0);
    // The default flags of 3 tick both boxes. Clearing box 8 later leaves 1, so box 8 stands for
    // the bit of value 2.
    EXPECT_EQ(dialog.checkboxes[7], 1);
    EXPECT_EQ(dialog.checkboxes[8], 1);
    EXPECT_TRUE(dialog.enabled[7]);
    EXPECT_FALSE(dialog.enabled[21]);
    EXPECT_FALSE(dialog.enabled[11]);
    EXPECT_EQ(dialog.sliders[11], 512);

    // The selection is changed in the fake first and then reported, as if the user had clicked the
    // third mode.
    dialog.selected[19] = 2;
    screen_preferences_dialog(page, 2, 19);
    dialog.checkboxes[8] = 0;
    // Zeroed here because an earlier test may have left a count behind.
    saves = 0;
    screen_preferences_dialog(page, 3, -1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(stored_record.mode, 2);
    EXPECT_EQ(stored_record.flags, 1u);
    // The slider's 512 converts back to the 256 it was set from.
    EXPECT_EQ(stored_record.brightness, 256);
    EXPECT_EQ(get_screen_state()->preferences->mode, 2);
    // The dialog hooks are a separate table that TearDown does not reset.
    get_screen_dialog_hooks() = screen_dialog_hooks{};
}
