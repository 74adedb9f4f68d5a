// The world's effect pictures drawn into a frame: a textured quad (a fence panel or
// a shock ring's segment) and a camera-facing sprite (a lightning segment) from a
// scene hook, rasterised into an off-screen canvas; quads reaching behind the near
// limit are left out whole.
#include "../world/world_fixture.h"

#include "render/effect_images.h"
#include "render/render_world.h"
#include "render/shading_tables.h"
#include "render/texture_mappers.h"
#include "render_canvas.h"

#include <utility>
#include <vector>

namespace world_test {
namespace {

int16 art = NONE;
std::vector<effect_quad> quads;
std::vector<effect_image> images;

void draw_test_effects(view_data *view, visible_region *, render_item_list *items)
{
    for (const effect_quad &q : quads)
        draw_effect_quad(view, items, &q);
    for (const effect_image &i : images)
        draw_effect_image(view, items, &i);
}

class effect_images : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        register_shading_table_builders();
        initialize_render();
        initialize_render_for_new_map();
        clear_render_hooks_for_test();
        built_collection c;
        for (int i = 0; i < 256; ++i)
            c.colors.push_back(rgb_color{uint16(i * 257), uint16(65535 - i * 200), uint16(i * 100), 0});
        c.bitmaps.push_back(pattern_bitmap("panel", 8, 8, [](int x, int y) { return uint8(40 + 8 * x + y); }));
        built_frame f;
        f.bitmap_index = 0;
        f.key_point = {4, 4};
        c.frames.push_back(f);
        built_sequence s;
        s.name = "panel";
        s.scale = 65536 * 5;   // 50 world units a texel
        s.frames = {0};
        c.sequences.push_back(s);
        art = load_collection(get_tag_subgroup(add_tag(collection_group_tag, "efim", collection_tag_bytes(c), 4)));
        ASSERT_NE(art, NONE);
        quads.clear();
        images.clear();
        add_scene_hook(0, draw_test_effects);
    }
    void TearDown() override
    {
        clear_render_hooks_for_test();
        quads.clear();
        images.clear();
        dispose_render_for_map();
        WorldTest::TearDown();
    }

    // A 160 x 120 frame from the origin looking along +x; the changed pixels.
    static int changed_pixels(int16 format, uint32 *centre = nullptr)
    {
        select_texture_mappers_for_format(format);
        render_canvas canvas(160, 120, format);
        view_data v = {};
        v.destination = &canvas.bitmap;
        v.field_of_view = 60.0f;
        v.vertical_scale_divisor = v.horizontal_scale_divisor = 1.0f;
        v.flags = _view_no_objects | _view_no_models;
        render_view(&v);
        EXPECT_TRUE(canvas.guards_intact());
        if (centre)
            *centre = canvas.pixel(80, 60);
        return canvas.count_changed(0);
    }

    static effect_quad square(int32 distance, int32 half)
    {
        effect_quad q{};
        q.corners[0] = {distance, -half, half};
        q.corners[1] = {distance, -half, -half};
        q.corners[2] = {distance, half, -half};
        q.corners[3] = {distance, half, half};
        q.collection = art;
        q.shading_set = 0;
        q.frame = 0;
        return q;
    }
};

TEST_F(effect_images, AQuadAheadFillsItsPartOfTheFrameInEachFormat)
{
    for (int16 format : {_pixel_format_565, _pixel_format_8888}) {
        quads.clear();
        EXPECT_EQ(changed_pixels(format), 0) << "nothing to draw";
        quads.push_back(square(1000, 300));
        uint32 centre = 0;
        const int near = changed_pixels(format, &centre);
        EXPECT_NE(centre, 0u) << format;
        quads[0] = square(4000, 300);
        const int far = changed_pixels(format);
        EXPECT_GT(far, 0);
        // Four times as far covers about a sixteenth as many pixels.
        EXPECT_GT(near, 8 * far) << format;
        EXPECT_LT(near, 160 * 120);
        // Seen from its back (corners the other way round) it covers the same pixels.
        effect_quad back = square(1000, 300);
        std::swap(back.corners[0], back.corners[3]);
        std::swap(back.corners[1], back.corners[2]);
        quads = {back};
        EXPECT_EQ(changed_pixels(format), near) << format;
    }
}

TEST_F(effect_images, QuadsReachingBehindTheNearLimitOrMissingArtDrawNothing)
{
    effect_quad behind = square(1000, 300);
    behind.corners[1].x = 20;   // one corner at the near limit
    effect_quad missing = square(1000, 300);
    missing.frame = 9;
    for (const effect_quad &q : {behind, missing}) {
        quads = {q};
        EXPECT_EQ(changed_pixels(_pixel_format_8888), 0);
    }
}

TEST_F(effect_images, ASpriteSegmentIsDrawnAlongItsDirectionAndATranslucentOneBlends)
{
    effect_image segment{};
    segment.position = {1500, -400, 0};
    segment.collection = art;
    segment.frame = 0;
    segment.width_scale = segment.height_scale = 256;
    segment.sprite = true;
    segment.direction[1] = -800;   // from y = -400 to y = 400
    images = {segment};
    uint32 opaque = 0;
    const int wide = changed_pixels(_pixel_format_8888, &opaque);
    EXPECT_NE(opaque, 0u) << "the segment crosses the centre of the view";
    images[0].height_scale = 64;   // a quarter as thick
    const int thin = changed_pixels(_pixel_format_8888);
    EXPECT_GT(thin, 0);
    EXPECT_LT(thin, wide);
    images[0].height_scale = 256;
    images[0].transparency = 49152;
    uint32 faint = 0;
    changed_pixels(_pixel_format_8888, &faint);
    EXPECT_NE(faint, 0u);
    EXPECT_NE(faint, opaque);
}

} // namespace
} // namespace world_test
