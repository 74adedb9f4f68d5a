// Fades on a clock the test gives: priority and the 500 ms rule, instant types, the
// effects' limits (tint's ends, burn and filter never brighter than the source).
#include "world/fades.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fades_test {
namespace {

using namespace vask;

class Fades : public ::testing::Test {
protected:
    color_table source{}, destination{};

    void SetUp() override
    {
        initialize_fades();
        stop_fade();
        source.color_count = 4;
        const rgb_color colors[4] = {{0, 0, 0, 0}, {10000, 20000, 30000, 0}, {40000, 50000, 60000, 0},
                                     {65535, 65535, 65535, 0}};
        std::memcpy(source.colors, colors, sizeof colors);
    }
    void TearDown() override { stop_fade(); }
};

TEST_F(Fades, PriorityAndTheHalfSecondRuleDecideWhichFadeRuns)
{
    const struct {
        const char *name;
        int16 first, second;
        uint32 later;   // ms after the first
        int16 running;  // the type active afterwards
    } cases[] = {
        {"same type within 500 ms keeps the first", 6, 6, 100, 6},
        {"same type after 500 ms restarts", 6, 6, 600, 6},
        {"weaker type does not interrupt", 6, 5, 100, 6},
        {"equal priority interrupts", 5, 7, 10, 7},
        {"stronger type interrupts", 5, 10, 10, 10},
    };
    for (const auto &c : cases) {
        stop_fade();
        start_fade_at(c.first, &source, &destination, 1000);
        ASSERT_TRUE(fade_is_active()) << c.name;
        start_fade_at(c.second, &source, &destination, 1000 + c.later);
        EXPECT_EQ(get_active_fade_type(), c.running) << c.name;
    }
    // A restart after 500 ms runs its whole duration from the restart.
    stop_fade();
    start_fade_at(6, &source, &destination, 1000);
    start_fade_at(6, &source, &destination, 1600);
    EXPECT_TRUE(update_fades_at(1600 + 749));
    EXPECT_FALSE(update_fades_at(1600 + 750));
    // Within 500 ms the second start is refused: the first ends on its own time.
    start_fade_at(6, &source, &destination, 5000);
    start_fade_at(6, &source, &destination, 5100);
    EXPECT_FALSE(update_fades_at(5000 + 750));
}

TEST_F(Fades, InstantTypesApplyOnceAndLeaveNoFade)
{
    start_fade_at(0, &source, &destination, 50);
    EXPECT_FALSE(fade_is_active());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(destination.colors[i].red, 0);   // full black
    start_fade_at(4, &source, &destination, 60);
    EXPECT_FALSE(fade_is_active());
    EXPECT_EQ(destination.colors[2].green, 50000);   // intensity 0: the source
}

TEST_F(Fades, AFadeEndsAtItsDurationWithItsFinalColours)
{
    start_fade_at(1, &source, &destination, 0);   // black to the source over 500 ms
    EXPECT_EQ(destination.colors[3].red, 0);
    EXPECT_TRUE(update_fades_at(100));
    EXPECT_EQ(destination.colors[3].red, 0);   // nothing before 125 ms
    EXPECT_TRUE(update_fades_at(250));
    EXPECT_GT(destination.colors[3].red, 20000);
    EXPECT_LT(destination.colors[3].red, 45000);
    EXPECT_FALSE(update_fades_at(500));
    EXPECT_EQ(destination.colors[3].red, 65535);
    // Left alone for a minute: it ends rather than wrapping back.
    start_fade_at(2, &source, &destination, 0);
    EXPECT_FALSE(update_fades_at(70000));
}

TEST_F(Fades, EffectsKeepTheirLimits)
{
    const rgb_color red = {65535, 0, 0, 0};
    tint_color_table(&source, &destination, &red, 65536);
    EXPECT_EQ(destination.colors[1].red, 65535);
    EXPECT_EQ(destination.colors[1].green, 0);
    tint_color_table(&source, &destination, &red, 0);
    EXPECT_EQ(std::memcmp(source.colors, destination.colors, sizeof(rgb_color) * 4), 0);
    for (const fade_effect_procedure effect : {burn_color_table, filter_color_table})
        for (int32 intensity : {0, 20000, 65536}) {
            effect(&source, &destination, &red, intensity);
            for (int i = 0; i < 4; ++i) {
                EXPECT_LE(destination.colors[i].red, source.colors[i].red);
                EXPECT_LE(destination.colors[i].green, source.colors[i].green);
                EXPECT_LE(destination.colors[i].blue, source.colors[i].blue);
            }
        }
    color_table corrected{};
    gamma_correct_color_table(&source, &corrected, 2);   // gamma 1.0
    EXPECT_EQ(corrected.colors[2].green, 50000);
}

} // namespace
} // namespace fades_test
