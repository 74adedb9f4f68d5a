// The media coverage rows: which texels lie under water, rows built from the mesh's
// block or, without one, dry rows; a block whose rows run past it is refused.
#include "world/media.h"

#include "cseries/errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vask {
namespace {

// A 2 x 2 cell map: 16 texel rows, end marker 16.
struct media_coverage_fixture : ::testing::Test {
    void SetUp() override
    {
        static bool started = false;
        if (!started) {
            initialize_error_handling("test");
            started = true;
        }
    }
    void TearDown() override { dispose_media_coverage(); }
};

TEST_F(media_coverage_fixture, BoundariesCountStrictlyBelowAndTheDecalTestCountsTheBoundaryItself)
{
    // Row 0: water from texel 4 up to 10; every other row dry.
    std::vector<uint16> block = {4, 10, 16};
    for (int row = 1; row < 16; ++row)
        block.push_back(16);
    build_media_coverage_rows(block.data(), int32(block.size() * 2), 2, 2);
    const struct {
        int32 x, y;
        bool in, in_inclusive;
    } cases[] = {
        {3, 0, false, false}, {4, 0, false, true},  // on the first boundary
        {5, 0, true, true},   {9, 0, true, true},
        {10, 0, true, false}, {11, 0, false, false},
        {5, 1, false, false},                       // a dry row
        {5, -1, false, false}, {5, 16, false, false}, {5, 40000, false, false},   // outside the map
    };
    for (const auto &c : cases) {
        EXPECT_EQ(point_in_media(c.x, c.y), c.in) << c.x << "," << c.y;
        EXPECT_EQ(point_in_media_inclusive(c.x, c.y), c.in_inclusive) << c.x << "," << c.y;
    }
}

TEST_F(media_coverage_fixture, WithoutABlockEveryRowIsDry)
{
    build_media_coverage_rows(nullptr, 0, 2, 2);
    for (int32 y = 0; y < 16; ++y)
        for (int32 x = 0; x < 16; ++x)
            ASSERT_FALSE(point_in_media(x, y));
}

TEST_F(media_coverage_fixture, RowsRunningPastTheBlockAreRefusedAndTheMapIsDry)
{
    FILE *log = std::tmpfile();
    set_log_stream(log);
    // Fifteen rows ended, the last one never: its reading would leave the block.
    std::vector<uint16> block = {0, 16};
    for (int row = 1; row < 15; ++row)
        block.push_back(16);
    block.push_back(2);
    build_media_coverage_rows(block.data(), int32(block.size() * 2), 2, 2);
    set_log_stream(stderr);
    std::rewind(log);
    char text[512] = {};
    const size_t length = std::fread(text, 1, sizeof text - 1, log);
    std::fclose(log);
    EXPECT_NE(std::string(text, length).find("media coverage rows run past"), std::string::npos) << text;
    clear_pending_error();
    EXPECT_FALSE(point_in_media(1, 0));
    EXPECT_FALSE(point_in_media(3, 15));
}

} // namespace
} // namespace vask
