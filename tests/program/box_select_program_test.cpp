// The program itself on level one ("-- -mesh 01lv") on an X server of its own, driven
// by the pointer through xdotool: once the overhead map has opened and the level's
// tips are closed, a rubber-band box over the game view selects the player's units,
// a right-click on the ground orders them there, the game's own screenshots show
// the units walking toward the click (their white figures move while the camera
// stands still), and the film the game records holds the order.
#include "film_commands.h"
#include "program_fixture.h"

#include <cmath>

namespace {

using namespace program_test;
using namespace film_commands;

struct box_select_program : ::testing::Test, running_program {
    void SetUp() override { start_server("box-select", 24); }
    void TearDown() override { stop_all(); }
};

// The player's figures: its white paint. Their mean position in the view, and how
// many pixels they cover.
struct figures {
    double x = 0, y = 0;
    size_t count = 0;
};

figures find_figures(const ppm_image &image)
{
    figures f;
    // The bars along the top and bottom are left out.
    for (int y = 64; y < image.height - 32; ++y)
        for (int x = 0; x < image.width; ++x)
            if (shows_own_paint(colour_at(image, x, y))) {
                f.x += x, f.y += y;
                ++f.count;
            }
    if (f.count) {
        f.x /= double(f.count);
        f.y /= double(f.count);
    }
    return f;
}

} // namespace

TEST_F(box_select_program, ABoxOverTheViewSelectsTheArmyAndARightClickWalksItThere)
{
    ASSERT_NO_FATAL_FAILURE(start_level_one_past_narration());
    // The level's first tick opens its tips (and pauses the game): closed with their
    // Close button, they leave the view to the pointer, the overhead map beside it,
    // once the opening glide has brought the camera home.
    ASSERT_NO_FATAL_FAILURE(close_the_tips_and_wait_for_the_glide());

    // The box: pressed at the view's top left, dragged far across it (a long drag
    // becomes a box, not a facing), released at its bottom right. However the game's
    // passes take these events in, the drag's last place is seen held before the
    // release.
    const auto at = [&](int x, int y) {
        return join("mousemove --window ", window) + " " + std::to_string(x) + " " + std::to_string(y);
    };
    ASSERT_TRUE(xdotool(at(12, 80) + " mousedown 1 " + at(200, 300) + " " + at(370, 440) + " mouseup 1"));
    settle();

    // The player's figures are followed.
    ppm_image selected;
    ASSERT_TRUE(screenshot(&selected));
    const figures start = find_figures(selected);
    ASSERT_GT(start.count, 0u) << "no units in view";

    // The move: a right-click on the ground in the upper middle of the view, then the
    // pointer off the view's edges and away from the units.
    const int target_x = 320, target_y = 150;
    ASSERT_TRUE(xdotool(at(target_x, target_y) + " mousedown 3 mouseup 3 " + at(320, 240)));

    // The figures walk toward the click: their mean comes nearer the click by several
    // pixels (the game runs slower on a loaded machine).
    auto distance = [&](const figures &f) { return std::hypot(f.x - target_x, f.y - target_y); };
    bool walked = false;
    std::string seen;
    for (const auto until = clock_type::now() + std::chrono::seconds(40); !walked && clock_type::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ppm_image now;
        if (!screenshot(&now))
            continue;
        const figures moved = find_figures(now);
        seen.append(" ").append(std::to_string(int(distance(start)))).append("->");
        seen.append(std::to_string(int(distance(moved))));
        walked = moved.count && distance(moved) + 8 < distance(start);
    }
    EXPECT_TRUE(walked) << "the units did not walk toward the click:" << seen << "\n" << errors();

    // The film holds the order: one movement of the units the box took in.
    ASSERT_NO_FATAL_FAILURE(end_game_without_errors());
    std::vector<film_command> film;
    ASSERT_TRUE(read_film(last_recording(), &film));
    std::vector<movement> moves;
    for (const film_command &c : film)
        if (c.type == 3)
            moves.push_back(read_movement(c));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_GE(moves[0].units.size(), 2u);
    EXPECT_EQ(moves[0].points.size(), 1u);
}
