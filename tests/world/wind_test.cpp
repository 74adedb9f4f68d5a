// Wind: the first countdown and target from the synchronised generator, narrow
// ranges that draw nothing, drifting onto the target, and a map without wind.
#include "world_fixture.h"

namespace world_test {
namespace {

// Each wind test builds on the fixture, which leaves a map set up with the wind disposed. A test
// adds a definition as a local tag, seeds the game generator where draws matter, starts the wind
// and compares the live definition with the velocity. The generator's seed serves as a witness: if
// it is unchanged, nothing was drawn.
class Wind : public WorldTest {};

TEST_F(Wind, DefaultsDrawCountdownAndTargetsInRange)
{
    const tag t = add_wind("breeze", default_wind_definition);
    for (uint32 seed : {1u, 77u, 123456u, 99999999u}) {
        dispose_wind();
        seed_game_random(seed);
        ASSERT_TRUE(initialize_wind_for_new_map(t));
        const wind_definition *w = static_cast<wind_definition *>(get_definition_data(get_wind_definitions(), 0));
        EXPECT_GE(w->countdown, 60);
        EXPECT_LE(w->countdown, 209);
        for (int axis = 0; axis < 2; ++axis) {
            // Targets are multiples of 256 from -655360 to 655104, so the upper bound is
            // exclusive.
            EXPECT_GE(w->target[axis], -655360);
            EXPECT_LT(w->target[axis], 655360);
            EXPECT_EQ(w->target[axis] % 256, 0);
        }
        EXPECT_EQ(w->target[2], 0);
        const int32 *v = get_wind_velocity();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v[0], w->target[0]);
        EXPECT_EQ(v[1], w->target[1]);
    }
}

TEST_F(Wind, NarrowRangeDrawsNothingForItsAxis)
{
    wind_definition w = default_wind_definition;
    w.period_range = 0;
    w.target_base[0] = 1000;   // rounded down to 768
    w.target_range[0] = 255;
    w.target_range[1] = 0;
    w.target_range[2] = 0;
    seed_game_random(4242);
    // Kept to compare after the start: a single draw on any axis or for the countdown would change
    // it.
    const uint32 seed = game_random_seed();
    ASSERT_TRUE(initialize_wind_for_new_map(add_wind("still", w)));
    EXPECT_EQ(game_random_seed(), seed);
    EXPECT_EQ(get_wind_velocity()[0], 768);
    EXPECT_EQ(get_wind_velocity()[1], -655360);
}

TEST_F(Wind, DriftLandsExactlyOnTheTarget)
{
    // The third argument is the longest step: a distance of 50 or 250 is covered at once, while
    // 20000 is cut to 8192.
    EXPECT_EQ(approach_value(100, 150, 8192), 150);
    EXPECT_EQ(approach_value(100, -150, 8192), -150);
    EXPECT_EQ(approach_value(0, 20000, 8192), 8192);
    EXPECT_EQ(approach_value(0, -20000, 8192), -8192);
    EXPECT_EQ(approach_value(5, 5, 8192), 5);

    wind_definition w = default_wind_definition;
    w.period_base = 3;
    w.period_range = 0;
    // The widest gap on an axis is 655104 + 655360 = 1310464, so one step covers it.
    w.rate = 2000000;   // more than any distance between two targets
    seed_game_random(9);
    ASSERT_TRUE(initialize_wind_for_new_map(add_wind("gusty", w)));
    const wind_definition *live = static_cast<wind_definition *>(get_definition_data(get_wind_definitions(), 0));
    update_wind();
    update_wind();
    EXPECT_EQ(live->countdown, 1);
    update_wind();   // the countdown runs out: a new target, reached at once
    EXPECT_EQ(live->countdown, 3);
    EXPECT_EQ(get_wind_velocity()[0], live->target[0]);
    EXPECT_EQ(get_wind_velocity()[1], live->target[1]);
}

TEST_F(Wind, NoWindMeansNothing)
{
    EXPECT_FALSE(initialize_wind_for_new_map(tag(NONE)));
    EXPECT_FALSE(initialize_wind_for_new_map(0));
    EXPECT_EQ(get_wind_velocity(), nullptr);
    const uint32 seed = game_random_seed();
    update_wind();
    EXPECT_EQ(game_random_seed(), seed);
    // Cleared so that the error checked below can come only from the missing tag.
    clear_pending_error();
    EXPECT_FALSE(initialize_wind_for_new_map(four_cc("gone")));
    EXPECT_NE(pending_error_kind(), error_none);
    EXPECT_EQ(get_wind_velocity(), nullptr);
}

} // namespace
} // namespace world_test
