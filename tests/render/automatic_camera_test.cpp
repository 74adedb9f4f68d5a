// The automatic camera over moving objects in a 16 x 16 world: the offer table, slot
// upkeep and timeouts, the choice, the glide between targets, pause and the first
// frame of a map.
#include "render/automatic_camera.h"

#include "cseries/errors.h"
#include "render/observer.h"
#include "render/render.h"
#include "render/render_world.h"
#include "shell/world_clock.h"
#include "simulation/objects.h"
#include "simulation/simulation_hooks.h"
#include "tag_files/definitions.h"

#include <gtest/gtest.h>

#include <vector>

namespace vask {
namespace {

// Runs the automatic camera against a flat 16 x 16 map with real objects, and checks its globals
// and the observer camera after each step. A test makes an object with mover, offers it, and calls
// tick so the choice can pick a target; moving the camera is a separate call, which tests make
// only when they want the glide, orbit or position to advance. The slot table, the game data and
// the observer camera are shared state outside the fixture, so SetUp puts them in a known
// condition and TearDown detaches the map and hooks.
struct automatic_camera : ::testing::Test {
    std::vector<render_map_cell> cells = std::vector<render_map_cell>(256);
    render_test_map map = {};
    int16 definition = NONE;

    void SetUp() override
    {
        // The fixture is built anew for each test, so the static flag keeps error handling to one
        // initialisation per process.
        static bool started = false;
        if (!started) {
            initialize_error_handling("automatic camera test");
            started = true;
        }
        if (!sine_table)
            initialize_world_math();
        if (!get_game_data())
            allocate_game_data();
        get_game_data()->game_time = 1000;
        get_game_data()->flags = 0;
        get_game_data()->options = 0;
        map.width = map.height = 16;
        map.cells = cells.data();
        set_render_test_map(&map);
        simulation_world_hooks &w = get_simulation_world_hooks();
        w.map_width = [] { return int16(16); };
        w.map_height = [] { return int16(16); };
        initialize_objects_for_new_map();
        object_definition d = {};
        d.vitality = 10;
        d.scale = 256;
        definition = add_definition(get_object_definitions(), four_cc("camo"), &d);
        initialize_observer();
        observer_camera *camera = get_observer_camera();
        // The middle of the map: 16 cells of 512 units make 8192, and half of that is 4096.
        camera->x = camera->y = 4096;
        camera->z = 3000;
        camera->pitch = angle(-8192);   // 45 degrees below the horizon
        set_last_frame_for_test(nullptr, nullptr);
        // Offers are ignored while the mode is off, so it is switched on here for the tests that
        // offer straight away.
        set_camera_mode_flags(_camera_mode_automatic);
        reset_automatic_camera();
    }

    void TearDown() override
    {
        stop_camera_modes();
        // The map and its cells are members of the fixture, so the renderer must let go of the
        // pointer before they are destroyed.
        set_render_test_map(nullptr);
        dispose_objects_for_map();
        reset_simulation_hooks();
        clear_pending_error();
    }

    // A moving object (the camera follows only those) of the given priority.
    int16 mover(int32 x, int32 y, uint8 priority, uint8 kind = _object_is_scenery)
    {
        object_placement p = {};
        p.definition = definition;
        p.kind = kind;
        p.scale = 256;
        p.position = {x, y, 0};
        const int16 o = new_object(&p);
        object_data *data = get_object_data(o);
        // One positive component is enough for the object to count as moving.
        data->velocity[0] = 10;
        data->camera_priority = priority;
        data->bottom = 0;
        // The placement test depends on this height: it measures the camera's drop from 3000 to
        // the top at 100.
        data->top = 100;
        return o;
    }

    const automatic_camera_slot &slot(int i) const { return get_automatic_camera_globals()->slots[i]; }
    int16 slot_of(int16 object) const
    {
        for (int16 i = 0; i < automatic_camera_slot_count; ++i)
            if (slot(i).object_index == object)
                return i;
        return NONE;
    }
    // Chooses first and then advances the clock, so the first choice of a test sees time 1000. The
    // camera itself does not move here.
    void tick()
    {
        choose_automatic_camera_target_if_enabled();
        ++get_game_data()->game_time;
    }
};

TEST_F(automatic_camera, TheOfferTableKeepsOneSlotPerObjectAndReplacesOnlyForMore)
{
    const int16 a = mover(1000, 1000, 75);
    offer_automatic_camera_target(a, 0);
    const int32 timeout = slot(slot_of(a)).timeout;
    // The timeout of a scenery object varies within this range, so the exact value is kept for
    // comparison after the second offer.
    EXPECT_GE(timeout, 120);
    EXPECT_LE(timeout, 239);
    offer_automatic_camera_target(a, 0);
    int16 held = 0;
    for (int i = 0; i < automatic_camera_slot_count; ++i)
        held += slot(i).object_index == a;
    EXPECT_EQ(held, 1);
    EXPECT_EQ(slot(slot_of(a)).timeout, timeout) << "a second offer does not restart the timeout";

    std::vector<int16> others;
    // With the first object in slot 4, these four take slots 3 down to 0 and leave the table full,
    // so later offers must replace something.
    for (int i = 0; i < 4; ++i) {
        others.push_back(mover(1200 + 100 * i, 1000, 75));
        offer_automatic_camera_target(others.back(), 0);
    }
    // Free slots fill from the last; the first of the equal lowest is slot 0.
    EXPECT_EQ(slot(4).object_index, a);
    const int16 first = slot(0).object_index;
    // Priority 75 only ties with the lowest held, which is not enough to displace it; the 100
    // offered next is.
    const int16 equal = mover(2000, 1000, 75);
    offer_automatic_camera_target(equal, 0);
    EXPECT_EQ(slot_of(equal), NONE);
    const int16 higher = mover(2100, 1000, 100);
    offer_automatic_camera_target(higher, 0);
    EXPECT_EQ(slot_of(higher), 0);
    EXPECT_EQ(slot_of(first), NONE);
}

TEST_F(automatic_camera, OffersDoNothingWithTheModeOffOrForStillObjects)
{
    const int16 still = mover(1000, 1000, 50);
    get_object_data(still)->velocity[0] = -20;   // only positive speeds count
    offer_automatic_camera_target(still, 0);
    EXPECT_EQ(slot_of(still), NONE);
    set_camera_mode_flags(0);
    const int16 moving = mover(1000, 1000, 50);
    offer_automatic_camera_target(moving, 0);
    EXPECT_EQ(slot_of(moving), NONE);
    const int16 projectile = mover(1000, 1000, 50, _object_is_projectile);
    // The mode comes back on only after the moving scenery object was offered, so that refusal is
    // due to the mode and not to its speed.
    set_camera_mode_flags(_camera_mode_automatic);
    offer_automatic_camera_target(projectile, 0);
    ASSERT_NE(slot_of(projectile), NONE);
    EXPECT_EQ(slot(slot_of(projectile)).kind, 1);
    // A projectile gets a fixed short timeout instead of the 120 to 239 given to scenery.
    EXPECT_EQ(slot(slot_of(projectile)).timeout, 30);
}

TEST_F(automatic_camera, ALoneTargetsTimeoutRestartsAndOfTwoTheWatchedOneIsDropped)
{
    const int16 a = mover(1000, 1000, 60);
    offer_automatic_camera_target(a, 0);
    tick();
    ASSERT_EQ(get_automatic_camera_globals()->target_object_index, a);
    // 400 ticks outlast the longest timeout of 239, so the slot survives only if its timeout was
    // restarted.
    for (int i = 0; i < 400; ++i)
        tick();
    EXPECT_NE(slot_of(a), NONE) << "a lone candidate is watched on";
    EXPECT_GT(slot(slot_of(a)).timeout, 0);

    // The newcomer has the lower priority, 40 against 60, so the switch to it must come from the
    // watched target running out.
    const int16 b = mover(1500, 1000, 40);
    offer_automatic_camera_target(b, 0);
    // The limit is just above the longest timeout, and the loop stops at the first change of
    // target.
    for (int i = 0; i < 240 && get_automatic_camera_globals()->target_object_index == a; ++i)
        tick();
    EXPECT_EQ(get_automatic_camera_globals()->target_object_index, b);
    EXPECT_EQ(slot_of(a), NONE);
}

TEST_F(automatic_camera, ANearTargetIsApproachedOverThirtyOneFramesAFarOneJumpedTo)
{
    const int16 a = mover(1000, 4000, 50);
    offer_automatic_camera_target(a, 0);
    tick();
    const automatic_camera_globals *g = get_automatic_camera_globals();
    EXPECT_EQ(g->has_target, 1u);
    EXPECT_EQ(g->interpolation_step, NONE) << "the first target is jumped to";

    struct glide_case {
        int32 x;   // 5119 from the previous target, then 5120
        bool glides;
    };
    // Each distance is measured from the target before it, so the order matters: 6119 - 1000 =
    // 5119 glides, then 6119 - 999 = 5120 jumps. All share y = 4000, leaving x as the whole
    // distance.
    const glide_case cases[] = {{6119, true}, {999, false}};
    // Rising priorities, 60 and then 61, make each new object win over the one being watched.
    uint8 priority = 60;
    for (const glide_case &c : cases) {
        SCOPED_TRACE(c.x);
        const int16 next = mover(c.x, 4000, priority++);
        offer_automatic_camera_target(next, 0);
        tick();
        ASSERT_EQ(g->target_object_index, next);
        if (!c.glides) {
            EXPECT_EQ(g->interpolation_step, NONE);
            continue;
        }
        EXPECT_EQ(g->interpolation_step, 0);
        int frames = 0;
        // Only camera moves are made here, without ticks, so the count is of frames. The limit of
        // 100 ends the loop if the glide never finishes.
        while (g->interpolation_step != NONE && frames < 100) {
            move_automatic_camera_if_enabled();
            ++frames;
        }
        EXPECT_EQ(frames, 31);
    }
}

TEST_F(automatic_camera, TheCameraIsPlacedAlongTheViewAngleAtTheDistanceThePitchGives)
{
    const int16 a = mover(4096, 4096, 50);
    offer_automatic_camera_target(a, 0);
    tick();
    move_automatic_camera_if_enabled();
    const observer_camera *camera = get_observer_camera();
    const automatic_camera_globals *g = get_automatic_camera_globals();
    // At 45 degrees the camera stands as far from the target as it is above it.
    const int32 d = 3000 - 100;
    EXPECT_NEAR(camera->x, 4096 + (d * angle_cosine(g->view_angle)) / 16384, 40);
    EXPECT_NEAR(camera->y, 4096 + (d * angle_sine(g->view_angle)) / 16384, 40);
    // 32768 is half a turn, so the camera looks back at the target from where it stands.
    EXPECT_EQ(camera->facing, angle(g->view_angle + 32768));
}

TEST_F(automatic_camera, PausedTheCameraStaysButTheOrbitSpeedChanges)
{
    const int16 a = mover(4096, 4096, 50);
    offer_automatic_camera_target(a, 0);
    tick();
    for (int i = 0; i < 700 && get_automatic_camera_globals()->orbit_state == 0; ++i)
        tick();
    ASSERT_NE(get_automatic_camera_globals()->orbit_state, 0) << "an orbit starts within 600 ticks";
    get_game_data()->flags = _game_paused;
    // Copied by value, because the pointer leads to the live camera that the next calls could
    // change.
    const observer_camera before = *get_observer_camera();
    move_automatic_camera_if_enabled();
    move_automatic_camera_if_enabled();
    EXPECT_EQ(get_automatic_camera_globals()->orbit_speed, 32);
    EXPECT_EQ(get_observer_camera()->x, before.x);
    EXPECT_EQ(get_observer_camera()->y, before.y);
    EXPECT_EQ(get_observer_camera()->facing, before.facing);
}

TEST_F(automatic_camera, BeforeTheFirstViewALevelCameraIsNotMoved)
{
    // A level line of sight never comes down to the target's height, so the pitch yields no
    // distance to stand at.
    get_observer_camera()->pitch = 0;
    const int16 a = mover(4096, 4096, 50);
    offer_automatic_camera_target(a, 0);
    tick();
    const observer_camera before = *get_observer_camera();
    move_automatic_camera_if_enabled();
    EXPECT_EQ(get_observer_camera()->x, before.x);
    EXPECT_EQ(get_observer_camera()->y, before.y);
}

TEST_F(automatic_camera, StartingTakesTheModeFromTheGameOption)
{
    get_game_data()->options = _game_option_film_keeps_player_view;
    start_camera_modes();
    EXPECT_EQ(get_camera_mode_flags(), _camera_mode_automatic);
    // SetUp left the automatic mode on, so reading 0 after this shows that starting replaces the
    // flags instead of adding to them.
    get_game_data()->options = 0;
    start_camera_modes();
    EXPECT_EQ(get_camera_mode_flags(), 0);
    EXPECT_EQ(get_automatic_camera_globals()->chosen_slot, NONE);
}

TEST_F(automatic_camera, PointTowardCameraAtDistance)
{
    // The camera is 5000 away (a 3-4-5 triangle), so 500 units is a tenth of the way: 300 and 400.
    // The height is taken from the camera unchanged.
    observer_camera camera = {};
    camera.x = 3000;
    camera.y = 4000;
    camera.z = 77;
    const world_point2d origin = {0, 0};
    world_point3d out;
    point_toward_camera_at_distance(&origin, 500, &camera, &out);
    EXPECT_EQ(out.x, 300);
    EXPECT_EQ(out.y, 400);
    EXPECT_EQ(out.z, 77);
    // Directly under the camera the horizontal distance is zero and there is no direction to move
    // in, so the point stays where it is.
    const world_point2d under = {3000, 4000};
    point_toward_camera_at_distance(&under, 500, &camera, &out);
    EXPECT_EQ(out.x, 3000);
    EXPECT_EQ(out.y, 4000);
}

} // namespace
} // namespace vask
