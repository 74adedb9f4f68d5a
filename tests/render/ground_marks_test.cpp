// Ground marks laid into the map's own submesh textures: the frame's shadow darkens
// and its colours mix into the ground, across submesh borders, never under water;
// colour and shadow bitmaps of different sizes are reported and not laid; the mark's
// colours are turned into the landscape's once.
#include "../world/world_fixture.h"

#include "render/render_maps.h"
#include "render/render_world.h"
#include "world/media.h"
#include "world/mesh.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace world_test {
namespace {

constexpr int32 texture_bytes = 256 * 256;

// A 64 x 64-cell map (2 x 2 submeshes) whose textures the marks write into.
std::array<std::vector<uint8>, 8> textures;
uint8 *texture_for_writing(int32 sx, int32 sy, bool shadow)
{
    return textures[size_t((sy * 2 + sx) * 2 + (shadow ? 1 : 0))].data();
}

class ground_marks : public WorldTest {
protected:
    std::vector<render_map_cell> cells = std::vector<render_map_cell>(64 * 64, render_map_cell{0, 0, 0, NONE});
    render_test_map map = {};
    std::vector<uint8> mixing = std::vector<uint8>(65536);
    int16 collection = NONE;

    void SetUp() override
    {
        WorldTest::SetUp();
        initialize_render();
        for (auto &t : textures)
            t.assign(texture_bytes, 0);
        for (int32 s = 0; s < 4; ++s) {
            std::fill(textures[size_t(s * 2)].begin(), textures[size_t(s * 2)].end(), uint8(10));
            std::fill(textures[size_t(s * 2 + 1)].begin(), textures[size_t(s * 2 + 1)].end(), uint8(200));
        }
        map.width = map.height = 64;
        map.cells = cells.data();
        map.writable_submesh_texture = texture_for_writing;
        map.landscape_collection_index = NONE;
        set_render_test_map(&map);
        build_media_coverage_rows(nullptr, 0, 64, 64);
        // Mixing a ground colour g with a mark colour m gives 100 + m.
        for (int32 i = 0; i < 65536; ++i)
            mixing[size_t(i)] = uint8(100 + (i & 255));
        set_landscape_tables(nullptr, 0, mixing.data());

        built_collection c;
        for (int i = 0; i < 8; ++i)
            c.colors.push_back(color_of(uint16(i * 8000), uint16(i * 4000), 0));
        // Bitmap 0: the colour, 6 x 4, marked in its three left columns; 1: the shadow,
        // half dark; 2: a colour one column narrower than the shadow.
        c.bitmaps.push_back(pattern_bitmap("crater", 6, 4, [](int x, int) { return x < 3 ? 2 : 0; }));
        c.bitmaps.push_back(pattern_bitmap("crater shadow", 6, 4, [](int, int) { return 128; }));
        c.bitmaps.push_back(pattern_bitmap("narrow", 5, 4, [](int, int) { return 3; }));
        for (int16 b : {int16(0), int16(2)}) {
            built_frame f;
            f.bitmap_index = b;
            f.key_point = {1, 1};
            c.frames.push_back(f);
        }
        for (int16 f = 0; f < 2; ++f) {
            built_sequence s;
            s.name = f == 0 ? "crater" : "narrow";
            s.frames = {f};
            c.sequences.push_back(s);
        }
        built_shadow shadow;
        shadow.bitmap = 1;
        c.shadows.push_back(shadow);
        collection = load_collection(get_tag_subgroup(add_tag(collection_group_tag, "mark", collection_tag_bytes(c), 4)));
        ASSERT_NE(collection, NONE);
    }

    void TearDown() override
    {
        dispose_media_coverage();
        set_landscape_tables(nullptr, 0, nullptr);
        set_render_test_map(nullptr);
        WorldTest::TearDown();
    }

    bool lay(int16 sequence, int32 tx, int32 ty)
    {
        const mesh_stamp_request request = {int8(collection), int8(sequence), 0, int16(tx), int16(ty)};
        return build_shadow_map_from_sequence(&request);
    }

    static uint8 texel(int32 tx, int32 ty, bool shadow)
    {
        return textures[size_t(((ty >> 8) * 2 + (tx >> 8)) * 2 + (shadow ? 1 : 0))][size_t((ty & 255) * 256 + (tx & 255))];
    }

    // The texels of the map that differ from the untouched ground.
    static int32 changed(bool shadow)
    {
        int32 n = 0;
        for (int32 s = 0; s < 4; ++s)
            for (uint8 v : textures[size_t(s * 2 + (shadow ? 1 : 0))])
                n += v != (shadow ? 200 : 10);
        return n;
    }
};

TEST_F(ground_marks, AMarkAcrossTheSubmeshCornerDarkensAndMixesEveryTexelItCovers)
{
    // The key point (1, 1) puts the mark's corner at (255, 255): it reaches all four submeshes.
    ASSERT_TRUE(lay(0, 256, 256));
    for (int32 ty = 255; ty < 259; ++ty)
        for (int32 tx = 255; tx < 261; ++tx)
            EXPECT_EQ(texel(tx, ty, true), (200 * 127) >> 8) << tx << "," << ty;
    EXPECT_EQ(changed(true), 24);
    // Half the mark's columns hold a colour (which half depends on the random flip).
    EXPECT_EQ(changed(false), 12);
    for (int32 ty = 255; ty < 259; ++ty) {
        const uint8 left = texel(255, ty, false), right = texel(260, ty, false);
        EXPECT_TRUE((left == 102 && right == 10) || (left == 10 && right == 102)) << ty;
    }
}

TEST_F(ground_marks, TexelsUnderWaterAreLeftAloneFromTheBoundaryOn)
{
    // Texel rows 0..511; water from texel 258 (on the boundary) to 400 in every row.
    std::vector<uint16> block;
    for (int32 row = 0; row < 512; ++row)
        block.insert(block.end(), {258, 400, 512});
    build_media_coverage_rows(block.data(), int32(block.size() * 2), 64, 64);
    ASSERT_TRUE(lay(0, 256, 256));
    for (int32 ty = 255; ty < 259; ++ty) {
        EXPECT_EQ(texel(257, ty, true), (200 * 127) >> 8);
        EXPECT_EQ(texel(258, ty, true), 200);
        EXPECT_EQ(texel(260, ty, true), 200);
    }
    EXPECT_EQ(changed(true), 12);
}

TEST_F(ground_marks, MarksThatCannotBeLaidChangeNothing)
{
    std::FILE *log = std::tmpfile();
    set_log_stream(log);
    EXPECT_FALSE(lay(1, 100, 100));   // colour 5 x 4 against a 6 x 4 shadow
    EXPECT_FALSE(lay(2, 100, 100));   // no such sequence
    EXPECT_FALSE(lay(-1, 100, 100));
    EXPECT_FALSE(lay(0, 600, 600));   // wholly off the map
    std::fflush(log);
    std::rewind(log);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), log));
    set_log_stream(std::fopen("/dev/null", "w"));
    std::fclose(log);
    EXPECT_NE(text.find("mark:narrow color(#5x#4) != shadow(#6x#4)"), std::string::npos) << text;
    EXPECT_EQ(changed(true), 0);
    EXPECT_EQ(changed(false), 0);
}

TEST_F(ground_marks, TheMarksColoursTurnIntoTheLandscapesOnce)
{
    // A landscape whose colour 5 is the mark's colour 2.
    built_collection landscape;
    for (int i = 0; i < 8; ++i)
        landscape.colors.push_back(color_of(uint16(65535 - i * 3000), 65535, 65535));
    landscape.colors[5] = color_of(16000, 8000, 0);
    landscape.bitmaps.push_back(pattern_bitmap("ground", 4, 4, [](int, int) { return 1; }));
    map.landscape_collection_index =
        load_collection(get_tag_subgroup(add_tag(collection_group_tag, "land", collection_tag_bytes(landscape), 4)));
    ASSERT_NE(map.landscape_collection_index, NONE);
    ASSERT_TRUE(lay(0, 100, 100));
    ASSERT_TRUE(lay(0, 100, 100));
    // Mixed twice with the mark's colour, now 5 of the landscape: 100 + 5 both times.
    int32 mixed = 0;
    for (int32 ty = 99; ty < 103; ++ty)
        for (int32 tx = 99; tx < 105; ++tx)
            mixed += texel(tx, ty, false) == 105;
    EXPECT_GE(mixed, 12);
    EXPECT_TRUE(get_collection_bitmap(collection, 0)->flags & _bitmap_remapped_to_landscape);
}

} // namespace
} // namespace world_test
