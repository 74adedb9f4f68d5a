#include "graphics/bitmaps.h"
#include <gtest/gtest.h>
using namespace vask;
TEST(Bitmaps, Placeholder) { EXPECT_EQ(next_power_of_two(0), 1); }
