// Frames of the first level set up by the program's own tables (terrain, water,
// models, scenery and both armies) drawn from fixed cameras at 16 and 32 bits and
// checked against goldens: any change to what the renderer draws on the real level
// shows here. A mismatch leaves the picture as a PPM beside the test. The player's
// colour (white) shows only where its units stand: drawn again with every unit hidden,
// the frame has none of it, and each white pixel is one the units changed.
#include "film_fixture.h"

#include "graphics/screen.h"
#include "program/level_chooser.h"
#include "interface/status_bar.h"
#include "render/render_canvas.h"
#include "render/render_scene.h"
#include "simulation/objects.h"

#include <algorithm>
#include <filesystem>
#include <string>

using namespace film_test;

namespace {

struct level_one_frames : program_tables_folder {};

struct fixed_camera {
    int32 x, y;
    angle facing;
};

// The first side's start looking east over its army to the river, over the river
// looking north, and the eastern hamlet from the river's side.
constexpr fixed_camera cameras[] = {
    {40 * 512, 62 * 512, 0},
    {64 * 512, 80 * 512, 49152},
    {88 * 512, 52 * 512, 0},
};

// Whether a pixel of the canvas shows the player's colour on its units: white, a
// bright grey without hue, which no terrain, water, scenery or model of the level has;
// 16-bit channels are widened as the screen's are.
bool shows_own_paint(const render_canvas &canvas, int x, int y)
{
    const uint32 p = canvas.pixel(x, y);
    int r, g, b;
    if (canvas.format == _pixel_format_565)
        r = int((p >> 11) & 31) << 3, g = int((p >> 5) & 63) << 2, b = int(p & 31) << 3;
    else
        r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    return std::min({r, g, b}) >= 150 && std::max({r, g, b}) - std::min({r, g, b}) <= 10;
}

// New Game's parameters for the first level, with fixed seeds: the sides wear their
// colours (white, dark grey).
new_game_parameters level_one_parameters()
{
    new_game_parameters parameters = {};
    EXPECT_TRUE(new_game_parameters_for_level(&parameters, sample_level));
    parameters.random_seed = 0x1234567;
    parameters.team_setup_seed = 0x77;
    return parameters;
}

} // namespace

TEST_F(level_one_frames, ThePlayersColourShowsWhereItsUnitsStandAndNowhereElse)
{
    for (const auto &[depth, format] : {std::pair{int16(16), int16(_pixel_format_565)},
                                        std::pair{int16(32), int16(_pixel_format_8888)}}) {
        SCOPED_TRACE(depth);
        get_screen_state()->depth = depth;
        get_screen_state()->pixel_format = format;
        new_game_parameters parameters = level_one_parameters();
        *get_new_game_parameters() = parameters;
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        dispose_control_bar_for_map();
        dispose_status_bar_for_map();
        const auto hide_units = [](bool hidden) {
            int units = 0;
            for (int16 i = 0; i < maximum_objects; ++i)
                if (object_data *o = get_object_data(i); o && o->kind == _object_is_monster_body) {
                    o->flags = hidden ? o->flags | _object_hidden : o->flags & ~uint32(_object_hidden);
                    ++units;
                }
            return units;
        };
        // Every camera, the first over the first side's army.
        int painted = 0, painted_elsewhere = 0, painted_without_units = 0;
        for (const fixed_camera &camera : cameras) {
            const observer_location location = {camera.x, camera.y, camera.facing};
            const int32 zoom = get_observer_zoom();
            set_observer_location_and_zoom(&location, &zoom);
            const auto draw = [&](render_canvas *canvas) {
                view_data view = {};
                view.destination = &canvas->bitmap;
                build_view_from_observer(&view, 0);
                view.flags |= _view_no_hooks;
                render_view(&view);
            };
            render_canvas with_units(320, 240, format), without_units(320, 240, format);
            draw(&with_units);
            ASSERT_GT(hide_units(true), 0);
            draw(&without_units);
            hide_units(false);
            for (int y = 0; y < with_units.height; ++y)
                for (int x = 0; x < with_units.width; ++x) {
                    if (shows_own_paint(with_units, x, y)) {
                        ++painted;
                        painted_elsewhere += with_units.pixel(x, y) == without_units.pixel(x, y);
                    }
                    painted_without_units += shows_own_paint(without_units, x, y);
                }
        }
        EXPECT_GE(painted, 100) << "the player's units do not wear its colour";
        EXPECT_EQ(painted_elsewhere, 0) << "the colour shows where no unit stands";
        EXPECT_EQ(painted_without_units, 0) << "the level's own art uses the player's colour";
        dispose_current_map();
    }
}

TEST_F(level_one_frames, FramesFromFixedCamerasMatchTheirGoldens)
{
    struct depth_case {
        int16 depth, format;
        uint32 goldens[std::size(cameras)];
    };
    const depth_case depths[] = {
        {16, _pixel_format_565, {0x5CBAC7C2, 0xEAD2EA12, 0x346CA74E}},
        {32, _pixel_format_8888, {0x6E098B8B, 0x6FFBD119, 0xF510F541}},
    };
    for (const depth_case &d : depths) {
        SCOPED_TRACE(d.depth);
        // The map's shading tables are built for the screen's format.
        get_screen_state()->depth = d.depth;
        get_screen_state()->pixel_format = d.format;
        new_game_parameters parameters = level_one_parameters();
        *get_new_game_parameters() = parameters;
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        // The frames are of the view alone: the bars around it would take its rows.
        dispose_control_bar_for_map();
        dispose_status_bar_for_map();
        for (size_t c = 0; c < std::size(cameras); ++c) {
            const observer_location location = {cameras[c].x, cameras[c].y, cameras[c].facing};
            const int32 zoom = get_observer_zoom();
            set_observer_location_and_zoom(&location, &zoom);
            render_canvas canvas(320, 240, d.format);
            view_data view = {};
            view.destination = &canvas.bitmap;
            build_view_from_observer(&view, 0);
            view.flags |= _view_no_hooks;
            render_view(&view);
            EXPECT_TRUE(canvas.guards_intact());
            // The test runs in a scratch folder removed after it: a mismatch is kept in /tmp.
            const std::string name = (std::filesystem::temp_directory_path() /
                                      ("level_one_depth" + std::to_string(d.depth) + "_camera" + std::to_string(c)))
                                         .string();
            EXPECT_TRUE(canvas.matches_golden(d.goldens[c], name)) << name << ".ppm";
        }
        dispose_current_map();
    }
}
