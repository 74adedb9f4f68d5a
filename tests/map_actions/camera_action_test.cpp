// The scripted camera: step counts of short, long and turning glides, a time limit
// that makes the glide a jump, a step of 0, the tick-by-tick glide to the destination
// and the hand-back, a unit looked at, bad subjects, playback (same results, camera
// mode left alone) and the shake.
#include "map_action_fixture.h"

#include "map_actions/camera_action_proc.h"
#include "map_actions/map_action_hooks.h"
#include "program/map_action_hooks.h"
#include "render/automatic_camera.h"
#include "render/observer.h"

using namespace map_action_test;

namespace {

// Each test gives one action its parameters and executes it, which plans the glide and takes over
// the camera mode. The camera is then moved by tick() or update_map_action_camera(), so the
// planned steps and destination can be read straight after the execution.
struct scripted_camera : map_actions_fixture {
    int16 action = NONE;
    map_action_hook_procedures saved;
    camera_mode_hooks saved_modes;

    void SetUp() override
    {
        // Set before the fixture's own SetUp runs. At 512 units to a cell, 64 cells span 32768
        // units, enough for the units placed at x 30000 and 31000.
        the_world.width = the_world.height = 64;
        map_actions_fixture::SetUp();
        // The script moves the game's camera, as the program registers it.
        saved = get_map_action_hooks();
        // Both hook tables are copied before the camera hooks are registered. Copied afterwards,
        // they would make TearDown put this test's registration back instead of undoing it.
        saved_modes = get_camera_mode_hooks();
        register_map_action_camera_hooks();
        initialize_observer();
        *get_observer_camera() = {};
        // The camera has just been zeroed, so a test starts at (10000, 10000) with facing 0 and
        // zoom 0, and the expected counts and midpoints are measured from there.
        get_observer_camera()->x = 10000;
        get_observer_camera()->y = 10000;
        set_camera_mode_flags(0);
        get_game_data()->game_type = _game_type_single_player;
        action = map_actions_fixture::action("obmo");
    }
    void TearDown() override
    {
        set_camera_mode_flags(0);
        get_map_action_hooks() = saved;
        get_camera_mode_hooks() = saved_modes;
        map_actions_fixture::TearDown();
    }

    // One world tick's step of the glide.
    static void tick()
    {
        // A finished glide gives up the mode, so later ticks do nothing and the loops that wait on
        // the mode can end. A held camera keeps the mode and goes on being updated.
        if (get_camera_mode_flags() & _camera_mode_map_action)
            update_map_action_camera();
    }

    void glide_to(int32 x, int32 y, int16 facing)
    {
        integer(action, "mode", {1});
        const int32 xy[2] = {x, y};
        ASSERT_TRUE(set_action_parameter(action, four_cc("dest"), _parameter_world_point2d, 1, xy));
        ASSERT_TRUE(set_action_parameter(action, four_cc("faci"), _parameter_angle, 1, &facing));
    }
};

// The optional values use NONE for absent because 0 is a case of its own: a line of 0 is stored
// and counts as 1.
struct step_case {
    const char *what;
    int32 dx;
    int16 facing;
    int32 angu;   // NONE: absent
    int32 time;   // NONE: absent
    int32 line;   // NONE: absent
    int16 steps;
};

TEST_F(scripted_camera, StepCountsFollowDistanceTurnAndTimeLimit)
{
    // A step covers 32 units by default: 3200 / 32 = 100. The long glide divides both by 8: 5000 /
    // 4 = 1250, and a line of 4 becomes 0, counted as 1, giving 5000. Turns take 512 a step, or
    // angu times 64: 16 gives 1024 and 16 steps, while 1024 gives 65536, which is 0 in 16 bits. A
    // time of 65536 is one second, 30 ticks, too short for 100 steps; four seconds, 120 ticks, are
    // enough.
    const step_case cases[] = {
        {"3200 units at the default speed", 3200, 0, NONE, NONE, NONE, 100},
        {"40000 units measured in eighths", 40000, 0, NONE, NONE, NONE, 1250},
        {"a quarter turn at the default angle", 0, 16384, NONE, NONE, NONE, 32},
        {"a quarter turn at 1024 a tick", 0, 16384, 16, NONE, NONE, 16},
        {"the larger of distance and turn", 3200, 16384, NONE, NONE, NONE, 100},
        {"a second's limit on 100 steps jumps", 3200, 0, NONE, 65536, NONE, 1},
        {"a limit longer than the glide", 3200, 0, NONE, 4 * 65536, NONE, 100},
        {"no distance and no turn is one step", 0, 0, NONE, NONE, NONE, 1},
        {"a line of 0 counts as 1", 3200, 0, NONE, NONE, 0, 3200},
        {"an angle step of 1024 units wraps to 0 and counts as 1", 0, 16384, 1024, NONE, NONE, 16384},
        {"a line below 8 on a long glide counts as 1", 40000, 0, NONE, NONE, 4, 5000},
    };
    for (const step_case &c : cases) {
        SCOPED_TRACE(c.what);
        // An empty buffer keeps one case's optional parameters out of the next. The camera is not
        // ticked here, so each case still measures from 10000.
        dispose_map_actions();
        new_map_action_parameter_buffer();
        action = map_actions_fixture::action("obmo");
        glide_to(10000 + c.dx, 10000, c.facing);
        if (c.angu != NONE)
            integer(action, "angu", {c.angu});
        if (c.time != NONE)
            integer(action, "time", {c.time}, _parameter_fixed);
        if (c.line != NONE)
            integer(action, "line", {c.line}, _parameter_world_distance);
        EXPECT_EQ(execute_map_action(action), _action_success);
        EXPECT_EQ(get_map_action_camera()->steps, c.steps);
        EXPECT_EQ(get_camera_mode_flags(), _camera_mode_map_action);
    }
}

TEST_F(scripted_camera, TheGlideLastsStepsPlusOneTicksEndsOnTheDestinationAndGivesTheCameraBack)
{
    get_observer_camera()->zoom = 1000;
    glide_to(13200, 10000, 16384);
    execute_map_action(action);
    ASSERT_EQ(get_map_action_camera()->steps, 100);
    int ticks = 0;
    while (get_camera_mode_flags() & _camera_mode_map_action) {
        tick();
        ASSERT_LT(++ticks, 200);
        // After 51 ticks 50 of the 100 steps show: x is 10000 + 3200 / 2, and the facing and zoom
        // are halfway too. One tick adds no movement, hence 101 in all.
        if (ticks == 51) {
            EXPECT_EQ(get_observer_camera()->x, 11600);
            // Counter-clockwise toward a destination a quarter turn on.
            EXPECT_EQ(get_observer_camera()->facing, 8192);
            EXPECT_EQ(get_observer_camera()->zoom, 500);
        }
    }
    EXPECT_EQ(ticks, 101);
    EXPECT_EQ(get_observer_camera()->x, 13200);
    EXPECT_EQ(get_observer_camera()->y, 10000);
    EXPECT_EQ(get_observer_camera()->facing, 16384);
    EXPECT_EQ(get_observer_camera()->zoom, 0);
}

TEST_F(scripted_camera, HeldCameraStaysInTheMapActionModeAfterTheGlide)
{
    glide_to(10320, 10000, 0);
    flag(action, "drco");
    execute_map_action(action);
    // 320 units make 10 steps, over after 11 ticks; the other 19 must neither move the held camera
    // nor end the mode.
    for (int i = 0; i < 30; ++i)
        tick();
    EXPECT_EQ(get_camera_mode_flags(), _camera_mode_map_action);
    EXPECT_EQ(get_observer_camera()->x, 10320);
}

TEST_F(scripted_camera, ClockwiseAndHalfTurnFacings)
{
    // The shorter way from 0 to 49152 is 16384 downwards, 32 steps of 512. The 17 updates show 16
    // of them, half the turn, so the facing wraps to 57344.
    glide_to(10000, 10000, int16(65536 - 16384));
    execute_map_action(action);
    update_map_action_camera();
    for (int i = 0; i < 16; ++i)
        update_map_action_camera();
    EXPECT_EQ(get_observer_camera()->facing, 65536 - 8192);
    // Exactly half a turn apart: the facing is never written.
    get_observer_camera()->facing = 0;
    glide_to(10000, 10000, int16(-32768));
    // The first glide is still under way, with 17 of its 33 updates done; this execution replaces
    // it with one planned from the facing just reset to 0.
    execute_map_action(action);
    while (get_camera_mode_flags() & _camera_mode_map_action)
        tick();
    EXPECT_EQ(get_observer_camera()->facing, 0);
}

TEST_F(scripted_camera, LooksAtOneLiveUnitFromTheCameraSide)
{
    const int16 m = place_monster(0, 100, 30000, 10000);
    integer(action, "mode", {1});
    units(action, "subj", {100});
    EXPECT_EQ(execute_map_action(action), _action_success);
    const map_action_camera *g = get_map_action_camera();
    // Neither destination nor facing was given; both come from the unit. The camera at x 10000 is
    // sent to 24880, 5120 short of the unit on the near side, facing along +x.
    EXPECT_EQ(g->destination_x, 30000 - 5120);
    EXPECT_EQ(g->destination_y, 10000);
    EXPECT_EQ(g->destination_facing, 0);
    EXPECT_NE(m, NONE);
}

struct refusal_case {
    const char *what;
    bool mode, destination, facing;
    std::initializer_list<int16> subjects;
};

TEST_F(scripted_camera, MissingPartsClearTheModeAndFailInEveryGameTypeButPlaybackKeepsTheMode)
{
    place_monster(0, 100, 30000, 10000);
    place_monster(0, 101, 31000, 10000);
    // The last two rows have a mode, a destination and a facing and still fail: bad subjects do
    // not fall back on the given destination.
    const refusal_case cases[] = {
        {"no mode", false, true, true, {}},
        {"no destination", true, false, true, {}},
        {"no facing", true, true, false, {}},
        {"two live subjects", true, true, true, {100, 101}},
        {"a subject that is gone", true, true, true, {555}},
    };
    for (int16 type : {int16(_game_type_single_player), int16(_game_type_playback)}) {
        for (const refusal_case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (type == _game_type_playback ? " in a playback" : ""));
            get_game_data()->game_type = type;
            dispose_map_actions();
            new_map_action_parameter_buffer();
            action = map_actions_fixture::action("obmo");
            if (c.mode)
                integer(action, "mode", {1});
            const int32 xy[2] = {20000, 20000};
            const int16 facing = 0;
            if (c.destination)
                set_action_parameter(action, four_cc("dest"), _parameter_world_point2d, 1, xy);
            if (c.facing)
                set_action_parameter(action, four_cc("faci"), _parameter_angle, 1, &facing);
            if (c.subjects.size())
                units(action, "subj", c.subjects);
            flag(action, "shak");
            // Starting in another mode makes the two outcomes differ: single player ends at 0, a
            // playback still in the automatic mode.
            set_camera_mode_flags(_camera_mode_automatic);
            EXPECT_EQ(execute_map_action(action), 0);
            EXPECT_EQ(get_camera_mode_flags(), type == _game_type_playback ? _camera_mode_automatic : 0);
        }
    }
}

TEST_F(scripted_camera, ModesAndShakes)
{
    // The expected flags fit a single bit chosen by the low six bits of the mode and kept in 16
    // bits: 2 gives 4, 66 wraps to 2 and gives 4 too, while 32, 34 and -1 (bit 63) give 0.
    const std::pair<int32, int16> modes[] = {{-1, 0}, {2, 4}, {34, 0}, {32, 0}, {64 + 2, 4}};
    for (auto [mode, flags] : modes) {
        dispose_map_actions();
        new_map_action_parameter_buffer();
        action = map_actions_fixture::action("obmo");
        integer(action, "mode", {mode});
        EXPECT_EQ(execute_map_action(action), _action_success) << mode;
        EXPECT_EQ(get_camera_mode_flags(), flags) << mode;
    }
    flag(action, "shak");
    // Added to the action left by the loop's last round. 131072 is 2.0 in 16.16 fixed point, two
    // seconds, hence 60 ticks.
    integer(action, "dura", {131072}, _parameter_fixed);
    integer(action, "inte", {300}, _parameter_world_distance);
    get_game_data()->game_type = _game_type_playback;
    execute_map_action(action);
    EXPECT_TRUE(get_observer_data()->flags & _observer_shaking);
    EXPECT_EQ(get_observer_data()->shake_duration, 60u);
    EXPECT_EQ(get_observer_data()->shake_amplitude, 300);
}

} // namespace
