// The program itself started on level one ("-- -mesh 01lv") on an X server of its own
// at depths 16 and 24: the level's narration shows and a key skips it; then the
// game's own screenshot of the world view shows the terrain
// (many colours, none covering half the view); the camera glides to the enemy's camp
// and back, the view after the glide unlike the one before; and holding the camera's
// forward key then moves the view.
#include "program_fixture.h"

#include <algorithm>
#include <map>

namespace {

using namespace program_test;

struct game_view_program : ::testing::TestWithParam<int>, running_program {
    void SetUp() override { start_server("game-view", GetParam()); }
    void TearDown() override { stop_all(); }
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
    ASSERT_NO_FATAL_FAILURE(start_level_one_past_narration());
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

    // The opening glide, once the tips are closed: the view moves on its own, then is
    // the player's, and shows another place than it did under the tips.
    bool glided = false;
    ASSERT_NO_FATAL_FAILURE(close_the_tips_and_wait_for_the_glide(&glided));
    EXPECT_TRUE(glided) << "the camera never glided";
    ppm_image after;
    ASSERT_TRUE(screenshot(&after));
    EXPECT_TRUE(shows_terrain(after));
    EXPECT_NE(first.rgb, after.rgb) << "the view after the glide is the view before it";
    first = after;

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
