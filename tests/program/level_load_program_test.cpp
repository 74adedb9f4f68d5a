// Every level of the sample data started by the program itself ("-- -mesh <level>")
// on an X server of its own: the menu map, the tutorial, the two campaign levels and
// the large battle level each reach a drawn world view, and the log holds no report
// at all, above all none of a tag the level names that is not there.
#include "program_fixture.h"

#include <map>

namespace {

using namespace program_test;

struct level_load_program : ::testing::TestWithParam<const char *>, running_program {
    void SetUp() override { start_server("level-load", 24); }
    void TearDown() override { stop_all(); }
};

// The world view: many colours, none covering half of it.
bool shows_world(const ppm_image &image)
{
    std::map<uint32, size_t> counts;
    size_t most = 0;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        most = std::max(most, ++counts[uint32(image.rgb[i] << 16 | image.rgb[i + 1] << 8 | image.rgb[i + 2])]);
    return counts.size() >= 64 && most * 2 < image.rgb.size() / 3;
}

} // namespace

TEST_P(level_load_program, TheLevelLoadsWithEveryTagItNames)
{
    start_game({"--", "-mesh", GetParam()});
    ASSERT_TRUE(find_window(std::chrono::seconds(30))) << errors();
    ASSERT_TRUE(wait_for_screen("the level's world view", shows_world, std::chrono::seconds(60)));
    // The program's own handler ends it on the signal, its log complete.
    kill(game, SIGTERM);
    EXPECT_NE(wait_for_exit(std::chrono::seconds(30)), -2) << errors();
    const std::string log = errors();
    EXPECT_EQ(log.find("couldn't read header"), std::string::npos) << "a tag the level names is missing\n" << log;
    EXPECT_EQ(log.find("missing"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(SampleLevels, level_load_program, ::testing::Values("00mm", "00tm", "01lv", "02lv", "bm4h"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
