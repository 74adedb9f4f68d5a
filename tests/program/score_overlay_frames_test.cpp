// The score overlay over a started first level, drawn through the render hooks the
// program registers: the board of both armies shows in the view's top left during the
// first seconds of play, and a game whose options hide it (single-player levels set
// that option) shows none.
#include "film_fixture.h"

#include "graphics/bitmaps.h"
#include "graphics/screen.h"
#include "interface/status_bar.h"
#include "render/render_canvas.h"
#include "render/render_scene.h"
#include "simulation/game_statistics.h"

using namespace film_test;

namespace {

struct score_overlay_frames : program_tables_folder {
    uint16 saved_state = 0;

    void SetUp() override
    {
        program_tables_folder::SetUp();
        saved_state = get_game_data()->game_state;
    }

    void TearDown() override
    {
        get_game_data()->game_state = saved_state;
        program_tables_folder::TearDown();
    }

    // Pixels of the board's first row that the hooks change over the bare view.
    static int changed_in_first_row()
    {
        render_canvas bare(640, 480, _pixel_format_565), hooked(640, 480, _pixel_format_565);
        for (render_canvas *canvas : {&bare, &hooked}) {
            view_data view = {};
            view.destination = &canvas->bitmap;
            build_view_from_observer(&view, 0);
            if (canvas == &bare)
                view.flags |= _view_no_hooks;
            render_view(&view);
        }
        int changed = 0;
        for (int16 y = 5; y < 27; ++y)
            for (int16 x = 5; x < 345; ++x)
                changed += *reinterpret_cast<const uint16 *>(bitmap_pixel_address(&bare.bitmap, x, y)) !=
                           *reinterpret_cast<const uint16 *>(bitmap_pixel_address(&hooked.bitmap, x, y));
        return changed;
    }
};

} // namespace

TEST_F(score_overlay_frames, TheBoardShowsOverAStartedLevelUnlessItsOptionHidesIt)
{
    get_screen_state()->depth = 16;
    get_screen_state()->pixel_format = _pixel_format_565;
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        new_game_parameters parameters = two_army_parameters(_game_type_single_player);
        parameters.options = hidden ? (parameters.options | 0x8u) : (parameters.options & ~0x8u);
        *get_new_game_parameters() = parameters;
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        dispose_control_bar_for_map();
        dispose_status_bar_for_map();
        get_game_data()->game_state = _state_game_in_progress;
        for (int tick = 0; tick < 40 && get_score_update_count() == 0; ++tick)
            update_world(1);
        ASSERT_GT(get_score_update_count(), 0) << "no scoring pass";
        ASSERT_LT(get_game_data()->game_time, 150);
        if (hidden)
            EXPECT_EQ(changed_in_first_row(), 0);
        else
            EXPECT_GT(changed_in_first_row(), 340 * 22 / 2) << "the row's backing darkens the view under it";
        dispose_current_map();
    }
}
