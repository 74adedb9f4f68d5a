// Helpers of the screen tests: standard error captured to a file, screenshots read
// back by netpbm, drawn test patterns and a scratch working folder.
#pragma once

#include "graphics/screen.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace screen_test {

using namespace vask;

// Standard error goes to a file between construction and text().
class captured_stderr {
public:
    captured_stderr()
    {
        std::fflush(stderr);
        path_ = std::filesystem::temp_directory_path() / ("vask_stderr_" + std::to_string(getpid()));
        saved_ = dup(2);
        FILE *f = std::fopen(path_.c_str(), "w");
        dup2(fileno(f), 2);
        std::fclose(f);
    }
    ~captured_stderr() { restore(); }
    std::string text()
    {
        restore();
        std::string s;
        if (FILE *f = std::fopen(path_.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                s.append(buffer, n);
            std::fclose(f);
        }
        return s;
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::filesystem::path path_;
    int saved_ = -1;
};

inline int count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A scratch working folder for screenshots, removed afterwards.
class scratch_folder {
public:
    scratch_folder()
    {
        previous_ = std::filesystem::current_path();
        path_ = std::filesystem::temp_directory_path() /
                ("vask_screen_" + std::to_string(getpid()) + "_" + std::to_string(counter()++));
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~scratch_folder()
    {
        std::filesystem::current_path(previous_);
        std::error_code e;
        std::filesystem::remove_all(path_, e);
    }
    const std::filesystem::path &path() const { return path_; }

private:
    static int &counter()
    {
        static int n = 0;
        return n;
    }
    std::filesystem::path previous_, path_;
};

struct ppm_image {
    int width = 0, height = 0, maximum = 0;
    std::vector<uint8> rgb;   // three bytes a pixel
};

// Reads a screenshot through netpbm's own reader (pnmtoplainpnm), not ours.
inline bool read_with_netpbm(const std::string &path, ppm_image *image)
{
    const std::string command = "pnmtoplainpnm '" + path + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char magic[3] = {};
    bool ok = std::fscanf(pipe, "%2s %d %d %d", magic, &image->width, &image->height, &image->maximum) == 4 &&
              std::string(magic) == "P3";
    if (ok) {
        image->rgb.resize(size_t(image->width) * size_t(image->height) * 3);
        for (uint8 &v : image->rgb) {
            int value;
            if (std::fscanf(pipe, "%d", &value) != 1) {
                ok = false;
                break;
            }
            v = uint8(value);
        }
    }
    return pclose(pipe) == 0 && ok;
}

// The colour a screenshot shows for a drawn colour: its channels cut to the
// format's bits (the low bits zero).
inline void expected_rgb(int16 format, const rgb_color &c, uint8 out[3])
{
    switch (format) {
    case _pixel_format_1555:
        out[0] = uint8((c.red >> 11) << 3), out[1] = uint8((c.green >> 11) << 3), out[2] = uint8((c.blue >> 11) << 3);
        break;
    case _pixel_format_565:
        out[0] = uint8((c.red >> 11) << 3), out[1] = uint8((c.green >> 10) << 2), out[2] = uint8((c.blue >> 11) << 3);
        break;
    default:
        out[0] = uint8(c.red >> 8), out[1] = uint8(c.green >> 8), out[2] = uint8(c.blue >> 8);
        break;
    }
}

// Coloured bars over the screen; returns the colour drawn at each point.
struct test_pattern {
    std::vector<screen_rectangle> rectangles;
    std::vector<rgb_color> colors;

    const rgb_color *at(int x, int y) const
    {
        const rgb_color *found = nullptr;
        for (size_t i = 0; i < rectangles.size(); ++i) {
            const screen_rectangle &r = rectangles[i];
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                found = &colors[i];
        }
        return found;
    }
};

inline test_pattern draw_test_pattern()
{
    test_pattern pattern;
    int16 width, height;
    get_screen_surface_size(&width, &height);
    const uint16 levels[] = {0xFFFF, 0x8421, 0x1234, 0xC3A5, 0x0000, 0x7BDE, 0xFEDC, 0x3F10};
    for (int i = 0; i < 8; ++i) {
        screen_rectangle r;
        set_rectangle(&r, int16(i * width / 8), 0, int16((i + 1) * width / 8), height);
        rgb_color c;
        set_rgb_color(&c, levels[i], levels[(i + 3) % 8], levels[(i + 5) % 8]);
        pattern.rectangles.push_back(r);
        pattern.colors.push_back(c);
    }
    screen_rectangle inner;
    set_rectangle(&inner, 37, 41, int16(width - 53), int16(height - 29));
    rgb_color c;
    set_rgb_color(&c, 0x5555, 0xAAAA, 0x2222);
    pattern.rectangles.push_back(inner);
    pattern.colors.push_back(c);

    screen_rectangle whole;
    get_screen_rectangle(&whole);
    bitmap_data *screen = get_screen_bitmap(&whole);
    EXPECT_NE(screen, nullptr);
    if (screen)
        for (size_t i = 0; i < pattern.rectangles.size(); ++i)
            draw_rectangle(screen, &pattern.colors[i], &pattern.rectangles[i], nullptr, 0, nullptr);
    release_screen_bitmap();
    blit_to_screen(nullptr, nullptr, &whole, &whole);
    return pattern;
}

// Compares a screenshot file with the pattern, pixel for pixel.
inline void expect_screenshot_shows(const std::string &path, const test_pattern &pattern)
{
    ppm_image image;
    ASSERT_TRUE(read_with_netpbm(path, &image)) << path;
    int16 width, height;
    get_screen_surface_size(&width, &height);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    EXPECT_EQ(image.maximum, 255);
    const int16 format = get_screen_state()->pixel_format;
    int mismatches = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            uint8 expected[3];
            expected_rgb(format, *pattern.at(x, y), expected);
            const uint8 *got = &image.rgb[size_t(y * image.width + x) * 3];
            if (got[0] != expected[0] || got[1] != expected[1] || got[2] != expected[2]) {
                if (++mismatches < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(got[0]) << " " << int(got[1]) << " "
                                  << int(got[2]) << ", drawn " << int(expected[0]) << " " << int(expected[1]) << " "
                                  << int(expected[2]);
            }
        }
    EXPECT_EQ(mismatches, 0);
}

inline std::string sample_data_folder()
{
    return VASK_TEST_DATA_DIR;
}

// The whole text of a file.
inline std::string read_text_file(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream s;
    s << file.rdbuf();
    return s.str();
}

// Starts an X server of the given depth; its pid and display number. The server
// chooses a free number itself (-displayfd) and writes it to the pipe once it
// listens, so no number is ever guessed; a server that cannot start ends the pipe
// empty and another one is started. It never resets: SDL opens and closes a first
// connection to see whether X is there, and a server that resets when its last
// client leaves refuses the real connection that follows while the reset runs,
// which on a loaded machine takes long enough to be hit. The number is free in the
// server's network namespace only (its clients find it there first): a server in
// another namespace may have the same number and take over its socket file in
// /tmp/.X11-unix, so a client reaches its server from the server's own namespace.
// `in_child` runs in the server's process just before it starts (a server in a
// network namespace of its own makes it there).
inline bool start_xvfb(int depth, pid_t *server, int *display, int *ready_pipe,
                       const std::function<bool()> &in_child = {})
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        int ready[2];
        if (pipe(ready) != 0)
            return false;
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            if (in_child && !in_child())
                _exit(126);
            const std::string fd = std::to_string(ready[1]);
            const std::string screen = "1024x768x" + std::to_string(depth);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // The pipe stays open while the server runs: it may write to it again.
        std::string number;
        char c;
        while (pid > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        if (pid > 0 && !number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
            *server = pid;
            *display = std::atoi(number.c_str());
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

// Runs one child test of this program (a gtest filter) on a server of that depth;
// the child finds the depth in VASK_XVFB_DEPTH.
inline void run_on_xvfb(int depth, const char *child)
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
        // The child runs its one test whatever share of the suite this process runs.
        command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX DISPLAY=:" + std::to_string(display) + " XAUTHORITY=/dev/null SDL_VIDEODRIVER=x11 VASK_XVFB_DEPTH=" +
                  std::to_string(depth) + " '" + self + "' --gtest_filter=" + child + " >'" + log + "' 2>&1";
        status = std::system(command.c_str());
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        close(ready_pipe);
        output = read_text_file(log);
        std::remove(log.c_str());
        if (output.find("Couldn't open X11 display") == std::string::npos &&
            output.find("No available video device") == std::string::npos)
            break;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

} // namespace screen_test
