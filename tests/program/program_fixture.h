// The program itself on an X server of its own, over the sample data and a home
// folder of its own, driven by synthetic X input (xdotool) and watched through the
// game's own screenshots, its error log and its exit status.
#pragma once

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
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace program_test {

namespace fs = std::filesystem;
using namespace screen_test;
using clock_type = std::chrono::steady_clock;

// Two texts joined (GCC 12 warns falsely of overlapping copies in literal + string).
inline std::string join(std::string a, const std::string &b) { return a.append(b); }

struct rgb {
    int r, g, b;
};

inline rgb colour_at(const ppm_image &image, int x, int y)
{
    const uint8 *p = &image.rgb[size_t(y * image.width + x) * 3];
    return rgb{p[0], p[1], p[2]};
}

// The sides' colours on level one: the player's units wear white, the enemy's dark
// grey (each the side's own colour, a grey without hue). A pixel of the player's paint
// is a bright neutral grey, which no terrain, water, model or scenery of the level has
// (their light colours all have a hue); at depth 16 the channels are the screen's 5 and
// 6 bits widened, within the margin.
inline bool shows_own_paint(const rgb &c)
{
    const int high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b});
    return low >= 150 && high - low <= 10;
}

struct running_program {
    fs::path home, log_path;
    pid_t server = -1, game = -1;
    int display = -1, ready_pipe = -1;
    int shots = 0;
    std::string window;
    // The network namespace of the X server when it has one of its own (a copy on a
    // network of its own), empty when it runs in the test's: the program and the test's
    // X clients join it there. An X server's display number is free only in its own
    // network namespace, where its socket is found first; the socket file of that
    // number in /tmp/.X11-unix may be taken over by a server of another namespace (a
    // test beside this one) at any time, so a client in another namespace than its
    // server's may reach another test's screen.
    fs::path network;

    // A fresh home folder named after the test and an X server of the given depth, with
    // `network_of_its_own` in a network namespace of its own.
    void start_server(const char *name, int depth, bool network_of_its_own = false)
    {
        std::string pattern = join(join("/tmp/vask2-", name), "-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home = pattern;
        log_path = home / "errors.log";
        std::function<bool()> in_server;
        if (network_of_its_own)
            in_server = [] { return unshare(CLONE_NEWNET) == 0; };
        ASSERT_TRUE(start_xvfb(depth, &server, &display, &ready_pipe, in_server));
        if (network_of_its_own)
            network = fs::path("/proc") / std::to_string(server) / "ns" / "net";
    }

    // What runs an X client of the test where the server is: in its network namespace.
    std::string in_the_servers_network() const
    {
        return network.empty() ? std::string() : join(join("nsenter --net=", network.string()), " ");
    }
    // The start of a shell command that runs an X client of the test on its server.
    std::string x_client() const
    {
        return join(join(join("DISPLAY=", display_name()), " XAUTHORITY=/dev/null "), in_the_servers_network());
    }
    // In the program's process before it starts: the server's network namespace joined.
    bool join_the_servers_network() const
    {
        if (network.empty())
            return true;
        const int space = open(network.c_str(), O_RDONLY | O_CLOEXEC);
        const bool joined = space >= 0 && setns(space, CLONE_NEWNET) == 0;
        if (space >= 0)
            close(space);
        return joined;
    }

    void stop_all()
    {
        if (game > 0) {
            kill(game, SIGKILL);
            waitpid(game, nullptr, 0);
            game = -1;
        }
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
            close(ready_pipe);
            server = -1;
            network.clear();
        }
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    std::string display_name() const { return join(":", std::to_string(display)); }
    std::string errors() const { return read_text_file(log_path.string()); }

    // The program, without sound, in a window, with the given arguments after its own;
    // `in_child` runs in the program's process, in its home folder and the server's
    // network, just before it starts.
    void start_game(const std::vector<std::string> &arguments = {}, const std::function<bool()> &in_child = {})
    {
        // In the sanitizer build: Xlib keeps a few bytes of its locale set-up for good,
        // which is none of this program's doing.
        const fs::path suppressions = home / "leaks.supp";
        std::ofstream(suppressions) << "leak:libX11.so\n";
        const std::string leak_options = join("LSAN_OPTIONS=suppressions=", suppressions.string());
        std::vector<std::string> argv_text = {VASK2_PROGRAM, "--nosound", "--windowed"};
        argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
        game = fork();
        if (game == 0) {
            if (chdir(home.c_str()) != 0 || !join_the_servers_network() || (in_child && !in_child()))
                _exit(126);
            const int errors = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(errors, 2);
            const int null_output = open("/dev/null", O_WRONLY);
            dup2(null_output, 1);
            std::vector<std::string> environment = {
                join("HOME=", home.string()), "VASK2_DEMO_DATA=" VASK_TEST_DATA_DIR, join("DISPLAY=", display_name()),
                "XAUTHORITY=/dev/null", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "PATH=/usr/bin:/bin",
                leak_options};
            std::vector<char *> envp, argv;
            for (std::string &e : environment)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            for (std::string &a : argv_text)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execve(VASK2_PROGRAM, argv.data(), envp.data());
            _exit(127);
        }
        ASSERT_GT(game, 0);
    }

    // An X client of the test; a connection the server resets is tried again.
    bool xdotool(const std::string &arguments, std::string *output = nullptr)
    {
        const std::string command = join(join(x_client(), "xdotool "), arguments) + " 2>/dev/null";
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

    void click(int x, int y)
    {
        const std::string where = std::to_string(x) + " " + std::to_string(y);
        ASSERT_TRUE(xdotool(join(join("mousemove --window ", window), " ") + where));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ASSERT_TRUE(xdotool("click 1"));
    }

    // The game names its screenshots "screen00.ppm" to "screen99.ppm" (the first free
    // number) and takes no more once all hundred exist: each is removed once read, so a
    // long test never runs out of them and the next is "screen00.ppm" again.
    fs::path next_screenshot() const
    {
        char name[32];
        std::snprintf(name, sizeof name, "screen%02d.ppm", shots);
        return home / ".oker" / "vask2_demo" / name;
    }

    // The game's own screenshot (the Print key).
    bool screenshot(ppm_image *image)
    {
        const fs::path path = next_screenshot();
        if (!xdotool(join("key --window ", window) + " Print"))
            return false;
        for (int i = 0; i < 50 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!fs::exists(path))
            return false;
        const bool read = read_with_netpbm(path.string(), image);
        std::error_code ignored;
        fs::remove(path, ignored);
        return read;
    }

    // Returns once the game has pumped every event sent before: it answers the Print
    // key by writing its next screenshot, which need not be read.
    void settle()
    {
        const fs::path path = next_screenshot();
        ASSERT_TRUE(xdotool(join("key --window ", window) + " Print"));
        for (const auto until = clock_type::now() + std::chrono::seconds(20); !fs::exists(path);) {
            ASSERT_LT(clock_type::now(), until) << "the game took no screenshot";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::error_code ignored;
        fs::remove(path, ignored);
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
        ADD_FAILURE() << "the screen never showed " << what << "\n" << errors();
        return false;
    }

    // Whether the screen shows the first level's narration: its pictures put a bright
    // sun low in the sky's right half, where the game view has terrain.
    static bool shows_narration(const ppm_image &image)
    {
        if (image.width != 640 || image.height != 480)
            return false;
        for (const int x : {470, 480, 490}) {
            const rgb c = colour_at(image, x, 240);
            if (!(c.r > 180 && c.g > 140 && c.b < 120))
                return false;
        }
        return true;
    }

    // A level started from the command line opens with its narration; a key skips it.
    // Answers whether the narration showed and then gave way, within the given time.
    bool skip_narration(std::chrono::seconds limit)
    {
        bool seen = false;
        for (const auto until = clock_type::now() + limit; clock_type::now() < until;) {
            ppm_image image;
            if (screenshot(&image) && image.width == 640) {
                if (shows_narration(image)) {
                    seen = true;
                    xdotool(join("key --window ", window) + " Return");
                } else if (seen) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return false;
    }

    // The program's exit status, -1 for an end by a signal, -2 if it still runs.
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

    // The program started on the first level from the command line: its window shown
    // and the level's narration skipped.
    void start_level_one_past_narration()
    {
        start_game({"--", "-mesh", "01lv"});
        ASSERT_TRUE(find_window(std::chrono::seconds(30))) << errors();
        ASSERT_TRUE(skip_narration(std::chrono::seconds(40))) << "the level's narration never showed or never ended\n"
                                                              << errors();
    }

    void close_tips() { click(503, 401); }

    // The level's tips, centred in the 640 x 480 window: their dark blue text panel
    // (96-544, 94-200) and their blue Close button (464-544, 390-414), with the status
    // bar's Tips button (520-568, 4-28) lit gold while they are open. The river, seen
    // where the view looks over a bank, is dark blue and blue too: the view's colours
    // alone could read it as the tips, and a click meant for their Close button would
    // land on the battlefield, a move for the units selected.
    static bool shows_tips(const ppm_image &image)
    {
        const auto mostly = [&](int left, int top, int right, int bottom, bool (*colour)(const rgb &)) {
            int hits = 0, all = 0;
            for (int y = top; y < bottom; y += 2)
                for (int x = left; x < right; x += 2, ++all)
                    hits += colour(colour_at(image, x, y));
            return hits * 5 >= all * 2;
        };
        const auto panel = [](const rgb &c) { return c.b > c.r + 20 && c.r < 40; };
        const auto button = [](const rgb &c) { return c.b >= 70 && c.b > c.r + 40 && c.b > c.g + 30; };
        const auto lit = [](const rgb &c) { return c.r > c.b + 40 && c.g > c.b + 30; };
        return image.width == 640 && image.height == 480 && mostly(96, 94, 544, 200, panel) &&
               mostly(464, 390, 544, 414, button) && mostly(524, 6, 564, 26, lit);
    }

    // The first level opens with the camera gliding to the enemy's camp, resting there
    // a moment and gliding back, the player's only once it is home. Waits, at most the
    // given time, until the view has moved twice (a still spell of a second or more
    // between: the rest at the camp) and then held still (under a sixth of its pixels
    // changing between looks) for three seconds; true then. A view still for fifteen
    // seconds after moving counts as home too, whatever was seen on the way, as one
    // that never moves does after thirty. `glided` tells whether a look saw the view
    // move. Under load the game's ticks, and so the rest at the camp, last longer than
    // the clock says: only the count of glides tells the camp from home. The tips come
    // at the level's first tick, which a loaded machine may reach long after the
    // narration has gone: tips seen here are closed and the wait starts again.
    bool wait_for_the_opening_glide(std::chrono::seconds limit, bool *glided = nullptr)
    {
        ppm_image last;
        bool have_last = false, moving = false;
        int glides = 0;
        auto still_since = clock_type::now();
        auto started = still_since;
        for (const auto until = clock_type::now() + limit; clock_type::now() < until;) {
            ppm_image image;
            if (!screenshot(&image) || image.width != 640 || image.height != 480)
                continue;
            if (shows_tips(image)) {
                close_tips();
                have_last = moving = false;
                glides = 0;
                still_since = started = clock_type::now();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                continue;
            }
            size_t changed = 0;
            if (have_last && last.rgb.size() == image.rgb.size())
                for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
                    changed += image.rgb[i] != last.rgb[i] || image.rgb[i + 1] != last.rgb[i + 1] ||
                               image.rgb[i + 2] != last.rgb[i + 2];
            const auto now = clock_type::now();
            const bool still = have_last && changed * 6 < image.rgb.size() / 3;
            if (have_last && !still) {
                // A new glide once the view has rested a second or more; a shorter
                // stall is the same glide on a busy machine.
                if (!moving || now - still_since >= std::chrono::seconds(1))
                    ++glides;
                moving = true;
                still_since = now;
            }
            const auto still_for = now - still_since;
            if (have_last && still &&
                ((glides >= 2 && still_for > std::chrono::seconds(3)) ||
                 (glides > 0 && still_for > std::chrono::seconds(15)) ||
                 (glides == 0 && now - started > std::chrono::seconds(30)))) {
                if (glided)
                    *glided = glides > 0;
                return true;
            }
            last = std::move(image);
            have_last = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    // The first level's tips open at its first tick and pause the game; closed, they
    // let the opening glide run, and the camera is the player's once it is home.
    void close_the_tips_and_wait_for_the_glide(bool *glided = nullptr)
    {
        // (The key that ends the narration may reach the tips as they open and close
        // them: a view without them is given a few seconds more for them to come.)
        ASSERT_TRUE(wait_for_screen("the level's tips or its view",
                                    [](const ppm_image &i) { return shows_tips(i) || !shows_narration(i); },
                                    std::chrono::seconds(60)));
        bool tips = false;
        for (const auto until = clock_type::now() + std::chrono::seconds(4); !tips && clock_type::now() < until;) {
            ppm_image image;
            tips = screenshot(&image) && image.width == 640 && image.height == 480 && shows_tips(image);
            if (!tips)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        if (tips) {
            close_tips();
            ASSERT_TRUE(wait_for_screen("the game view without the tips",
                                        [](const ppm_image &i) { return !shows_tips(i); }, std::chrono::seconds(20)));
        }
        ASSERT_TRUE(wait_for_the_opening_glide(std::chrono::seconds(90), glided)) << "the view never came to rest";
    }

    // Ends the program as SIGTERM does (its film of the game finished as it ends):
    // it must exit within 30 s and have logged no error.
    void end_game_without_errors()
    {
        kill(game, SIGTERM);
        ASSERT_NE(wait_for_exit(std::chrono::seconds(30)), -2);
        const std::string log = errors();
        EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
    }

    // Where the program keeps the film of the last game played.
    fs::path last_recording() const { return home / ".oker" / "vask2_demo" / "recordings" / "Last Recording"; }
};

} // namespace program_test
