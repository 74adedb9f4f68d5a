// Ground shadows stamped into the volatile shadow map: spread over a 2 x 2 footprint
// by their sub-texel position, darkening never below 64, lightening saturating at
// 255, and shadows 32 texels wide or more skipped.
#include "render/render_maps.h"
#include "render/shading_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vask {
namespace {

struct shadow_stamp : ::testing::Test {
    std::vector<uint8> pixels;
    bitmap_data bitmap = {};
    uint8 *map = nullptr;

    void SetUp() override
    {
        register_shading_table_builders();
        initialize_render();
        map = get_landscape_sources()->shadow_map;
        ASSERT_NE(map, nullptr);
    }
    void TearDown() override { std::memset(map, 0, volatile_map_size * volatile_map_size); }

    void solid(int16 width, int16 height, uint8 value)
    {
        pixels.assign(size_t(width) * height, value);
        bitmap = {};
        bitmap.width = width;
        bitmap.height = height;
        bitmap.bytes_per_row = width;
        bitmap.bit_depth = 8;
        bitmap.base = pixels.data();
    }
    void fill_map(uint8 value) { std::memset(map, value, volatile_map_size * volatile_map_size); }
    uint8 at(int32 x, int32 y) const { return map[y * volatile_map_size + x]; }
};

TEST_F(shadow_stamp, DarkeningStopsAt64AndLighteningAt255)
{
    solid(4, 4, 255);
    fill_map(200);
    stamp_shadow_bitmap(&bitmap, 10 * 64, 10 * 64, 65535, _shadow_darkens, "test");
    EXPECT_EQ(at(11, 11), 64);   // 200 x (255 - 247) >> 8 = 6, held at 64
    EXPECT_EQ(at(9, 11), 200);   // outside the footprint
    EXPECT_EQ(at(14, 11), 200);

    fill_map(200);
    stamp_shadow_bitmap(&bitmap, 10 * 64, 10 * 64, 65535, _shadow_lightens, "test");
    EXPECT_EQ(at(11, 11), 255);
    EXPECT_EQ(at(14, 14), 200);
}

TEST_F(shadow_stamp, ASubTexelOffsetSpreadsTheShadowOverItsNeighbour)
{
    solid(1, 1, 255);
    fill_map(0);
    // Half a texel to the right: the texel and its right neighbour share the shadow,
    // the neighbour's part past the clipped width dropped.
    stamp_shadow_bitmap(&bitmap, 20 * 64 + 32, 20 * 64, 65535, _shadow_lightens, "test");
    EXPECT_EQ(at(20, 20), (255 * 31 * 63) >> 12);
    EXPECT_EQ(at(21, 20), 0);
}

TEST_F(shadow_stamp, WidthsOf31AreStampedAnd32Skipped)
{
    fill_map(100);
    solid(31, 2, 255);
    stamp_shadow_bitmap(&bitmap, 0, 0, 65535, _shadow_lightens, "test");
    EXPECT_GT(at(5, 0), 100);
    fill_map(100);
    solid(32, 2, 255);
    stamp_shadow_bitmap(&bitmap, 0, 0, 65535, _shadow_lightens, "test");
    EXPECT_EQ(at(5, 0), 100);
    // Clipped at the map's right edge to 31 texels: stamped.
    solid(40, 2, 255);
    stamp_shadow_bitmap(&bitmap, (volatile_map_size - 31) * 64, 0, 65535, _shadow_lightens, "test");
    EXPECT_GT(at(volatile_map_size - 1, 0), 100);
}

// A shadow is read texel by texel: a run-length or 16-bit bitmap has no byte per texel
// at a column and is not stamped (its bytes would be taken for texels).
TEST_F(shadow_stamp, RunLengthAndSixteenBitShadowsAreNotStamped)
{
    const struct {
        const char *what;
        uint16 flags;
        int16 depth;
    } cases[] = {{"run-length", _bitmap_run_length_encoded, 8}, {"16-bit", 0, 16}};
    for (const auto &c : cases) {
        fill_map(100);
        solid(4, 4, 255);
        bitmap.flags = c.flags;
        bitmap.bit_depth = c.depth;
        stamp_shadow_bitmap(&bitmap, 10 * 64, 10 * 64, 65535, _shadow_lightens, "test");
        EXPECT_EQ(at(11, 11), 100) << c.what;
    }
}

} // namespace
} // namespace vask
