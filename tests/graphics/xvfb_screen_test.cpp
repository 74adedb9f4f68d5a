// The screen on real X displays of each depth: every XvfbScreens test starts its own
// Xvfb and runs XvfbChild.Screen of this same program on it. The
// child opens the window in each mode, checks the pixel format SDL gave, takes a
// screenshot of a drawn pattern and, on a synthetic Print key, of the splash picture.
#include "screen_helpers.h"

#include "cseries/errors.h"
#include "shell/oker_x11.h"

#include <cstring>

using namespace vask;
using namespace screen_test;

namespace {

// One row for each display depth that a test passes to run_on_xvfb. The child compares the state's
// own depth and the surface's bits separately, because at display depth 15 they differ: 16 in the
// state, 15 in SDL's surface.
struct depth_expectation {
    int display_depth;
    int16 pixel_format;
    int16 state_depth;
    int surface_bits;
    bool warns;
    bool windowed;
};

// An 8-bit display still gets a 16-bit 565 surface, and it is the one row that expects a warning.
// Depths 8 and 15 run in a window, 16 and 24 with the fullscreen flag. A new depth needs a row
// here as well as a test below.
const depth_expectation expectations[] = {
    {8, _pixel_format_565, 16, 16, true, true},
    {15, _pixel_format_1555, 16, 15, false, true},
    {16, _pixel_format_565, 16, 16, false, false},
    {24, _pixel_format_8888, 32, 32, false, false},
};

// The surface's own reading of a pixel: its masks, shifts and losses.
void surface_rgb(const SDL_Surface *s, int x, int y, uint8 out[3])
{
    // Rows are stepped by pitch and not by width times pixel size, since SDL may pad each row.
    const uint8 *p = static_cast<const uint8 *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    uint32 word = 0;
    // A two-byte pixel goes through a uint16 so that its value lands in the low bits of word
    // whatever the byte order. Any other size is read as four bytes, which fits the 32-bit
    // surface.
    if (s->format->BytesPerPixel == 2) {
        uint16 w;
        std::memcpy(&w, p, 2);
        word = w;
    } else {
        std::memcpy(&word, p, 4);
    }
    const SDL_PixelFormat *f = s->format;
    // Loss shifts the channel back up to eight bits and leaves the low bits zero: full red in 565
    // is 0xF800, then 31, then 248 and not 255. The screenshot must expand its channels the same
    // way to match.
    out[0] = uint8(((word & f->Rmask) >> f->Rshift) << f->Rloss);
    out[1] = uint8(((word & f->Gmask) >> f->Gshift) << f->Gloss);
    out[2] = uint8(((word & f->Bmask) >> f->Bshift) << f->Bloss);
}

} // namespace

TEST(XvfbScreens, Depth8) { run_on_xvfb(8, "XvfbChild.Screen"); }
TEST(XvfbScreens, Depth15) { run_on_xvfb(15, "XvfbChild.Screen"); }
TEST(XvfbScreens, Depth16) { run_on_xvfb(16, "XvfbChild.Screen"); }
TEST(XvfbScreens, Depth24) { run_on_xvfb(24, "XvfbChild.Screen"); }

TEST(XvfbChild, Screen)
{
    const char *depth_text = std::getenv("VASK_XVFB_DEPTH");
    if (!depth_text)
        GTEST_SKIP() << "runs inside the Xvfb that an XvfbScreens test starts";
    // Text that is no number gives 0, which matches no row, so the assertion below stops the test.
    const int display_depth = std::atoi(depth_text);
    const depth_expectation *expected = nullptr;
    for (const depth_expectation &e : expectations)
        if (e.display_depth == display_depth)
            expected = &e;
    ASSERT_NE(expected, nullptr);

    initialize_error_handling("Vask II");
    ASSERT_EQ(oker_initsdl(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Static, so that the hook's lambda can read it without a capture. It is assigned on its own
    // line because a static initializer runs only once.
    static bool windowed;
    windowed = expected->windowed;
    screen_hooks &services = get_screen_hooks();
    // Clears hooks left by an earlier test in the same process before two are set.
    services = screen_hooks{};
    services.windowed = [] { return windowed; };
    services.data_folder = [] { return VASK_TEST_DATA_DIR; };

    // Capturing starts before the screen is initialized, so the single expected warning is counted
    // over the start and all three mode changes.
    captured_stderr errors;
    initialize_screen();
    // Mode 0 comes last, so everything below runs in it.
    for (int16 mode : {int16(1), int16(2), int16(0)}) {
        // The old pair is saved first: the new one goes into the shared state, and
        // change_screen_mode is handed the old.
        const int16 previous_device = get_screen_state()->device, previous_mode = get_screen_state()->mode;
        get_screen_state()->device = 0;
        get_screen_state()->mode = mode;
        change_screen_mode(previous_device, previous_mode);
        ASSERT_NE(get_screen_surface(), nullptr);
        EXPECT_EQ(get_screen_surface()->w, get_screen_device(0)->modes[mode].width);
    }
    const std::string text = errors.text();
    EXPECT_EQ(count_of(text, "If possible, try to switch either to a"), expected->warns ? 1 : 0) << text;

    const screen_state *state = get_screen_state();
    EXPECT_EQ(state->pixel_format, expected->pixel_format);
    EXPECT_EQ(state->depth, expected->state_depth);
    SDL_Surface *surface = get_screen_surface();
    EXPECT_EQ(surface->format->BitsPerPixel, expected->surface_bits);
    EXPECT_EQ((surface->flags & SDL_FULLSCREEN) == 0, expected->windowed);
    char *title = nullptr, *icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    EXPECT_STREQ(title, "Vask II: Duskmoren");
    EXPECT_STREQ(icon, "vask2");

    // A screenshot of what was drawn, read back by netpbm.
    scratch_folder folder;
    const test_pattern pattern = draw_test_pattern();
    ASSERT_TRUE(save_screenshot());
    expect_screenshot_shows("screen00.ppm", pattern);

    // The splash picture, and a screenshot on a synthetic Print key.
    SDL_Surface *splash = SDL_LoadBMP((sample_data_folder() + "/splash.bmp").c_str());
    ASSERT_NE(splash, nullptr) << SDL_GetError();
    // Centres the splash; the blit takes only x and y from this rectangle. With even sizes the two
    // middles coincide: 100 wide on 640 starts at 270, and 270 + 50 is 320.
    SDL_Rect at{Sint16((surface->w - splash->w) / 2), Sint16((surface->h - splash->h) / 2), 0, 0};
    ASSERT_EQ(SDL_BlitSurface(splash, nullptr, surface, &at), 0);
    // Four zeros make SDL update the whole surface.
    SDL_UpdateRect(surface, 0, 0, 0, 0);
    SDL_Event print{};
    print.type = SDL_KEYDOWN;
    print.key.state = SDL_PRESSED;
    print.key.keysym.sym = SDLK_PRINT;
    ASSERT_EQ(SDL_PushEvent(&print), 0);
    bool saved = false;
    // Gives the key about half a second, 50 passes of 10 ms, to arrive.
    for (int pass = 0; pass < 50 && !saved; ++pass) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_KEYDOWN && (event.key.keysym.sym == SDLK_PRINT || event.key.keysym.sym == SDLK_F13))
                saved = save_screenshot();
        SDL_Delay(10);
    }
    ASSERT_TRUE(saved);
    ppm_image shot;
    ASSERT_TRUE(read_with_netpbm("screen01.ppm", &shot));
    // The sizes must agree before the loops below, which index the surface by the screenshot's
    // width and height.
    ASSERT_EQ(shot.width, surface->w);
    ASSERT_EQ(shot.height, surface->h);
    // Counted, so that a wrong picture gives one failure and not one for each pixel.
    int mismatches = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            uint8 rgb[3];
            surface_rgb(surface, x, y, rgb);
            if (std::memcmp(rgb, &shot.rgb[size_t(y * shot.width + x) * 3], 3) != 0)
                ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
    // The splash is what the screen shows: its middle pixel, to the screen's bits.
    const uint8 *middle = static_cast<const uint8 *>(splash->pixels) + (splash->h / 2) * splash->pitch +
                          (splash->w / 2) * splash->format->BytesPerPixel;
    // Zeroed first, because a splash of fewer than four bytes a pixel fills only part of it.
    uint32 word = 0;
    std::memcpy(&word, middle, splash->format->BytesPerPixel);
    uint8 r, g, b;
    SDL_GetRGB(word, splash->format, &r, &g, &b);
    const uint8 *shown = &shot.rgb[size_t((shot.height / 2) * shot.width + shot.width / 2) * 3];
    // Five bits are the fewest a channel keeps in the 565 and 1555 formats, so only those are
    // compared: 255 in the splash and 248 on the screen both give 31.
    EXPECT_EQ(shown[0] >> 3, r >> 3);
    EXPECT_EQ(shown[1] >> 3, g >> 3);
    EXPECT_EQ(shown[2] >> 3, b >> 3);
    SDL_FreeSurface(splash);
}
