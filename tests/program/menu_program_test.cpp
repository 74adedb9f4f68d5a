// The program itself on an X server of its own, over the sample data and a home
// folder of its own: it reaches the main menu, opens and closes the preferences and
// quits through the menu, driven by synthetic X input (xdotool) and checked by the
// game's own screenshots and its exit status.
// GCC 12 warns falsely of overlapping copies in the helpers' literal + string when
// they are inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
#include "graphics/screen_helpers.h"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace screen_test;
using clock_type = std::chrono::steady_clock;

// Two texts joined (GCC 12 warns falsely of overlapping copies in literal + string).
std::string join(std::string a, const std::string &b) { return a.append(b); }

struct rgb {
    int r, g, b;
};

struct menu_program : ::testing::Test {
    fs::path home, log_path;
    pid_t server = -1, game = -1;
    int display = -1, ready_pipe = -1;
    int shots = 0;

    void SetUp() override
    {
        char pattern[] = "/tmp/vask2-menus-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        log_path = home / "errors.log";
        ASSERT_TRUE(start_xvfb(24, &server, &display, &ready_pipe));
    }

    void TearDown() override
    {
        if (game > 0) {
            kill(game, SIGKILL);
            waitpid(game, nullptr, 0);
        }
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
            close(ready_pipe);
        }
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    std::string display_name() const { return join(":", std::to_string(display)); }

    void start_game()
    {
        // In the sanitizer build: Xlib keeps a few bytes of its locale set-up for good,
        // which is none of this program's doing.
        const fs::path suppressions = home / "leaks.supp";
        std::ofstream(suppressions) << "leak:libX11.so\n";
        const std::string leak_options = join("LSAN_OPTIONS=suppressions=", suppressions.string());
        game = fork();
        if (game == 0) {
            if (chdir(home.c_str()) != 0)
                _exit(126);
            const int errors = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(errors, 2);
            const int null_output = open("/dev/null", O_WRONLY);
            dup2(null_output, 1);
            std::vector<std::string> environment = {
                join("HOME=", home.string()), "VASK2_DEMO_DATA=" VASK_TEST_DATA_DIR, join("DISPLAY=", display_name()),
                "XAUTHORITY=/dev/null", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "PATH=/usr/bin:/bin",
                leak_options};
            std::vector<char *> envp;
            for (std::string &e : environment)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            char program[] = VASK2_PROGRAM;
            char nosound[] = "--nosound", windowed[] = "--windowed";
            char *argv[] = {program, nosound, windowed, nullptr};
            execve(VASK2_PROGRAM, argv, envp.data());
            _exit(127);
        }
        ASSERT_GT(game, 0);
    }

    // An X client of the test; a connection the server resets is tried again.
    bool xdotool(const std::string &arguments, std::string *output = nullptr)
    {
        const std::string command =
            join(join(join("DISPLAY=", display_name()), " XAUTHORITY=/dev/null xdotool "), arguments) + " 2>/dev/null";
        for (int attempt = 0; attempt < 5; ++attempt) {
            FILE *pipe = popen(command.c_str(), "r");
            if (!pipe)
                return false;
            std::string text;
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe))
                text += buffer;
            if (pclose(pipe) == 0) {
                if (output)
                    *output = text;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::string window;

    bool find_window(std::chrono::seconds limit)
    {
        for (const auto until = clock_type::now() + limit; clock_type::now() < until;) {
            std::string found;
            if (xdotool("search --onlyvisible --name .", &found) && !found.empty()) {
                window = found.substr(0, found.find('\n'));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    void click(int x, int y)
    {
        const std::string where = std::to_string(x) + " " + std::to_string(y);
        ASSERT_TRUE(xdotool(join(join("mousemove --window ", window), " ") + where));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ASSERT_TRUE(xdotool("click 1"));
    }

    // The game's own screenshot of its interface (the Print key).
    bool screenshot(ppm_image *image)
    {
        char name[32];
        std::snprintf(name, sizeof name, "screen%02d.ppm", shots);
        const fs::path path = home / ".oker" / "vask2_demo" / name;
        if (!xdotool(join("key --window ", window) + " Print"))
            return false;
        for (int i = 0; i < 50 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!fs::exists(path))
            return false;
        ++shots;
        return read_with_netpbm(path.string(), image);
    }

    static rgb at(const ppm_image &image, int x, int y)
    {
        const uint8 *p = &image.rgb[size_t(y * image.width + x) * 3];
        return rgb{p[0], p[1], p[2]};
    }

    // Screenshots until one shows what is wanted, at most the given time.
    bool wait_for_screen(const char *what, const std::function<bool(const ppm_image &)> &shows,
                         std::chrono::seconds limit)
    {
        for (const auto until = clock_type::now() + limit; clock_type::now() < until;) {
            ppm_image image;
            if (screenshot(&image) && image.width == 640 && image.height == 480 && shows(image))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        ADD_FAILURE() << "the screen never showed " << what << "\n" << read_text_file(log_path.string());
        return false;
    }

    int wait_for_exit(std::chrono::seconds limit)
    {
        for (const auto until = clock_type::now() + limit; clock_type::now() < until;) {
            int status = 0;
            if (waitpid(game, &status, WNOHANG) == game) {
                game = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -2;
    }
};

// The menu: gold buttons down the middle over the red band of the dusk sky.
bool shows_menu(const ppm_image &image)
{
    const rgb button = menu_program::at(image, 214, 156);
    const rgb sky = menu_program::at(image, 100, 300);
    return button.r > 60 && button.r > 2 * button.b && sky.r > 2 * sky.b && sky.r > 2 * sky.g;
}

// The preferences over it: the blue of the dialog where the sky was, its gold frame.
bool shows_preferences(const ppm_image &image)
{
    const rgb inside = menu_program::at(image, 100, 300);
    const rgb frame = menu_program::at(image, 21, 240);
    return inside.b > inside.r && frame.r > 2 * frame.b && frame.r > 100;
}

} // namespace

TEST_F(menu_program, ItStartsToTheMainMenuOpensThePreferencesAndQuitsThroughTheMenu)
{
    start_game();
    ASSERT_TRUE(find_window(std::chrono::seconds(30))) << read_text_file(log_path.string());
    ASSERT_TRUE(wait_for_screen("the main menu", shows_menu, std::chrono::seconds(30)));

    click(320, 392);   // Preferences
    ASSERT_TRUE(wait_for_screen("the preferences", shows_preferences, std::chrono::seconds(15)));
    click(426, 432);   // their Cancel
    ASSERT_TRUE(wait_for_screen("the main menu again", shows_menu, std::chrono::seconds(15)));

    click(320, 430);   // Quit: the closing picture, then the end
    EXPECT_EQ(wait_for_exit(std::chrono::seconds(40)), 0) << read_text_file(log_path.string());
    const std::string log = read_text_file(log_path.string());
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(home / ".oker" / "vask2_demo" / "preferences" / "game"));
}

// The Introduction row plays the prologue film over the whole window: a grab of the
// X screen in its first two seconds shows many colours, Return ends it, and the menu
// comes back.
TEST_F(menu_program, TheIntroductionRowPlaysThePrologueAndReturnEndsIt)
{
    start_game();
    ASSERT_TRUE(find_window(std::chrono::seconds(30))) << read_text_file(log_path.string());
    ASSERT_TRUE(wait_for_screen("the main menu", shows_menu, std::chrono::seconds(30)));
    if (!fs::exists(fs::path(VASK_TEST_DATA_DIR) / "cutscenes" / "prologue.mpg"))
        GTEST_FAIL() << "no prologue film in the sample data (ffmpeg is in scripts/packages)";

    click(320, 354);   // Introduction
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const fs::path grab = home / "grab.xwd", picture = home / "grab.ppm";
    const std::string command = join(join(join("DISPLAY=", display_name()), " XAUTHORITY=/dev/null xwd -root -silent > '"),
                                     grab.string()) +
                                join(join("' && xwdtopnm '", grab.string()), "' > '") + picture.string() +
                                "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ppm_image image;
    ASSERT_TRUE(read_with_netpbm(picture.string(), &image));
    std::vector<uint32> colours;
    for (int y = 0; y < image.height; y += 2)
        for (int x = 0; x < image.width; x += 2) {
            const rgb c = at(image, x, y);
            colours.push_back(uint32(c.r << 16 | c.g << 8 | c.b));
        }
    std::sort(colours.begin(), colours.end());
    const size_t distinct = size_t(std::unique(colours.begin(), colours.end()) - colours.begin());
    EXPECT_GT(distinct, 200u) << "the film's picture";

    ASSERT_TRUE(xdotool(join("key --window ", window) + " Return"));
    ASSERT_TRUE(wait_for_screen("the main menu after the film", shows_menu, std::chrono::seconds(15)));
    click(320, 430);   // Quit
    EXPECT_EQ(wait_for_exit(std::chrono::seconds(40)), 0) << read_text_file(log_path.string());
}

namespace {

// Whether the program has its own handler for the signal yet (from /proc: the caught
// mask). Until the child has become the program it is a copy of this test process,
// whose own handlers (an earlier test may have installed some) say nothing of it.
bool catches(pid_t process, int signal)
{
    std::error_code error;
    const fs::path running = fs::read_symlink("/proc/" + std::to_string(process) + "/exe", error);
    if (error || running != fs::weakly_canonical(VASK2_PROGRAM, error))
        return false;
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

} // namespace

// A quit signal ends the program from inside a dialog too, through the same clean-up:
// the status is the signal's number, the lock is released and the preferences saved.
TEST_F(menu_program, AQuitSignalEndsTheProgramWhileThePreferencesAreOpen)
{
    start_game();
    ASSERT_TRUE(find_window(std::chrono::seconds(30))) << read_text_file(log_path.string());
    ASSERT_TRUE(wait_for_screen("the main menu", shows_menu, std::chrono::seconds(30)));
    click(320, 392);   // Preferences
    ASSERT_TRUE(wait_for_screen("the preferences", shows_preferences, std::chrono::seconds(15)));

    const pid_t running = game;
    kill(running, SIGTERM);
    EXPECT_EQ(wait_for_exit(std::chrono::seconds(30)), SIGTERM) << read_text_file(log_path.string());
    const std::string log = read_text_file(log_path.string());
    EXPECT_NE(log.find("Unknown signal (15) caught, cleaning up.\n"), std::string::npos) << log;
    const fs::path user_folder = home / ".oker" / "vask2_demo";
    EXPECT_FALSE(fs::exists(user_folder / "local" / "vask2_lock"));
    ASSERT_TRUE(fs::exists(user_folder / "preferences" / "game"));
    EXPECT_EQ(fs::file_size(user_folder / "preferences" / "game"), 64u + 1276u);
}

// Quit signals sent at random moments (start-up, the pictures, the prologue, the menu),
// one or several in a burst: every run ends with one clean-up, reported for the signal
// taken first (of signals that arrive together, the lowest-numbered), whose number is
// the status; nothing hangs, nothing is left behind.
TEST_F(menu_program, QuitSignalsAtRandomMomentsEachEndTheProgramCleanly)
{
    const unsigned seed = unsigned(clock_type::now().time_since_epoch().count());
    std::mt19937 random(seed);
    const int quits[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    const fs::path user_folder = home / ".oker" / "vask2_demo";
    constexpr int runs = 10;
    for (int run = 0; run < runs; ++run) {
        start_game();
        const pid_t running = game;
        // Until the program's handlers are in place a signal would end it the default way.
        for (int i = 0; i < 500 && !catches(running, SIGTERM); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(catches(running, SIGTERM)) << "run " << run;
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 4000));
        std::vector<int> sent = {quits[random() % 4]};
        kill(running, sent[0]);
        for (unsigned more = random() % 4; more > 0; --more) {
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
            sent.push_back(quits[random() % 4]);
            kill(running, sent.back());
        }
        const int status = wait_for_exit(std::chrono::seconds(40));
        const std::string log = read_text_file(log_path.string());
        const std::string context = "run " + std::to_string(run) + ", seed " + std::to_string(seed) + "\n" + log;
        ASSERT_NE(std::find(sent.begin(), sent.end(), status), sent.end()) << context;
        const char *report = status == SIGHUP    ? "Hangup signal caught, cleaning up.\n"
                             : status == SIGQUIT ? "Interrupt signal caught, cleaning up.\n"
                             : status == SIGINT  ? "Unknown signal (2) caught, cleaning up.\n"
                                                 : "Unknown signal (15) caught, cleaning up.\n";
        EXPECT_NE(log.find(report), std::string::npos) << context;
        EXPECT_EQ(log.find("cleaning up."), log.rfind("cleaning up.")) << context;
        EXPECT_FALSE(fs::exists(user_folder / "local" / "vask2_lock")) << "run " << run;
        ASSERT_TRUE(fs::exists(user_folder / "preferences" / "game")) << "run " << run;
        EXPECT_EQ(fs::file_size(user_folder / "preferences" / "game"), 64u + 1276u) << "run " << run;
        EXPECT_FALSE(fs::exists(user_folder / "preferences" / "game:new")) << "run " << run;
    }
}
