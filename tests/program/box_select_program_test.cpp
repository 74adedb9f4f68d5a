// The program itself on level one ("-- -mesh 01lv") on an X server of its own, driven
// by the pointer through xdotool: once the overhead map has opened and the level's
// tips are closed, a rubber-band box over the game view selects the player's units,
// a right-click on the ground orders them there, and the game's own screenshots show
// the units walking toward the click (their figures move while the camera stands
// still).
#include "program_fixture.h"

#include <cmath>

namespace {

using namespace program_test;

struct box_select_program : ::testing::Test, running_program {
    void SetUp() override { start_server("box-select", 24); }
    void TearDown() override { stop_all(); }
};

// The units' figures: saturated red or blue pixels where the ground is green and
// grey. Their mean position in the view, and how many there are.
struct figures {
    double x = 0, y = 0;
    size_t count = 0;
};

figures find_figures(const ppm_image &image, bool blue)
{
    figures f;
    // The bars along the top and bottom are left out.
    for (int y = 40; y < image.height - 40; ++y)
        for (int x = 0; x < image.width; ++x) {
            const rgb c = colour_at(image, x, y);
            const bool hit = blue ? (c.b > 120 && c.b > 2 * c.r && c.b > c.g + 40)
                                  : (c.r > 120 && c.r > 2 * c.g && c.r > 2 * c.b);
            if (hit) {
                f.x += x, f.y += y;
                ++f.count;
            }
        }
    if (f.count) {
        f.x /= double(f.count);
        f.y /= double(f.count);
    }
    return f;
}

} // namespace

// In a process of its own: run among the other tests in one process, the units never
// answered the pointer (not yet understood; the real program is a child either way).
TEST_F(box_select_program, ABoxOverTheViewSelectsTheArmyAndARightClickWalksItThereOwnProcess)
{
    start_game({"--", "-mesh", "01lv"});
    ASSERT_TRUE(find_window(std::chrono::seconds(30))) << errors();
    ASSERT_TRUE(skip_narration(std::chrono::seconds(40))) << "the level's narration never showed or never ended\n"
                                                          << errors();
    // The overhead map opens over the view's right as the pointer moves, and the
    // level's tips follow it: closed with their Close button, they leave the view to
    // the pointer.
    const auto shows_tips = [](const ppm_image &image) {
        const rgb panel = colour_at(image, 320, 150);
        return panel.b > panel.r + 20 && panel.r < 40;
    };
    bool tips = false;
    for (int i = 0; i < 30 && !tips; ++i) {
        ASSERT_TRUE(xdotool(join("mousemove --window ", window) + (i % 2 ? " 200 300" : " 210 310")));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        ppm_image image;
        tips = screenshot(&image) && image.width == 640 && shows_tips(image);
    }
    // On a slow machine the tips may come later still: they are closed whenever seen.
    const auto close_tips = [&] {
        click(503, 401);
        return wait_for_screen("the game view without the tips",
                               [&](const ppm_image &image) { return !shows_tips(image); }, std::chrono::seconds(10));
    };
    if (tips) {
        ASSERT_TRUE(close_tips());
    }

    // On a loaded machine a pass of the program may miss a press or a release: the box
    // and the order are given again, up to three times, until the units walk.
    bool walked = false;
    std::string seen;
    const int target_x = 320, target_y = 150;
    for (int attempt = 0; attempt < 3 && !walked; ++attempt) {
        // Each attempt holds every step longer: a slow pass must see the press, the
        // drag and the release apart.
        const auto pause = [&](int milliseconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds * (1 + 2 * attempt)));
        };
        ppm_image before;
        if (screenshot(&before) && before.width == 640 && shows_tips(before)) {
            ASSERT_TRUE(close_tips());
        }
        // The box: pressed at the view's top left, dragged at once far across it (a long
        // drag becomes a box, not a facing), released at its bottom right.
        ASSERT_TRUE(xdotool(join("mousemove --window ", window) + " 12 80"));
        pause(150);
        ASSERT_TRUE(xdotool("mousedown 1"));
        pause(100);
        ASSERT_TRUE(xdotool(join("mousemove --window ", window) + " 200 300"));
        pause(100);
        ASSERT_TRUE(xdotool(join("mousemove --window ", window) + " 370 440"));
        pause(300);
        ASSERT_TRUE(xdotool("mouseup 1"));
        pause(400);

        // Both colours of figures are followed (the player's and the enemy's): the ones
        // that walk toward the click count.
        ppm_image selected;
        ASSERT_TRUE(screenshot(&selected));
        const figures red_start = find_figures(selected, false), blue_start = find_figures(selected, true);
        ASSERT_GT(red_start.count + blue_start.count, 0u) << "no units in view";

        // The move: a right-click on the ground in the upper middle of the view.
        ASSERT_TRUE(xdotool(join("mousemove --window ", window) + " " + std::to_string(target_x) + " " +
                            std::to_string(target_y)));
        pause(150);
        ASSERT_TRUE(xdotool("mousedown 3"));
        pause(200);
        ASSERT_TRUE(xdotool("mouseup 3"));
        pause(300);
        // Move the pointer off the view's edges' scrolling and away from the units.
        ASSERT_TRUE(xdotool(join("mousemove --window ", window) + " 320 240"));

        // The figures walk toward the click: within a while the mean of one colour's
        // figures comes nearer the click by several pixels.
        auto distance = [&](const figures &f) { return std::hypot(f.x - target_x, f.y - target_y); };
        for (const auto until = clock_type::now() + std::chrono::seconds(10); !walked && clock_type::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            ppm_image now;
            if (!screenshot(&now))
                continue;
            if (now.width == 640 && shows_tips(now)) {
                seen += " (tips)";
                ASSERT_TRUE(close_tips());
                break;
            }
            const figures red = find_figures(now, false), blue = find_figures(now, true);
            seen += " red " + std::to_string(int(distance(red_start))) + "->" + std::to_string(int(distance(red))) +
                    " blue " + std::to_string(int(distance(blue_start))) + "->" + std::to_string(int(distance(blue)));
            walked = (red.count && red_start.count && distance(red) + 8 < distance(red_start)) ||
                     (blue.count && blue_start.count && distance(blue) + 8 < distance(blue_start));
        }
    }
    EXPECT_TRUE(walked) << "the units did not walk toward the click:" << seen << "\n" << errors();

    kill(game, SIGTERM);
    EXPECT_NE(wait_for_exit(std::chrono::seconds(30)), -2);
    const std::string log = errors();
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
}
