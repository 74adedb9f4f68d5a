// Frames of the first level drawn from the landscape layer (a frame whose landscape did
// not change starts from the picture the landscape drew before) against the same frames
// drawn whole, byte for byte, at 32 and 16 bits, through what could leave the layer
// stale: the camera moved by the least step, the zoom, a scorch and a footprint on the
// ground, units moving and hidden, the shading and mixing tables changed where they
// lie, the view's size and its rows' alignment, and the level loaded again at the other
// depth.
#include "film_fixture.h"

#include "graphics/screen.h"
#include "interface/status_bar.h"
#include "program/level_chooser.h"
#include "render/render_canvas.h"
#include "render/render_maps.h"
#include "render/render_scene.h"
#include "render/texture_mappers.h"
#include "simulation/objects.h"
#include "world/mesh.h"

#include <cstring>
#include <functional>
#include <string>

using namespace film_test;

namespace {

struct landscape_layer_frames : program_tables_folder {
    void TearDown() override
    {
        set_landscape_layer_reuse(true);
        program_tables_folder::TearDown();
    }
};

void draw_view_into(render_canvas &canvas, bool layer)
{
    set_landscape_layer_reuse(layer);
    view_data view = {};
    view.destination = &canvas.bitmap;
    build_view_from_observer(&view, 0);
    view.flags |= _view_no_hooks;
    render_view(&view);
    set_landscape_layer_reuse(true);
}

bool same_pixels(const render_canvas &a, const render_canvas &b)
{
    for (int16 y = 0; y < a.height; ++y)
        if (std::memcmp(a.rows[size_t(y)], b.rows[size_t(y)], size_t(a.width) * size_t(a.pixel_bytes)) != 0)
            return false;
    return true;
}

void move_camera(int32 dx, int32 dy, int32 zoom_step)
{
    observer_location location;
    get_observer_location(&location);
    location.x += dx;
    location.y += dy;
    const int32 zoom = get_observer_zoom() + zoom_step;
    set_observer_location_and_zoom(&location, &zoom);
}

// The view's two canvases: one drawn from the layer as the game draws it, one drawn
// whole; each frame goes to both and they must agree.
struct frame_pair {
    render_canvas layered, whole;
    uint32 last_crc = 0;
    frame_pair(int16 width, int16 height, int16 format) : layered(width, height, format), whole(width, height, format)
    {
    }

    // Frames of the scene as it now is: the first after a change, then more until one
    // is drawn from the layer kept (the second draws the layer, the third uses it),
    // each drawn whole beside it.
    struct outcome {
        bool changed;   // the first showed something other than the frame before it
        bool reused;    // a later one was drawn from the layer
    };
    outcome draw_frames(const std::string &what)
    {
        outcome o = {false, false};
        for (int frame = 0; frame < 4 && !o.reused; ++frame) {
            landscape_layer_statistics before, after;
            get_landscape_layer_statistics(&before);
            draw_view_into(layered, true);
            get_landscape_layer_statistics(&after);
            draw_view_into(whole, false);
            EXPECT_TRUE(same_pixels(layered, whole)) << what << ", frame " << frame;
            EXPECT_TRUE(layered.guards_intact()) << what;
            const uint32 crc = whole.crc();
            if (frame == 0)
                o.changed = crc != last_crc;
            else
                EXPECT_EQ(crc, last_crc) << what << ": an unchanged scene drew another picture";
            last_crc = crc;
            o.reused = frame > 0 && after.reused_frames != before.reused_frames;
        }
        return o;
    }
};

new_game_parameters level_one_parameters()
{
    new_game_parameters parameters = {};
    EXPECT_TRUE(new_game_parameters_for_level(&parameters, sample_level));
    parameters.random_seed = 0x1234567;
    parameters.team_setup_seed = 0x77;
    return parameters;
}

void set_units_hidden(bool hidden)
{
    for (int16 i = 0; i < maximum_objects; ++i)
        if (object_data *o = get_object_data(i); o && o->kind == _object_is_monster_body)
            o->flags = hidden ? o->flags | _object_hidden : o->flags & ~uint32(_object_hidden);
}

} // namespace

TEST_F(landscape_layer_frames, FramesFromTheLayerMatchFramesDrawnWhole)
{
    for (const auto &[depth, format] : {std::pair{int16(32), int16(_pixel_format_8888)},
                                        std::pair{int16(16), int16(_pixel_format_565)}}) {
        SCOPED_TRACE(depth);
        get_screen_state()->depth = depth;
        get_screen_state()->pixel_format = format;
        new_game_parameters parameters = level_one_parameters();
        *get_new_game_parameters() = parameters;
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        dispose_control_bar_for_map();
        dispose_status_bar_for_map();
        // The first side's start, looking east over its army to the river.
        const observer_location start = {40 * 512, 62 * 512, 0};
        const int32 zoom = get_observer_zoom();
        set_observer_location_and_zoom(&start, &zoom);
        landscape_layer_statistics before;
        get_landscape_layer_statistics(&before);

        frame_pair frames(320, 240, format);
        frames.draw_frames("the first frames");
        const world_point2d ahead = {start.x + 6 * 512, start.y};
        const landscape_sources *sources = get_landscape_sources();
        ASSERT_NE(sources->shading_table, nullptr);
        ASSERT_NE(sources->mixing_table, nullptr);
        uint8 *shading = static_cast<uint8 *>(const_cast<void *>(sources->shading_table));
        uint8 *mixing = const_cast<uint8 *>(sources->mixing_table);
        const uint32 shading_bytes = uint32(sources->shade_count) * 256u * uint32(depth / 8);

        struct change_case {
            const char *what;
            std::function<void()> change;
            bool shows;   // whether the frame drawn whole must differ from the one before
        };
        const change_case cases[] = {
            {"the camera a world unit east", [] { move_camera(1, 0, 0); }, false},
            {"the camera a world unit south", [] { move_camera(0, 1, 0); }, false},
            {"the camera half a cell east", [] { move_camera(256, 0, 0); }, true},
            {"the zoom one step in", [] { move_camera(0, 0, -1); }, false},
            {"the zoom a quarter in", [] { move_camera(0, 0, -16384); }, true},
            {"a scorch on the ground ahead",
             [&] {
                 for (int32 i = 0; i < 64; ++i) {
                     const world_point2d at = {ahead.x + (i % 8) * 64, ahead.y + (i / 8) * 64};
                     scorch_mesh_texture(&at);
                 }
             },
             true},
            {"footprints ahead",
             [&] {
                 for (int32 i = 0; i < 64; ++i) {
                     const world_point2d at = {ahead.x + 1024 + (i % 8) * 64, ahead.y + (i / 8) * 64};
                     darken_mesh_footprint(&at);
                 }
             },
             true},
            {"the units hidden", [] { set_units_hidden(true); }, true},
            {"the units shown", [] { set_units_hidden(false); }, true},
            {"a shade of the shading table changed where it lies",
             [&] {
                 for (uint32 i = 0; i < shading_bytes; i += 7)
                     shading[i] ^= 0x20;
             },
             true},
            {"the shading table put back",
             [&] {
                 for (uint32 i = 0; i < shading_bytes; i += 7)
                     shading[i] ^= 0x20;
             },
             true},
            {"the mixing table changed where it lies",
             [&] {
                 for (uint32 i = 0; i < 65536; i += 3)
                     mixing[i] = uint8(mixing[i] + 1);
             },
             false},
            {"the mixing table put back",
             [&] {
                 for (uint32 i = 0; i < 65536; i += 3)
                     mixing[i] = uint8(mixing[i] - 1);
             },
             false},
            {"the world run a second with the armies sent at each other",
             [] {
                 game_data_record &g = *get_game_data();
                 for (int32 update = 0; g.phase == _phase_pregame && update < 100000; ++update)
                     update_world(1);
                 send_units_at_enemy(team_units(0), team_units(1));
                 for (int32 tick = 0; tick < 30; ++tick)
                     update_world(1);
             },
             true},
        };
        for (const change_case &c : cases) {
            c.change();
            const frame_pair::outcome o = frames.draw_frames(c.what);
            if (c.shows) {
                EXPECT_TRUE(o.changed) << c.what << " did not show in the frame";
            }
            EXPECT_TRUE(o.reused) << c.what << ": the unchanged scene was not drawn from the layer";
        }
        landscape_layer_statistics after;
        get_landscape_layer_statistics(&after);
        EXPECT_GT(after.triangles_skipped - before.triangles_skipped, 0u);
        EXPECT_GT(after.triangles_redrawn - before.triangles_redrawn, 0u);

        // Another size (odd, so that 16-bit rows alternate in their alignment), then
        // back to the first canvas.
        frame_pair odd(321, 241, format);
        odd.draw_frames("a view of 321 x 241");
        frames.draw_frames("the 320 x 240 view again");
        // The same size with every row a pixel further on: at 16 bits a span's first
        // pixel then stands alone where it did not.
        frame_pair shifted(320, 240, format);
        const int32 pixel_bytes = depth / 8;
        for (render_canvas *canvas : {&shifted.layered, &shifted.whole}) {
            for (uint8 *&row : canvas->rows) {
                row += pixel_bytes;
                std::memset(row - pixel_bytes, render_canvas::guard_byte, size_t(pixel_bytes));
            }
            canvas->bitmap.base = canvas->rows[0];
        }
        shifted.draw_frames("the rows a pixel further on");
        dispose_current_map();
    }
}
