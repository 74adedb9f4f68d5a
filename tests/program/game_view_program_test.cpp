// The program itself started on level one ("-- -mesh 01lv") on an X server of its own
// at depths 16 and 24: the game's own screenshot of the world view shows the terrain
// (many colours, none covering half the view), and holding the camera's forward key
// moves the view.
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
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace screen_test;
using clock_type = std::chrono::steady_clock;

std::string join(std::string a, const std::string &b) { return a.append(b); }

struct game_view_program : ::testing::TestWithParam<int> {
    fs::path home, log_path;
    pid_t server = -1, game = -1;
    int display = -1, ready_pipe = -1;
    int shots = 0;
    std::string window;

    void SetUp() override
    {
        char pattern[] = "/tmp/vask2-game-view-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        log_path = home / "errors.log";
        ASSERT_TRUE(start_xvfb(GetParam(), &server, &display, &ready_pipe));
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
            char nosound[] = "--nosound", windowed[] = "--windowed", rest[] = "--", mesh[] = "-mesh",
                 level[] = "01lv";
            char *argv[] = {program, nosound, windowed, rest, mesh, level, nullptr};
            execve(VASK2_PROGRAM, argv, envp.data());
            _exit(127);
        }
        ASSERT_GT(game, 0);
    }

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

    // The game's own screenshot (the Print key).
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
};

struct colour_count {
    size_t distinct = 0, most = 0, total = 0;
};

colour_count count_colours(const ppm_image &image)
{
    std::map<uint32, size_t> counts;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        ++counts[uint32(image.rgb[i] << 16 | image.rgb[i + 1] << 8 | image.rgb[i + 2])];
    colour_count c;
    c.distinct = counts.size();
    c.total = image.rgb.size() / 3;
    for (const auto &entry : counts)
        c.most = std::max(c.most, entry.second);
    return c;
}

bool shows_terrain(const ppm_image &image)
{
    const colour_count c = count_colours(image);
    return image.width == 640 && image.height == 480 && c.distinct >= 64 && c.most * 2 < c.total;
}

} // namespace

TEST_P(game_view_program, LevelOneShowsTheTerrainAndTheForwardKeyMovesTheCamera)
{
    start_game();
    ASSERT_TRUE(find_window(std::chrono::seconds(30))) << read_text_file(log_path.string());
    ppm_image first;
    bool seen = false;
    for (const auto until = clock_type::now() + std::chrono::seconds(40); !seen && clock_type::now() < until;) {
        seen = screenshot(&first) && shows_terrain(first);
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(seen) << "the world view never showed the terrain\n" << read_text_file(log_path.string());
    const colour_count c = count_colours(first);
    EXPECT_GE(c.distinct, 64u);
    EXPECT_LT(c.most * 2, c.total);

    // Hold the camera's forward key ('w'), then look again.
    ASSERT_TRUE(xdotool(join("keydown --window ", window) + " w"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ASSERT_TRUE(xdotool(join("keyup --window ", window) + " w"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ppm_image second;
    ASSERT_TRUE(screenshot(&second));
    EXPECT_TRUE(shows_terrain(second));
    EXPECT_NE(first.rgb, second.rgb) << "the view did not move";

    kill(game, SIGTERM);
    int status = 0;
    waitpid(game, &status, 0);
    game = -1;
    const std::string log = read_text_file(log_path.string());
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Depths, game_view_program, ::testing::Values(16, 24),
                         [](const ::testing::TestParamInfo<int> &info) { return "Depth" + std::to_string(info.param); });
