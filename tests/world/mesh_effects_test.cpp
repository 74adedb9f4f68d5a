// Shock waves on a flat grid: the bump a ring leaves after some ticks, the dip of
// flag 1, cells beside a model, a radius below 1, a ring that starts past its end.
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/local_projectile_drawing.h"
#include "world/world_hooks.h"

#include <algorithm>
#include <iterator>
#include "world_fixture.h"

namespace world_test {
namespace {

// Kept at file scope because the camera shake hook is a lambda without captures; SetUp sets it
// back to 0 for each test.
int shakes = 0;

// Gives each test a flat grid of 2 x 2 submeshes, 64 x 64 cells, with the effects started on it.
// The mesh module works directly on the vectors held here, so a test can set a height or a model
// and read back what a ring did. They must not be resized while the grid is in use.
class MeshEffects : public WorldTest {
protected:
    std::vector<mesh_cell> cells;
    std::vector<uint16> lod;

    void SetUp() override
    {
        WorldTest::SetUp();
        initialize_mesh();
        cells.assign(64 * 64, mesh_cell{0, 0, 0, 0x66, NONE, 0, NONE});
        lod.assign(32 * 32, 0);
        use_mesh_grid(cells.data(), 2, 2, lod.data());
        initialize_mesh_effects();
        initialize_mesh_effects_for_new_map();
        shakes = 0;
        get_world_hooks().start_camera_shake = [](int16) { ++shakes; };
    }

    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the effects go before the grid they change,
        // and the grid is released while the vectors behind it still exist.
        dispose_mesh_effects();
        release_mesh_grid();
        WorldTest::TearDown();
    }

    // The row length of 64 is fixed to the grid made in SetUp, and the coordinates are not
    // checked.
    mesh_cell &cell(int32 x, int32 y) { return cells[size_t(y) * 64 + size_t(x)]; }

    // Starts from the default definition and replaces just the fields a test varies, then stores
    // it as a tag and returns its definition index. With the default arguments a ring starts at 0
    // and widens by 102 units a tick up to 2048.
    int16 definition(const char *name, uint32 flags, int16 radius = 2048, int16 speed = 102, int16 start = 0,
                     int16 shake = NONE)
    {
        mesh_effect_definition d = default_mesh_effect_definition;
        d.flags = flags;
        d.collection_reference_tag = stone;
        d.radius = radius;
        d.speed = speed;
        d.start_radius = start;
        d.camera_shake = shake;
        return get_definition(get_mesh_effect_definitions(),
                              get_tag_subgroup(add_tag(mesh_effect_group_tag, name, mesh_effect_tag_bytes(d))));
    }
};

TEST_F(MeshEffects, TheGroundCarriesTheLastRingsBumpAndFlagOneDips)
{
    const struct {
        const char *name;
        uint32 flags;
        int32 sign;
    } cases[] = {{"raise", 0, 1}, {"lower", _mesh_effect_lowers, -1}};
    for (const auto &c : cases) {
        // The previous case leaves its marks on the ground, so the grid is flattened before the
        // next ring.
        for (mesh_cell &m : cells)
            m.height = 0;
        const int16 d = definition(c.name, c.flags);
        ASSERT_NE(d, NONE) << c.name;
        const int16 e = new_mesh_effect(d, 20 * 512, 20 * 512);
        ASSERT_NE(e, NONE);
        for (int t = 0; t < 5; ++t)
            update_mesh_effects();
        const mesh_effect_definition *def = get_mesh_effect_definition(d);
        for (int32 dx : {0, 1, 2, 3}) {
            // The first update still works at the start radius of 0, so the fifth one shapes the
            // ground for 4 * 102 = 408 units. Cells are 512 units apart, which makes dx * 512 the
            // distance from the centre.
            const int32 expected = mesh_effect_profile(def, 4 * 102, dx * 512);
            EXPECT_EQ(cell(20 + dx, 20).height, c.sign * expected) << c.name << " at " << dx;
        }
        // Guards the comparison above: were the profile 0 everywhere, a ring that did nothing
        // would pass it.
        EXPECT_GT(cell(21, 20).height * c.sign, 0) << c.name;
        // 35 updates in all bring the radius to 35 * 102 = 3570 units, well past 2048, so the
        // effect has been deleted.
        for (int t = 0; t < 30; ++t)
            update_mesh_effects();
        EXPECT_EQ(get_mesh_effect(e), nullptr) << c.name;   // past its radius
    }
}

TEST_F(MeshEffects, CellsBesideAModelNeverMove)
{
    cell(22, 20).model = 1;   // cells (22..23, 20..21) touch it
    const int16 d = definition("wave", 0);
    new_mesh_effect(d, 20 * 512, 20 * 512);
    for (int t = 0; t < 8; ++t)
        update_mesh_effects();
    EXPECT_EQ(cell(22, 20).height, 0);
    EXPECT_EQ(cell(23, 21).height, 0);
    // The free cell next to them did move, which shows that a ring really ran and that the model
    // held the others still.
    EXPECT_NE(cell(21, 20).height, 0);
}

TEST_F(MeshEffects, ARadiusBelowOneOnlyShakesAndARingPastItsEndStopsAtOnce)
{
    // The radius is 0 and the shake is 1. The effect still gets an index and shakes the camera
    // once on creation, then goes at its first update.
    const int16 shake_only = definition("shake", 0, 0, 102, 0, 1);
    const int16 e = new_mesh_effect(shake_only, 10 * 512, 10 * 512);
    ASSERT_NE(e, NONE);
    EXPECT_EQ(shakes, 1);
    update_mesh_effects();
    EXPECT_EQ(get_mesh_effect(e), nullptr);
    // The ring starts at 2000, already beyond its radius of 1024, so it ends at the first update
    // even though its speed is 0.
    const int16 past = definition("past", 0, 1024, 0, 2000);
    const int16 f = new_mesh_effect(past, 10 * 512, 10 * 512);
    update_mesh_effects();
    EXPECT_EQ(get_mesh_effect(f), nullptr);
    for (const mesh_cell &m : cells)
        ASSERT_EQ(m.height, 0);
    EXPECT_EQ(new_mesh_effect(NONE, 0, 0), NONE);
}

// A ring that would never pass its radius (no speed, or a backward one, from inside)
// is refused at load: it never starts, so it never runs on for the rest of the map.
TEST_F(MeshEffects, ARingThatNeverWidensPastItsRadiusIsRefused)
{
    // The radius is 2048 in each case. Speed 1 is slow but gets there, and a start of 3000 is past
    // it already, so both load; speed 0 from 0 and speed -50 from 100 would never reach it.
    const struct {
        const char *name;
        int16 speed, start;
        bool loads;
    } cases[] = {{"still", 0, 0, false}, {"backward", -50, 100, false}, {"slow", 1, 0, true},
                 {"still past its end", 0, 3000, true}};
    for (const auto &c : cases) {
        const int16 d = definition(c.name, 0, 2048, c.speed, c.start);
        EXPECT_EQ(get_mesh_effect_definition(d) != nullptr, c.loads) << c.name;
        EXPECT_EQ(new_mesh_effect(d, 10 * 512, 10 * 512) != NONE, c.loads) << c.name;
    }
}

} // namespace
} // namespace world_test

namespace world_test {
namespace {

// The drawing hook stores a copy of each quad here, so the tests do not depend on the pointer once
// the call has returned.
std::vector<effect_quad> ring_quads;

TEST_F(MeshEffects, ARingIsOneQuadPerSegmentFadingAsItWidensAndOnlyWhereSeen)
{
    // A ring sequence of one frame in the test collection.
    built_collection c;
    for (int i = 0; i < 256; ++i)
        c.colors.push_back(rgb_color{uint16(i * 257), uint16(i * 257), uint16(i * 257), 0});
    // The pattern runs from 1 to 15, so no pixel of the ring has the value 0.
    c.bitmaps.push_back(pattern_bitmap("ring", 8, 8, [](int x, int y) { return uint8(1 + x + y); }));
    built_frame frame;
    frame.bitmap_index = 0;
    c.frames.push_back(frame);
    built_sequence s;
    s.name = "ring";
    s.frames = {0};
    c.sequences.push_back(s);
    collection_reference r{};
    r.collection_tag = get_tag_subgroup(add_tag(collection_group_tag, "ring", collection_tag_bytes(c), 4));
    r.permutation_count = 1;
    mesh_effect_definition d = default_mesh_effect_definition;
    d.flags = _mesh_effect_draws_ring;
    d.collection_reference_tag =
        get_tag_subgroup(add_tag(collection_reference_group_tag, "ring", collection_reference_tag_bytes(r)));
    d.ring_sequence = 0;
    d.ring_segments = 8;
    // This local variable hides the fixture's helper of the same name, and the tag is built here
    // because the helper sets none of the ring fields.
    const int16 definition = get_definition(get_mesh_effect_definitions(),
                                            get_tag_subgroup(add_tag(mesh_effect_group_tag, "ring", mesh_effect_tag_bytes(d))));
    ASSERT_NE(definition, NONE);
    ring_quads.clear();
    get_world_hooks().draw_effect_quad = [](void *, void *, const effect_quad *q) { ring_quads.push_back(*q); };
    effect_view view{};
    view.camera = {20 * 512, 0, 2000};
    const int16 m[9] = {16384, 0, 0, 0, 0, -16384, 0, 16384, 0};
    std::copy(std::begin(m), std::end(m), view.matrix);
    view.end_row = 64;
    // The spans take in all 64 columns and the view ends at row 64, so the whole grid counts as
    // seen.
    for (auto &span : view.spans)
        span = {0, 64};
    ASSERT_NE(new_mesh_effect(definition, 20 * 512, 20 * 512), NONE);
    draw_mesh_effects(&view);
    ASSERT_EQ(ring_quads.size(), 8u);
    // At the start: radius 0 inside, the ring width outside, half transparent.
    const effect_quad &q = ring_quads[0];
    EXPECT_EQ(q.transparency, 32768);
    EXPECT_EQ(q.corners[0].x, 20 * 512);
    EXPECT_EQ(q.corners[1].x, 20 * 512 + d.ring_width);
    EXPECT_EQ(q.corners[0].z, d.ring_height);
    EXPECT_EQ(ring_quads[7].corners[2].x, q.corners[1].x) << "the last corner repeats the first";
    for (int t = 0; t < 10; ++t)
        update_mesh_effects();
    ring_quads.clear();
    draw_mesh_effects(&view);
    ASSERT_EQ(ring_quads.size(), 8u);
    // Ten updates give a radius of 1020. 1020 * 256 / 2048 is 127 after truncation, and 127 * 128
    // + 32768 = 49024, so the ring has faded further from its starting 32768.
    EXPECT_EQ(ring_quads[0].transparency, uint16(((10 * 102 * 256) / 2048) * 128 + 32768));
    EXPECT_EQ(ring_quads[0].corners[0].x, 20 * 512 + 10 * 102);
    // A centre outside the visible cells draws nothing.
    ring_quads.clear();
    // The centre lies in row 20, and the visible rows now stop before row 10.
    view.end_row = 10;
    draw_mesh_effects(&view);
    EXPECT_TRUE(ring_quads.empty());
}

} // namespace
} // namespace world_test
