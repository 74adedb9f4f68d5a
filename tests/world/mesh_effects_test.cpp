// Shock waves on a flat grid: the bump a ring leaves after some ticks, the dip of
// flag 1, cells beside a model, a radius below 1, a ring that starts past its end.
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world_fixture.h"

namespace world_test {
namespace {

int shakes = 0;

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
        dispose_mesh_effects();
        release_mesh_grid();
        WorldTest::TearDown();
    }

    mesh_cell &cell(int32 x, int32 y) { return cells[size_t(y) * 64 + size_t(x)]; }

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
            const int32 expected = mesh_effect_profile(def, 4 * 102, dx * 512);
            EXPECT_EQ(cell(20 + dx, 20).height, c.sign * expected) << c.name << " at " << dx;
        }
        EXPECT_GT(cell(21, 20).height * c.sign, 0) << c.name;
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
    EXPECT_NE(cell(21, 20).height, 0);
}

TEST_F(MeshEffects, ARadiusBelowOneOnlyShakesAndARingPastItsEndStopsAtOnce)
{
    const int16 shake_only = definition("shake", 0, 0, 102, 0, 1);
    const int16 e = new_mesh_effect(shake_only, 10 * 512, 10 * 512);
    ASSERT_NE(e, NONE);
    EXPECT_EQ(shakes, 1);
    update_mesh_effects();
    EXPECT_EQ(get_mesh_effect(e), nullptr);
    const int16 past = definition("past", 0, 1024, 0, 2000);
    const int16 f = new_mesh_effect(past, 10 * 512, 10 * 512);
    update_mesh_effects();
    EXPECT_EQ(get_mesh_effect(f), nullptr);
    for (const mesh_cell &m : cells)
        ASSERT_EQ(m.height, 0);
    EXPECT_EQ(new_mesh_effect(NONE, 0, 0), NONE);
}

} // namespace
} // namespace world_test
