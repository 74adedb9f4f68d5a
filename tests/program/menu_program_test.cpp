// The program itself on an X server of its own, over the sample data and a home
// folder of its own: it reaches the main menu, opens and closes the preferences and
// quits through the menu, driven by synthetic X input (xdotool) and checked by the
// game's own screenshots and its exit status.
#include "program_fixture.h"

#include <sys/inotify.h>

#include <algorithm>
#include <optional>
#include <random>

namespace {

using namespace program_test;

struct menu_program : ::testing::Test, running_program {
    void SetUp() override { start_server("menus", 24); }
    void TearDown() override { stop_all(); }
};

// The menu: gold buttons down the middle over the red band of the dusk sky.
bool shows_menu(const ppm_image &image)
{
    const rgb button = colour_at(image, 214, 156);
    const rgb sky = colour_at(image, 100, 300);
    return button.r > 60 && button.r > 2 * button.b && sky.r > 2 * sky.b && sky.r > 2 * sky.g;
}

// The preferences over it: the blue of the dialog where the sky was, its gold frame.
bool shows_preferences(const ppm_image &image)
{
    const rgb inside = colour_at(image, 100, 300);
    const rgb frame = colour_at(image, 21, 240);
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
    click(476, 432);   // their Cancel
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
    const std::string command = join(join(x_client(), "xwd -root -silent > '"), grab.string()) +
                                join(join("' && xwdtopnm '", grab.string()), "' > '") + picture.string() +
                                "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ppm_image image;
    ASSERT_TRUE(read_with_netpbm(picture.string(), &image));
    std::vector<uint32> colours;
    for (int y = 0; y < image.height; y += 2)
        for (int x = 0; x < image.width; x += 2) {
            const rgb c = colour_at(image, x, y);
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

namespace {

// A file's bytes, or nothing when it is absent.
std::optional<std::string> file_bytes(const fs::path &path)
{
    if (!fs::exists(path))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the queued events of an inotify descriptor include the creation of a file of
// this name (the queue is drained).
bool saw_created(int watcher, const char *name)
{
    bool seen = false;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t size; (size = read(watcher, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < size;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            seen = seen || ((event->mask & IN_CREATE) && event->len > 0 && std::string(event->name) == name);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    return seen;
}

} // namespace

// Quit signals sent at random moments (start-up, the pictures, the prologue, the menu),
// one or several in a burst: every run ends with one clean-up, reported for the signal
// taken first (of signals that arrive together, the lowest-numbered), whose number is
// the status; nothing hangs, nothing is left behind. A signal that arrives while the
// display is being opened ends the program before it has read the preferences: they
// are then left as they were (saving there would write defaults over a player's own);
// otherwise they are saved. The single-instance lock, made after the display opens and
// before the preferences are read, tells the two apart.
TEST_F(menu_program, QuitSignalsAtRandomMomentsEachEndTheProgramCleanly)
{
    const unsigned seed = unsigned(clock_type::now().time_since_epoch().count());
    std::mt19937 random(seed);
    const int quits[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    const fs::path user_folder = home / ".oker" / "vask2_demo";
    const fs::path preferences = user_folder / "preferences" / "game";
    fs::create_directories(user_folder / "local");
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(inotify_add_watch(watcher, (user_folder / "local").c_str(), IN_CREATE), 0);
    struct closer {
        int descriptor;
        ~closer() { close(descriptor); }
    } const close_watcher{watcher};
    constexpr int runs = 10;
    for (int run = 0; run < runs; ++run) {
        const std::optional<std::string> preferences_before = file_bytes(preferences);
        saw_created(watcher, "");   // forget the earlier runs' events
        start_game();
        const pid_t running = game;
        // Until the program's handlers are in place a signal would end it the default way.
        // (A loaded machine may take seconds to start it: the wait is long, the poll short.)
        for (const auto until = clock_type::now() + std::chrono::seconds(60);
             !catches(running, SIGTERM) && clock_type::now() < until;)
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
        // The seed, the signals and their moments in every message, so that a failure can be replayed.
        EXPECT_FALSE(fs::exists(user_folder / "local" / "vask2_lock")) << context;
        EXPECT_FALSE(fs::exists(user_folder / "preferences" / "game:new")) << context;
        if (!saw_created(watcher, "vask2_lock")) {
            // Ended while the display was being opened, before the preferences were read.
            EXPECT_EQ(file_bytes(preferences), preferences_before) << "preferences changed; " << context;
            continue;
        }
        ASSERT_TRUE(fs::exists(preferences)) << context;
        EXPECT_EQ(fs::file_size(preferences), 64u + 1276u) << context;
    }
}
