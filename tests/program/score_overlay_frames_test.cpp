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
#include "interface/score_overlay.h"
#include "interface/screen_text.h"
#include "interface/status_bar.h"
#include "program/render_hooks.h"
#include "render/overhead_map.h"
#include "render/render.h"
#include "render/render_canvas.h"
#include "render/render_scene.h"
#include "simulation/game_statistics.h"

#include <algorithm>
#include <string>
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

    // The two-army level started on a 16-bit screen, its score overlay shown or hidden by
    // the game's option, and played until its first scoring pass (within the first
    // seconds of play). Called under ASSERT_NO_FATAL_FAILURE.
    static void start_level_until_scored(bool hide_score_overlay)
    {
        get_screen_state()->depth = 16;
        get_screen_state()->pixel_format = _pixel_format_565;
        new_game_parameters parameters = two_army_parameters(_game_type_single_player);
        parameters.options = hide_score_overlay ? (parameters.options | 0x8u) : (parameters.options & ~0x8u);
        *get_new_game_parameters() = parameters;
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        dispose_control_bar_for_map();
        dispose_status_bar_for_map();
        get_game_data()->game_state = _state_game_in_progress;
        for (int tick = 0; tick < 40 && get_score_update_count() == 0; ++tick)
            update_world(1);
        ASSERT_GT(get_score_update_count(), 0) << "no scoring pass";
        ASSERT_LT(get_game_data()->game_time, 150);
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
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        ASSERT_NO_FATAL_FAILURE(start_level_until_scored(hidden));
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
// font; the key list ends inside the view, each of its rows a whole line of its font
// clear of the others.
TEST_F(score_overlay_frames, TheFrameRateTheScoreOverlayAndTheKeyListStandClearOfEachOther)
{
    ASSERT_NO_FATAL_FAILURE(start_level_until_scored(false));
    // The key list lists the active key set's bindings, read as the program starts.
    initialize_keyboard_configurations();
    for (const bool small : {false, true}) {
        SCOPED_TRACE(small ? "the small view" : "the full-size view");
        // The view between the bars of a 640 x 480 screen, or its half-size bitmap.
        const int16 w = small ? 320 : 640, h = small ? 192 : 384;
        // The bare view has every other overlay the hooks draw (whatever the world and
        // the screen text show in this game), only the score overlay hidden: the rows
        // measured as the score overlay's are its own.
        render_canvas bare(w, h, _pixel_format_565), drawn(w, h, _pixel_format_565);
        view_data view = {};
        const uint32 options = get_game_data()->options, hide_score_overlay = 0x8u;
        for (render_canvas *canvas : {&bare, &drawn}) {
            if (small)
                canvas->bitmap.flags |= _bitmap_half_size;
            get_game_data()->options = canvas == &bare ? options | hide_score_overlay : options & ~hide_score_overlay;
            view = {};
            view.destination = &canvas->bitmap;
            build_view_from_observer(&view, 0);
            render_view(&view);
        }
        get_game_data()->options = options;
        const picture ground = snapshot(bare), with_score = snapshot(drawn);
        toggle_render_statistics();
        draw_render_statistics(&view);
        toggle_render_statistics();
        const picture with_rate = snapshot(drawn);
        const int16 list_top = view_overlay_top(&view);
        draw_key_help_list(&view);
        const picture with_keys = snapshot(drawn);

        // Within each row the action, from the left, and the key, at the right, stand
        // apart: the action is cut to the room the key leaves it.
        {
            struct drawn_text {
                std::string text;
                screen_rectangle box;
                bool at_right;
            };
            static std::vector<drawn_text> texts;
            texts.clear();
            keyboard_hooks &keyboard = get_keyboard_hooks();
            const auto saved_draw_text = keyboard.draw_text;
            keyboard.draw_text = [](void *, const char *text, const screen_rectangle *box, int16, bool at_right) {
                texts.push_back({text ? text : "", *box, at_right});
            };
            view.overlay_top = 0;
            draw_key_help_list(&view);
            keyboard.draw_text = saved_draw_text;
            const int16 font = get_interface_font(key_help_font(small));
            ASSERT_FALSE(texts.empty()) << "the key list wrote nothing";
            ASSERT_EQ(texts.size() % 2, 0u);
            for (size_t i = 0; i < texts.size(); i += 2) {
                const drawn_text &key = texts[i].at_right ? texts[i] : texts[i + 1];
                const drawn_text &action = texts[i].at_right ? texts[i + 1] : texts[i];
                SCOPED_TRACE(testing::Message() << "\"" << action.text << "\" and \"" << key.text << "\"");
                ASSERT_NE(key.at_right, action.at_right);
                const int16 key_left = int16(key.box.right - get_text_width(font, _style_plain, key.text.c_str()));
                const int16 action_right =
                    int16(action.box.left + std::min<int>(get_text_width(font, _style_plain, action.text.c_str()),
                                                          action.box.right - action.box.left));
                EXPECT_LT(action_right, key_left) << "the action is written over the key";
            }
        }

        // Each of the list's rows holds a whole line of its font, clear of the others,
        // between the overlays above it and the view's bottom.
        // Under the overlays, and with the whole view free above it.
        const int16 list_line = get_font_line_height(get_interface_font(key_help_font(small)));
        for (const int16 top : {list_top, int16(0)}) {
            SCOPED_TRACE(testing::Message() << "the list below row " << top);
            key_help_entry entries[maximum_key_help_entries];
            const int16 count = build_key_help_layout(small, entries, top, h);
            ASSERT_GT(count, 0) << "the key list has no row";
            for (int16 i = 0; i < count; ++i) {
                const screen_rectangle &box = entries[i].box;
                SCOPED_TRACE(testing::Message() << "row " << i << " at " << box.left << "," << box.top);
                EXPECT_GE(box.bottom - box.top, list_line) << "the row cuts its line";
                EXPECT_GE(box.top, top) << "the row stands over the overlays above the list";
                EXPECT_LE(box.bottom, h) << "the row runs past the view's bottom";
                EXPECT_LE(box.right, w) << "the row runs past the view's right";
                for (int16 j = 0; j < i; ++j) {
                    const screen_rectangle &other = entries[j].box;
                    EXPECT_FALSE(box.left < other.right && other.left < box.right && box.top < other.bottom &&
                                 other.top < box.bottom)
                        << "the row overlaps the row at " << other.left << "," << other.top;
                }
            }
        }

        const std::vector<int16> score = rows_changed(ground, with_score), rate = rows_changed(with_score, with_rate),
                                 keys = rows_changed(with_rate, with_keys);
        ASSERT_FALSE(score.empty()) << "no score overlay";
        ASSERT_FALSE(rate.empty()) << "no frame rate";
        ASSERT_FALSE(keys.empty()) << "no key list";
        EXPECT_LT(score.back(), rate.front()) << "the frame rate is written over the score overlay";
        EXPECT_LT(rate.back(), keys.front()) << "the key list is written over the frame rate";
        EXPECT_LT(score.back(), keys.front()) << "the key list is written over the score overlay";
        EXPECT_LT(keys.back(), h - 1) << "the key list runs past the view's bottom";
        const int16 line = get_font_line_height(get_interface_font(small ? _interface_font_captions : _interface_font_text));
        EXPECT_GE(first_run(score), line) << "the title's row cuts its line";

        // The program's hooks registered again (as a later start in the same process
        // does) still draw the overlay once: its rows stay the same.
        register_render_hooks();
        view = {};
        view.destination = &drawn.bitmap;
        build_view_from_observer(&view, 0);
        render_view(&view);
        EXPECT_EQ(rows_changed(ground, snapshot(drawn)), score) << "the score overlay is drawn twice";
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
    ASSERT_NO_FATAL_FAILURE(start_level_until_scored(false));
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

// The overhead map is drawn over the view's top right after the score overlay: in either
// view, with the board shown (the first seconds) and with the title and its clock alone,
// no row of the overlay runs under the map, where its clock or a score would be hidden.
// The title alone stays at the top of the view, clear of the map.
TEST_F(score_overlay_frames, TheScoreOverlayStandsClearOfTheOverheadMap)
{
    // The level modules leave the overhead map out: its globals are made once (with its
    // render hook, which draws nothing while no map is built), and the map built here
    // is disposed of at the end.
    if (!get_overhead_map_globals())
        initialize_overhead_map();
    struct map_disposal {
        ~map_disposal() { dispose_overhead_map(); }
    } disposal;
    ASSERT_NO_FATAL_FAILURE(start_level_until_scored(false));
    initialize_overhead_map_for_new_map();
    overhead_map_globals *map = get_overhead_map_globals();
    ASSERT_TRUE(map && map->built) << "the level has no overhead map";
    const int16 saved_state = map->state;
    map->state = _overhead_map_open;
    game_data_record &g = *get_game_data();
    const int32 saved_time = g.game_time;
    const uint16 saved_kind = g.scoring_kind;
    for (const bool small : {false, true})
        for (const bool board : {true, false}) {
            SCOPED_TRACE(testing::Message() << (small ? "the small view" : "the full-size view")
                                            << (board ? ", the board shown" : ", the title alone"));
            // Later in a single-player level the title and its clock stand alone.
            g.game_time = board ? saved_time : 30 * 60;
            g.scoring_kind = board ? saved_kind : uint16(13);
            render_canvas canvas(small ? 320 : 640, small ? 192 : 384, _pixel_format_565);
            if (small)
                canvas.bitmap.flags |= _bitmap_half_size;
            view_data view = {};
            view.destination = &canvas.bitmap;
            build_view_from_observer(&view, 0);
            render_view(&view);
            const screen_rectangle m = map->screen_rect, rows = score_overlay_rectangle(&canvas.bitmap);
            ASSERT_LT(m.left, m.right) << "the map was not drawn";
            ASSERT_LT(rows.left, rows.right) << "no overlay";
            EXPECT_FALSE(rows.left < m.right && m.left < rows.right && rows.top < m.bottom && m.top < rows.bottom)
                << "the overlay's rows " << rows.left << ".." << rows.right << " x " << rows.top << ".." << rows.bottom
                << " run under the map at " << m.left << ".." << m.right << " x " << m.top << ".." << m.bottom;
            if (!board) {
                EXPECT_LT(rows.top, m.top + 10) << "the title alone left the top of the view";
            }
        }
    g.game_time = saved_time;
    g.scoring_kind = saved_kind;
    map->state = saved_state;
    dispose_current_map();
}
