// The screen on real X displays of each depth: every XvfbScreens test starts its own
// Xvfb and runs XvfbChild.Screen of this same program on it. The
// child opens the window in each mode, checks the pixel format SDL gave, takes a
// screenshot of a drawn pattern and, on a synthetic Print key, of the splash picture.
#include "screen_helpers.h"

#include "cseries/errors.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

using namespace vask;
using namespace screen_test;

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream s;
    s << file.rdbuf();
    return s.str();
}

// Starts an X server of the given depth on a display number of its own; its pid and
// number. Other test programs on this machine may not see each other's lock files, so
// a number whose socket is taken is given up (the server exits) for another one.
bool start_xvfb(int depth, pid_t *server, int *display, int *ready_pipe)
{
    std::mt19937 random(uint32(getpid()) * 2654435761u + uint32(depth));
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int candidate = 1000 + int(random() % 30000);
        int ready[2];
        if (pipe(ready) != 0)
            return false;
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            const std::string name = ":" + std::to_string(candidate);
            const std::string fd = std::to_string(ready[1]);
            const std::string screen = "1024x768x" + std::to_string(depth);
            execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // The server writes its number once it listens; a server that cannot have the
        // number exits and the pipe ends empty.
        // The pipe stays open while the server runs: it may write to it again.
        char number[16] = {};
        const ssize_t got = read(ready[0], number, sizeof number - 1);
        if (pid > 0 && got > 0 && std::atoi(number) == candidate) {
            *server = pid;
            *display = candidate;
            *ready_pipe = ready[0];
            return true;
        }
        close(ready[0]);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    return false;
}

void run_on_xvfb(int depth)
{
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string log = (std::filesystem::temp_directory_path() /
                             ("vask_xvfb_" + std::to_string(getpid()) + "_" + std::to_string(depth) + ".log"))
                                .string();
    std::string command, output;
    int status = -1;
    // A server that another program on this machine disturbed before the child could
    // connect is replaced by a fresh one; the child's own checks run once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        pid_t server = -1;
        int display = -1, ready_pipe = -1;
        const bool started = start_xvfb(depth, &server, &display, &ready_pipe);
        ASSERT_TRUE(started) << "Xvfb at depth " << depth << " did not start";
        command = "DISPLAY=:" + std::to_string(display) + " XAUTHORITY=/dev/null SDL_VIDEODRIVER=x11 VASK_XVFB_DEPTH=" +
                  std::to_string(depth) + " '" + self + "' --gtest_filter=XvfbChild.Screen >'" + log + "' 2>&1";
        status = std::system(command.c_str());
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        close(ready_pipe);
        output = read_file(log);
        std::remove(log.c_str());
        if (output.find("Couldn't open X11 display") == std::string::npos &&
            output.find("No available video device") == std::string::npos)
            break;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

struct depth_expectation {
    int display_depth;
    int16 pixel_format;
    int16 state_depth;
    int surface_bits;
    bool warns;
    bool windowed;
};

const depth_expectation expectations[] = {
    {8, _pixel_format_565, 16, 16, true, true},
    {15, _pixel_format_1555, 16, 15, false, true},
    {16, _pixel_format_565, 16, 16, false, false},
    {24, _pixel_format_8888, 32, 32, false, false},
};

// The surface's own reading of a pixel: its masks, shifts and losses.
void surface_rgb(const SDL_Surface *s, int x, int y, uint8 out[3])
{
    const uint8 *p = static_cast<const uint8 *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    uint32 word = 0;
    if (s->format->BytesPerPixel == 2) {
        uint16 w;
        std::memcpy(&w, p, 2);
        word = w;
    } else {
        std::memcpy(&word, p, 4);
    }
    const SDL_PixelFormat *f = s->format;
    out[0] = uint8(((word & f->Rmask) >> f->Rshift) << f->Rloss);
    out[1] = uint8(((word & f->Gmask) >> f->Gshift) << f->Gloss);
    out[2] = uint8(((word & f->Bmask) >> f->Bshift) << f->Bloss);
}

} // namespace

TEST(XvfbScreens, Depth8) { run_on_xvfb(8); }
TEST(XvfbScreens, Depth15) { run_on_xvfb(15); }
TEST(XvfbScreens, Depth16) { run_on_xvfb(16); }
TEST(XvfbScreens, Depth24) { run_on_xvfb(24); }

TEST(XvfbChild, Screen)
{
    const char *depth_text = std::getenv("VASK_XVFB_DEPTH");
    if (!depth_text)
        GTEST_SKIP() << "runs inside the Xvfb that an XvfbScreens test starts";
    const int display_depth = std::atoi(depth_text);
    const depth_expectation *expected = nullptr;
    for (const depth_expectation &e : expectations)
        if (e.display_depth == display_depth)
            expected = &e;
    ASSERT_NE(expected, nullptr);

    initialize_error_handling("Vask II");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    screen_services services{};
    services.windowed = expected->windowed;
    services.data_folder = VASK_TEST_DATA_DIR;
    set_screen_services(&services);

    captured_stderr errors;
    initialize_screen();
    for (int16 mode : {int16(1), int16(2), int16(0)}) {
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
    SDL_Rect at{Sint16((surface->w - splash->w) / 2), Sint16((surface->h - splash->h) / 2), 0, 0};
    ASSERT_EQ(SDL_BlitSurface(splash, nullptr, surface, &at), 0);
    SDL_UpdateRect(surface, 0, 0, 0, 0);
    SDL_Event print{};
    print.type = SDL_KEYDOWN;
    print.key.state = SDL_PRESSED;
    print.key.keysym.sym = SDLK_PRINT;
    ASSERT_EQ(SDL_PushEvent(&print), 0);
    bool saved = false;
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
    ASSERT_EQ(shot.width, surface->w);
    ASSERT_EQ(shot.height, surface->h);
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
    uint32 word = 0;
    std::memcpy(&word, middle, splash->format->BytesPerPixel);
    uint8 r, g, b;
    SDL_GetRGB(word, splash->format, &r, &g, &b);
    const uint8 *shown = &shot.rgb[size_t((shot.height / 2) * shot.width + shot.width / 2) * 3];
    EXPECT_EQ(shown[0] >> 3, r >> 3);
    EXPECT_EQ(shown[1] >> 3, g >> 3);
    EXPECT_EQ(shown[2] >> 3, b >> 3);
    SDL_FreeSurface(splash);
}
