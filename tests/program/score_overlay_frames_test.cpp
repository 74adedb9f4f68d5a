// The score overlay over a started first level, drawn through the render hooks the
// program registers: the board of both armies shows in the view's top left during the
// first seconds of play, and a game whose options hide it (single-player levels set
// that option) shows none.
#include "film_fixture.h"

#include "graphics/bitmaps.h"
#include "graphics/bitmap_text.h"
#include "graphics/screen.h"
#include "input/keyboard_configurations.h"
#include "interface/interface.h"
#include "interface/screen_text.h"
#include "interface/status_bar.h"
#include "render/render_canvas.h"
#include "render/render_scene.h"
#include "simulation/game_statistics.h"

#include <algorithm>
#include <vector>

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

namespace {

using picture = std::vector<std::vector<uint8>>;

picture snapshot(const render_canvas &canvas)
{
    picture rows;
    for (int16 y = 0; y < canvas.height; ++y)
        rows.emplace_back(canvas.rows[size_t(y)], canvas.rows[size_t(y)] + size_t(canvas.width) * canvas.pixel_bytes);
    return rows;
}

// The rows where two pictures differ.
std::vector<int16> rows_changed(const picture &before, const picture &after)
{
    std::vector<int16> rows;
    for (size_t y = 0; y < before.size(); ++y)
        if (before[y] != after[y])
            rows.push_back(int16(y));
    return rows;
}

// The length of the first run of consecutive rows.
int16 first_run(const std::vector<int16> &rows)
{
    size_t n = rows.empty() ? 0 : 1;
    while (n < rows.size() && rows[n] == rows[n - 1] + 1)
        ++n;
    return int16(n);
}

} // namespace

// The frame rate (Delete), the score overlay and the key list (F8 held) share the view's
// top-left corner: each stands on rows of its own, one under another, in the full-size
// view and in the small one (F5), where the title's row still holds a whole line of its
// font; in the full-size view the key list ends inside it.
TEST_F(score_overlay_frames, TheFrameRateTheScoreOverlayAndTheKeyListStandClearOfEachOther)
{
    get_screen_state()->depth = 16;
    get_screen_state()->pixel_format = _pixel_format_565;
    new_game_parameters parameters = two_army_parameters(_game_type_single_player);
    parameters.options &= ~0x8u;
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    dispose_control_bar_for_map();
    dispose_status_bar_for_map();
    get_game_data()->game_state = _state_game_in_progress;
    for (int tick = 0; tick < 40 && get_score_update_count() == 0; ++tick)
        update_world(1);
    ASSERT_GT(get_score_update_count(), 0) << "no scoring pass";
    // The key list lists the active key set's bindings, read as the program starts.
    initialize_keyboard_configurations();
    for (const bool small : {false, true}) {
        SCOPED_TRACE(small ? "the small view" : "the full-size view");
        // The view between the bars of a 640 x 480 screen, or its half-size bitmap.
        const int16 w = small ? 320 : 640, h = small ? 192 : 384;
        render_canvas bare(w, h, _pixel_format_565), drawn(w, h, _pixel_format_565);
        view_data view = {};
        for (render_canvas *canvas : {&bare, &drawn}) {
            if (small)
                canvas->bitmap.flags |= _bitmap_half_size;
            view = {};
            view.destination = &canvas->bitmap;
            build_view_from_observer(&view, 0);
            if (canvas == &bare)
                view.flags |= _view_no_hooks;
            render_view(&view);
        }
        const picture ground = snapshot(bare), with_score = snapshot(drawn);
        toggle_render_statistics();
        draw_render_statistics(&view);
        toggle_render_statistics();
        const picture with_rate = snapshot(drawn);
        draw_key_help_list(&view);
        const picture with_keys = snapshot(drawn);

        const std::vector<int16> score = rows_changed(ground, with_score), rate = rows_changed(with_score, with_rate),
                                 keys = rows_changed(with_rate, with_keys);
        ASSERT_FALSE(score.empty()) << "no score overlay";
        ASSERT_FALSE(rate.empty()) << "no frame rate";
        ASSERT_FALSE(keys.empty()) << "no key list";
        EXPECT_LT(score.back(), rate.front()) << "the frame rate is written over the score overlay";
        EXPECT_LT(rate.back(), keys.front()) << "the key list is written over the frame rate";
        EXPECT_LT(score.back(), keys.front()) << "the key list is written over the score overlay";
        if (!small) {
            EXPECT_LT(keys.back(), h - 1) << "the key list runs past the view's bottom";
        }
        const int16 line = get_font_line_height(get_interface_font(small ? _interface_font_captions : _interface_font_text));
        EXPECT_GE(first_run(score), line) << "the title's row cuts its line";
    }
    dispose_keyboard_configurations();
    dispose_current_map();
}

// The caption a network game's team leader is shown on its first tick comes while the
// score overlay's board is shown: drawn under the overlay, which the hooks draw after the
// text, it lost its middle. Over a view short enough for the overlay to reach the
// caption's height, the caption stands whole below the overlay: nothing it draws lies
// among the overlay's rows.
TEST_F(score_overlay_frames, ACaptionShownWithTheScoreOverlayStandsClearOfIt)
{
    // The in-game text, as the program starts it (once for the process).
    initialize_screen_text();
    get_screen_state()->depth = 16;
    get_screen_state()->pixel_format = _pixel_format_565;
    new_game_parameters parameters = two_army_parameters(_game_type_single_player);
    parameters.options &= ~0x8u;
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    dispose_control_bar_for_map();
    dispose_status_bar_for_map();
    get_game_data()->game_state = _state_game_in_progress;
    for (int tick = 0; tick < 40 && get_score_update_count() == 0; ++tick)
        update_world(1);
    ASSERT_GT(get_score_update_count(), 0) << "no scoring pass";
    ASSERT_LT(get_game_data()->game_time, 150);
    // The text's clock: a caption shown at its start would count as none.
    get_game_data()->real_time_counter = 1000;
    constexpr int16 width = 640, height = 90;
    const auto rendered = [&](bool hooks, bool caption) {
        if (caption)
            display_caption("You lead your team: its other players follow you.", "", 150);
        else
            display_caption(nullptr, nullptr, 0);
        render_canvas canvas(width, height, _pixel_format_565);
        view_data view = {};
        view.destination = &canvas.bitmap;
        build_view_from_observer(&view, 0);
        if (!hooks)
            view.flags |= _view_no_hooks;
        render_view(&view);
        std::vector<uint16> pixels;
        for (int16 y = 0; y < height; ++y)
            for (int16 x = 0; x < width; ++x)
                pixels.push_back(*reinterpret_cast<const uint16 *>(bitmap_pixel_address(&canvas.bitmap, x, y)));
        return pixels;
    };
    const std::vector<uint16> bare = rendered(false, false), board = rendered(true, false),
                              both = rendered(true, true);
    // The overlay's rows: what the hooks change without a caption.
    screen_rectangle rows = {height, width, 0, 0};
    int caption_pixels = 0, under_the_board = 0;
    for (int16 y = 0; y < height; ++y)
        for (int16 x = 0; x < width; ++x)
            if (bare[size_t(y * width + x)] != board[size_t(y * width + x)]) {
                rows.left = std::min(rows.left, x);
                rows.top = std::min(rows.top, y);
                rows.right = std::max(rows.right, int16(x + 1));
                rows.bottom = std::max(rows.bottom, int16(y + 1));
            }
    ASSERT_LT(rows.left, rows.right) << "no overlay";
    ASSERT_GT(rows.bottom, (height - 22) / 3) << "the overlay does not reach the caption's height";
    for (int16 y = 0; y < height; ++y)
        for (int16 x = 0; x < width; ++x)
            if (board[size_t(y * width + x)] != both[size_t(y * width + x)]) {
                ++caption_pixels;
                under_the_board += x >= rows.left && x < rows.right && y >= rows.top && y < rows.bottom;
            }
    EXPECT_GT(caption_pixels, 200) << "no caption";
    EXPECT_EQ(under_the_board, 0) << "the caption is drawn under the overlay";
    display_caption(nullptr, nullptr, 0);
}
