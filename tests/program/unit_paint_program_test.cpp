// The program itself started on level one ("-- -mesh 01lv") on an X server of its own
// at depths 16 and 24: once the level's narration is skipped, the game's own
// screenshot of the world view shows the units' shield paint, a saturated magenta
// that the team colours never recolour and no other art of the level uses, in
// figure-sized patches where the units stand.
#include "program_fixture.h"

#include <algorithm>
#include <vector>

namespace {

using namespace program_test;

struct unit_paint_program : ::testing::TestWithParam<int>, running_program {
    void SetUp() override { start_server("unit-paint", GetParam()); }
    void TearDown() override { stop_all(); }
};

// Red and blue high, green low; at depth 16 the screenshot's channels are the
// screen's 5 and 6 bits widened, which the margins allow for.
bool unit_paint(const rgb &c) { return c.r >= 120 && c.b >= 110 && 2 * c.g < std::min(c.r, c.b); }

struct patch {
    int left, top, right, bottom, pixels;
};

// The painted patches of the view (the bars along its top and bottom left out), each
// a set of painted pixels touching one another.
std::vector<patch> painted_patches(const ppm_image &image)
{
    constexpr int top_bar = 64, bottom_bar = 32;
    const int w = image.width, h = image.height;
    std::vector<char> painted(size_t(w * h), 0);
    for (int y = top_bar; y < h - bottom_bar; ++y)
        for (int x = 0; x < w; ++x)
            painted[size_t(y * w + x)] = unit_paint(colour_at(image, x, y));
    std::vector<patch> patches;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (!painted[size_t(start)])
            continue;
        patch p = {w, h, -1, -1, 0};
        painted[size_t(start)] = 0;
        stack.push_back(start);
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w, y = at / w;
            p.left = std::min(p.left, x), p.right = std::max(p.right, x);
            p.top = std::min(p.top, y), p.bottom = std::max(p.bottom, y);
            ++p.pixels;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && nx < w && ny >= 0 && ny < h && painted[size_t(ny * w + nx)]) {
                        painted[size_t(ny * w + nx)] = 0;
                        stack.push_back(ny * w + nx);
                    }
                }
        }
        patches.push_back(p);
    }
    return patches;
}

// Several units' shields, and no patch larger than a few figures standing together.
bool shows_units_paint(const ppm_image &image, std::string *seen)
{
    const std::vector<patch> patches = painted_patches(image);
    bool figure_sized = true;
    for (const patch &p : patches)
        figure_sized = figure_sized && p.right - p.left < 40 && p.bottom - p.top < 40;
    *seen = std::to_string(patches.size()) + " patches";
    return patches.size() >= 3 && figure_sized;
}

} // namespace

TEST_P(unit_paint_program, LevelOneShowsTheUnitsPaintWhereTheyStand)
{
    ASSERT_NO_FATAL_FAILURE(start_level_one_past_narration());
    // The first frames of the level may still be coming: screenshots are taken until
    // one shows the army, at most the given time.
    std::string seen;
    EXPECT_TRUE(wait_for_screen("the units' paint", [&](const ppm_image &image) { return shows_units_paint(image, &seen); },
                                std::chrono::seconds(90)))
        << seen;

    kill(game, SIGTERM);
    EXPECT_NE(wait_for_exit(std::chrono::seconds(30)), -2);
    const std::string log = errors();
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Depths, unit_paint_program, ::testing::Values(16, 24),
                         [](const ::testing::TestParamInfo<int> &info) { return "Depth" + std::to_string(info.param); });
