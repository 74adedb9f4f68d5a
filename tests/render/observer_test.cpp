// The camera: axis acceleration, edge margins and easing, the at-rest flag, zoom and
// pitch limits, the start marker, placement on points, shake and the trapezoid.
#include "render/observer.h"
#include "render/overhead_map.h"
#include "render/render_world.h"
#include "shell/world_clock.h"

#include "cseries/errors.h"

#include <gtest/gtest.h>

#include <vector>

namespace vask {
namespace {

// Runs the camera on a flat 64 x 64-cell map held in memory. SetUp registers the map, starts the
// observer and puts the camera in the middle. The tests then write camera fields or build key
// actions, call update_observer once per step and read the result back through the live camera
// pointer. The map is registered by address, so a test can change its flags or markers between
// calls without registering it again.
struct observer_fixture : ::testing::Test {
    std::vector<render_map_cell> cells;
    render_test_map map = {};
    std::vector<render_observer_marker> markers;
    void SetUp() override
    {
        if (!sine_table)
            initialize_world_math();
        cells.assign(64 * 64, render_map_cell{100, 0, 0, -1});
        map.width = map.height = 64;
        // With 512 units to a cell, a margin of 4 puts the maximum-x limit at (63 - 4) x 512 =
        // 30208, which the easing test relies on.
        map.margins[0] = map.margins[1] = map.margins[2] = map.margins[3] = 4;
        map.cells = cells.data();
        map.local_team = NONE;
        set_render_test_map(&map);
        initialize_observer();
        // The map's constants: the group's default record, placed as if loaded.
        std::memset(const_cast<observer_data *>(get_observer_data()), 0, sizeof(observer_data));
        observer_location start = {32 * 512, 32 * 512, 0};
        set_observer_camera(&start, get_observer_camera());
        set_observer_keeps_inside_map(true);
        set_observer_shake_parameters(1, 1, 1, 1, 1);
    }
    void TearDown() override
    {
        dispose_observer();
        // The registered map is a member of this fixture, so its pointer has to be dropped before
        // the fixture is destroyed.
        set_render_test_map(nullptr);
    }
    // Sets bits in the first word only, so bit numbers must lie in 0..31. Here bit 2 is the
    // forward key and bit 1 orbits.
    static input_action keys(std::initializer_list<int> bits)
    {
        input_action a = {};
        for (int b : bits)
            a.bits[0] |= 1u << b;
        return a;
    }
};

TEST_F(observer_fixture, AxisAccelerationAndDeceleration)
{
    // The expected values follow from a step of 4 and a top speed of 42. Without a key, or with
    // both, the speed falls toward 0 and stops there, so 2 gives 0 and not -2. The scale lowers
    // the top speed: 20 at scale 0.5 ends at 21, half of 42.
    const camera_axis &axis = default_observer_physics_constants.axes[0];
    struct {
        int32 start;
        bool positive, negative;
        float scale;
        int32 expect;
    } cases[] = {
        {0, true, false, 1.0f, 4},     {40, true, false, 1.0f, 42},  {50, true, false, 1.0f, 42},
        {-42, true, false, 1.0f, -38}, {4, false, false, 1.0f, 0},   {2, false, false, 1.0f, 0},
        {-3, false, false, 1.0f, 0},   {10, true, true, 1.0f, 6},    {0, false, true, 1.0f, -4},
        {-41, false, true, 1.0f, -42}, {20, true, false, 0.5f, 21},  {0, true, false, 0.0f, 0},
    };
    for (const auto &c : cases) {
        int32 v = c.start;
        accelerate_camera_axis(&v, &axis, c.positive, c.negative, c.scale);
        EXPECT_EQ(v, c.expect) << c.start << " " << c.positive << c.negative;
    }
}

TEST_F(observer_fixture, EdgeMarginsByFacing)
{
    EXPECT_EQ(edge_margin_for_facing(0, 2048), 2048);
    // The 2048 floor does not raise a margin that was already smaller, so 1000 stays 1000.
    EXPECT_EQ(edge_margin_for_facing(0, 1000), 1000);
    EXPECT_EQ(edge_margin_for_facing(0, 8192), 8192) << "looking at the edge keeps the whole margin";
    // Facing away from the edge takes 12544 off the margin, leaving 3840 here. From 8192 the
    // result would be negative, so the floor of 2048 applies.
    EXPECT_EQ(edge_margin_for_facing(32768, 16384), 16384 - 12544);
    EXPECT_EQ(edge_margin_for_facing(32768, 8192), 2048) << "never closer than 2048";
}

TEST_F(observer_fixture, ForwardKeyRampsAndRestFlag)
{
    input_action forward = keys({2}), none = keys({});
    // The speed grows by 4 per update: 40 at the tenth, then 42 instead of 44 at the eleventh.
    for (int i = 1; i <= 12; ++i) {
        update_observer(&forward);
        EXPECT_EQ(get_observer_camera()->forward_velocity, i * 4 < 42 ? i * 4 : 42);
    }
    EXPECT_TRUE(get_observer_data()->flags & _observer_at_rest) << "a step of 42 units is under 69: at rest";
    // Falling from 42 by 4 per update takes 11 updates to reach 0, so 12 leave one to spare.
    for (int i = 0; i < 12; ++i)
        update_observer(&none);
    EXPECT_EQ(get_observer_camera()->forward_velocity, 0);
    EXPECT_TRUE(get_observer_data()->flags & _observer_at_rest);
    // Orbiting alone clears the rest flag.
    input_action orbit = keys({1});
    // The flag was set just before this loop, so finding it clear afterwards shows that the orbit
    // updates cleared it.
    for (int i = 0; i < 8; ++i)
        update_observer(&orbit);
    EXPECT_FALSE(get_observer_data()->flags & _observer_at_rest);
}

TEST_F(observer_fixture, EdgeEasingNeverPassesTheLimit)
{
    // Facing +x toward the maximum-x edge: the limit is (64 - 1) x 512 - 4 x 512.
    observer_location near_edge = {(63 - 4) * 512 - 2000, 32 * 512, 0};
    set_observer_camera(&near_edge, get_observer_camera());
    set_observer_shake_parameters(1, 4, 1, 1, 1);   // a fast camera
    input_action forward = keys({2});
    const int32 limit = (63 - 4) * 512;
    int32 previous = get_observer_camera()->x;
    // Checking every step, not just the last, catches a single overshoot or a step backward during
    // the easing.
    for (int i = 0; i < 200; ++i) {
        update_observer(&forward);
        const int32 x = get_observer_camera()->x;
        ASSERT_LE(x, limit);
        ASSERT_GE(x, previous);
        previous = x;
    }
    // The camera starts 2000 units short of the limit; ending within one cell of it shows that
    // easing does not stall far from the edge.
    EXPECT_GT(previous, limit - 512);
    // A camera beyond the limit is put back on it.
    observer_location beyond = {limit + 3000, 32 * 512, 0};
    set_observer_camera(&beyond, get_observer_camera());
    update_observer(&forward);
    EXPECT_EQ(get_observer_camera()->x, limit);
}

TEST_F(observer_fixture, ZoomAndPitchLimits)
{
    observer_camera *c = get_observer_camera();
    // 65000 + 3440 = 68440 passes the maximum of 65535, so the zoom is held there and its velocity
    // is cleared.
    c->zoom = 65000;
    c->zoom_velocity = 5000;   // 3440 after this update's deceleration
    input_action none = keys({});
    update_observer(&none);
    EXPECT_EQ(c->zoom, 65535);
    EXPECT_EQ(c->zoom_velocity, 0);
    // 50000 lies below the allowed pitch range and 65000 above it, so one update brings each to
    // the nearer end, 60108 or 60876.
    c->pitch = 50000;
    update_observer(&none);
    EXPECT_EQ(c->pitch, 60108);
    c->pitch = 65000;
    update_observer(&none);
    EXPECT_EQ(c->pitch, 60876);
}

TEST_F(observer_fixture, SeenGroundRestrictionStopsTheMoveButNotTheClimb)
{
    map.flags = 0x80000;
    map.cell_seen = [](int32, int32) { return false; };
    observer_camera *c = get_observer_camera();
    // Starting with speed already on both axes lets a single update show the refused forward step
    // and the climb of 7 + 7 = 14.
    c->forward_velocity = 40;
    c->vertical_velocity = 7;
    const int32 x = c->x, z = c->z;
    input_action forward = keys({2});
    update_observer(&forward);
    EXPECT_EQ(c->x, x);
    EXPECT_EQ(c->z, z + 14) << "the vertical step happens in both passes";
    map.flags = 0;
    map.cell_seen = nullptr;
}

TEST_F(observer_fixture, StartMarkerChoice)
{
    // Without a local team the last team 0 marker is used; with one, its first marker is, so 5000
    // beats 6000. When nothing matches, the start is the map's middle, 64 x 256 = 16384.
    struct {
        int16 local_team;
        std::vector<render_observer_marker> markers;
        int32 expect_x;
    } cases[] = {
        {NONE, {}, 64 * 256},
        {NONE, {{0, 1000, 0, 0}, {0, 2000, 0, 0}}, 2000},     // the last of team 0
        {NONE, {{-1, 3000, 0, 0}, {0, 2000, 0, 0}}, 3000},    // team -1 ends the walk
        {2, {{0, 1000, 0, 0}, {2, 5000, 0, 0}, {2, 6000, 0, 0}}, 5000},
        {2, {{0, 1000, 0, 0}, {1, 2000, 0, 0}}, 64 * 256},   // no marker of the local team
    };
    for (const auto &c : cases) {
        map.local_team = c.local_team;
        map.observer_markers = c.markers.data();
        map.observer_marker_count = int16(c.markers.size());
        observer_location start;
        choose_observer_start_location(&start);
        EXPECT_EQ(start.x, c.expect_x);
    }
    // The markers belong to the local case table, so the map must let go of them before the table
    // is destroyed; TearDown still runs with this map registered.
    map.observer_markers = nullptr;
    map.observer_marker_count = 0;
}

TEST_F(observer_fixture, MissingConstantsFailTheNewMap)
{
    EXPECT_FALSE(initialize_observer_for_new_map(four_cc("none")));
    // Clears the error left by the failed load so that it does not carry over into later tests.
    clear_pending_error();
}

TEST_F(observer_fixture, MovingToPointsAndCorners)
{
    observer_location centre = {32 * 512, 32 * 512, 0};
    // At facing 0 the camera looks along +x, so it stands 6272 units behind the point: 16384 -
    // 6272 = 10112.
    move_observer_to_point(&centre);
    EXPECT_EQ(get_observer_camera()->x, 32 * 512 - 6272);
    EXPECT_EQ(get_observer_camera()->facing, 0);
    // A corner point: the camera turns until the place behind the point is inside.
    observer_location corner = {5 * 512, 5 * 512, 0};
    // Keeping facing 0 would put the camera at 2560 - 6272 = -3712, off the map, so it has to
    // turn. The shifts by 9 below turn units into cells for comparison with the margin of 4.
    move_observer_to_point(&corner);
    const observer_camera *c = get_observer_camera();
    EXPECT_GE(c->x >> 9, 4);
    EXPECT_GE(c->y >> 9, 4);
    EXPECT_NE(c->facing, 0);
}

TEST_F(observer_fixture, ShakeDefaultsAndTrapezoid)
{
    // With NONE for the other two arguments, the defaults depend on the first: 1 gives 128 and
    // 120, NONE gives twice as much.
    start_camera_shake(1, NONE, NONE);
    EXPECT_EQ(get_observer_data()->shake_amplitude, 128);
    EXPECT_EQ(get_observer_data()->shake_duration, 120u);
    start_camera_shake(NONE, NONE, NONE);
    EXPECT_EQ(get_observer_data()->shake_amplitude, 256);
    EXPECT_EQ(get_observer_data()->shake_duration, 240u);

    world_point2d p = {10000, 10000}, corners[4];
    // The corners run round the outline: the far edge 15360 ahead from -y to +y, then the near
    // edge 3072 ahead from +y back to -y.
    calculate_view_trapezoid(&p, 0, corners);
    EXPECT_EQ(corners[0].x, 10000 + 15360);
    EXPECT_EQ(corners[0].y, 10000 - 7680);
    EXPECT_EQ(corners[1].y, 10000 + 7680);
    EXPECT_EQ(corners[2].x, 10000 + 3072);
    EXPECT_EQ(corners[2].y, 10000 + 3584);
    EXPECT_EQ(corners[3].y, 10000 - 3584);
}

TEST_F(observer_fixture, ViewStaysOnTheMapAboveTheGround)
{
    observer_location edge = {100, 100, 32768};
    set_observer_camera(&edge, get_observer_camera());
    get_observer_camera()->zoom = -65535;   // backward and up, off the map's corner
    view_data v = {};
    build_view_from_observer(&v, 1);
    EXPECT_GE(v.camera.x, 0);
    EXPECT_GE(v.camera.y, 0);
    // 100 is the height SetUp gives each cell, and the view must stay at least 1024 above it.
    EXPECT_GE(v.camera.z, 100 + 1024);
    EXPECT_EQ(v.flags & _view_dithered_landscape, 0u) << "the placed camera has not been updated to rest";
    EXPECT_NE(v.pitch, get_observer_camera()->pitch) << "a negative zoom tilts the view";
    EXPECT_FLOAT_EQ(v.field_of_view, 50.0f);
    input_action none = {};
    // The at-rest flag is worked out in update_observer, so the view must be built again after
    // this call to pick up the dithering flag.
    update_observer(&none);
    build_view_from_observer(&v, 1);
    EXPECT_TRUE(v.flags & _view_dithered_landscape) << "a camera at rest dithers the ground";
}

} // namespace
} // namespace vask
