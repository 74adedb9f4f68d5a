// Collision queries on placed models: a moving point against a box model (hit
// point and normal, the bounce off steep faces, faces that take no part, segments
// in a face's plane), the slab tests, the 2-D entry test and the normal table.
#include "world_fixture.h"

namespace world_test {
namespace {

class ModelCollision : public WorldTest {
protected:
    int16 model = NONE;

    // A 1024-unit cube standing with its lower corner at (1000, 1000, 0).
    void SetUp() override
    {
        WorldTest::SetUp();
        place(box_geometry(1024, 1024, 1024, stone));
    }

    // Facing a quarter turn and elevation three quarters stand a model upright with
    // its local axes along the world's.
    void place(const built_geometry &g, uint16 facing = 16384)
    {
        static int serial = 0;
        const std::string name = "cube" + std::to_string(serial++);
        const tag geometry = add_geometry(name.c_str(), g);
        const int16 definition = get_model_definition(add_model(name.c_str(), plain_model(geometry, g.vertices.size())));
        ASSERT_NE(definition, NONE);
        model = new_datum(get_model_array());
        ASSERT_NE(model, NONE);
        model_request request{uint16(definition), 0, {1000, 1000, 0}, facing, 49152, 0xFFFF};
        set_up_model_record(get_model_data(model), &request);
    }
};

TEST_F(ModelCollision, FallingPointHitsTheTop)
{
    const world_point3d start{1500, 1500, 2000};
    world_point3d end{1500, 1500, 500};
    world_vector3d normal{};
    ASSERT_TRUE(model_collision(model, &start, &end, &normal, 0));
    EXPECT_EQ(end.x, 1500);
    EXPECT_EQ(end.y, 1500);
    EXPECT_EQ(end.z, 1024);
    EXPECT_EQ(normal.k, 16384);
    // A flat face (normal z of 16184 or more) is not pushed out of, even with a bounce.
    end = {1500, 1500, 500};
    ASSERT_TRUE(model_collision(model, &start, &end, &normal, 300));
    EXPECT_EQ(end.z, 1024);
}

TEST_F(ModelCollision, BounceMovesOutOfSteepFaces)
{
    const world_point3d start{500, 1500, 500};
    world_point3d end{1500, 1500, 500};
    world_vector3d normal{};
    ASSERT_TRUE(model_collision(model, &start, &end, &normal, 0));
    EXPECT_EQ(end.x, 1000);
    EXPECT_EQ(normal.i, -16384);
    EXPECT_EQ(normal.k, 0);
    end = {1500, 1500, 500};
    ASSERT_TRUE(model_collision(model, &start, &end, &normal, 512));
    EXPECT_EQ(end.x, 1000 - 512);
    EXPECT_EQ(end.y, 1500);
}

TEST_F(ModelCollision, MissesAndSkippedFaces)
{
    world_vector3d normal;
    // Beside the box: the slab test refuses it.
    world_point3d end{3000, 500, 500};
    const world_point3d start{500, 500, 500};
    EXPECT_FALSE(model_collision(model, &start, &end, &normal, 0));
    // Within the top face's plane: that face is not crossed, and no other is.
    const world_point3d on_top{1200, 1200, 1024};
    end = {1800, 1800, 1024};
    EXPECT_FALSE(model_collision(model, &on_top, &end, &normal, 0));
    // A box whose faces take no part in collisions is never hit.
    built_geometry ghost = box_geometry(1024, 1024, 1024, stone);
    for (built_face &f : ghost.faces)
        f.flags = _face_no_collision;
    place(ghost);
    const world_point3d above{1500, 1500, 2000};
    end = {1500, 1500, 500};
    EXPECT_FALSE(model_collision(model, &above, &end, &normal, 0));
}

TEST_F(ModelCollision, TurnedModelGivesTheTurnedNormal)
{
    place(box_geometry(1024, 1024, 1024, stone), 32768);   // turned a quarter more
    const model_data *m = get_model_data(model);
    const int32 cx = (m->bounds[0].x + m->bounds[1].x) / 2, cy = (m->bounds[0].y + m->bounds[1].y) / 2;
    const world_point3d start{cx - 2000, cy, 300};
    world_point3d end{cx, cy, 300};
    world_vector3d normal{};
    ASSERT_TRUE(model_collision(model, &start, &end, &normal, 0));
    EXPECT_EQ(normal.i, -16384);
    EXPECT_NEAR(end.x, min_of(m->bounds[0].x, m->bounds[1].x), 8);   // the turned matrix rounds
}

TEST(ModelSlabs, AxisClipAndBounds)
{
    int32 t0 = 0, t1 = 65536;
    EXPECT_TRUE(model_axis_clip(0, 0, &t0, &t1));
    EXPECT_FALSE(model_axis_clip(0, 1, &t0, &t1));
    // Entering at a quarter of the way.
    EXPECT_TRUE(model_axis_clip(400, 100, &t0, &t1));
    EXPECT_EQ(t0, 16384);
    EXPECT_TRUE(model_axis_clip(-400, -500, &t0, &t1));
    EXPECT_EQ(t1, 65536);
    EXPECT_FALSE(model_axis_clip(-400, 50, &t0, &t1));
    // Far distances are divided first and do not overflow.
    t0 = 0;
    t1 = 65536;
    EXPECT_FALSE(model_axis_clip(20000, 5000000, &t0, &t1));
    EXPECT_TRUE(model_axis_clip(-20000, -5000000, &t0, &t1));
    EXPECT_EQ(t1, 65536);
}

TEST(ModelSlabs, SegmentEntersRectangle)
{
    world_point2d entry;
    const world_point2d same{100, 100};
    EXPECT_EQ(segment_enters_rectangle2d(0, 1000, 0, 1000, &same, &same, &entry), NONE);
    const world_point2d inside{500, 500}, further{600, 700};
    EXPECT_EQ(segment_enters_rectangle2d(0, 1000, 0, 1000, &inside, &further, &entry), NONE);
    const world_point2d below{500, -500}, up{500, 500};
    EXPECT_EQ(segment_enters_rectangle2d(0, 1000, 0, 1000, &below, &up, &entry), 1);
    EXPECT_EQ(entry.y, 0);
    const world_point2d left{-500, 500}, right{500, 500};
    EXPECT_EQ(segment_enters_rectangle2d(0, 1000, 0, 1000, &left, &right, &entry), 0);
    EXPECT_EQ(entry.x, 0);
    const world_point2d away{-500, -500}, further_away{-100, -900};
    EXPECT_EQ(segment_enters_rectangle2d(0, 1000, 0, 1000, &away, &further_away, &entry), NONE);
}

TEST_F(ModelCollision, NormalTableHasItsRings)
{
    const world_vector3d *table = get_model_normal_table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0].k, 16384);
    EXPECT_EQ(table[model_normal_count - 1].k, angle_sine(16384 - 45 * 728));
    const world_vector3d up{0, 0, 16384}, east{16384, 0, 0};
    EXPECT_EQ(find_nearest_model_normal(&up), 0);
    const int16 e = find_nearest_model_normal(&east);
    EXPECT_GT(table[e].i, 16300);
    EXPECT_LT(std::abs(table[e].k), 700);   // the rings nearest the horizon
}

TEST_F(ModelCollision, FindModelsSkipsUnknownIdentifiers)
{
    const int16 salt = int16(get_model_data(model)->salt);
    const int16 identifiers[3] = {12, salt, 13};
    int16 indices[3] = {NONE, NONE, NONE};
    EXPECT_EQ(find_models(identifiers, indices, 3), 1);
    EXPECT_EQ(indices[0], model);
    EXPECT_EQ(find_model(12), NONE);
    world_point2d p;
    get_model_position(model, &p);
    EXPECT_EQ(p.x, 1000);
}

} // namespace
} // namespace world_test
