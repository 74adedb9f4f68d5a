// The overhead map off-screen: its images from a generated picture collection, the
// opening steps, clicks that move the camera or mark an order point, the shared
// drawing's batches and cap, and the map drawn into a 32-bit view.
#include "render/overhead_map.h"

#include "graphics/shapes_fixture.h"
#include "render_canvas.h"

#include "cseries/sorting.h"
#include "cseries/world_math.h"
#include "graphics/drawing.h"
#include "input/action_queue.h"
#include "render/observer.h"
#include "render/render.h"
#include "render/render_world.h"
#include "shell/commands.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/players.h"

#include <string>
#include <vector>

namespace vask {
namespace {

using shapes_test::ShapesTest;

std::vector<std::string> posted;

// A picture of w x h pixels of grey 180 with a band of 20 in its top rows and one
// pixel of 200; every other colour is unused.
sample_data::built_collection picture_collection(int16 w, int16 h)
{
    sample_data::built_collection c;
    c.colors = shapes_test::ramp_colors();
    c.bitmaps.push_back(sample_data::pattern_bitmap("Map", w, h, [](int x, int y) {
        if (x == 0 && y == 0)
            return 200;
        return y < 4 ? 20 : 180;
    }));
    sample_data::built_frame f;
    f.bitmap_index = 0;
    c.frames.push_back(f);
    sample_data::built_sequence s;
    s.name = "Map";
    s.frames.push_back(0);
    c.sequences.push_back(s);
    return c;
}

input_action pointer_action(int16 x, int16 y, std::initializer_list<int> bits)
{
    input_action a = {};
    a.pointer_x = x;
    a.pointer_y = y;
    a.key_code = a.character = NONE;
    for (int b : bits)
        a.bits[b / 32] |= 1u << (b % 32);
    return a;
}

class OverheadMap : public ShapesTest {
protected:
    std::vector<render_map_cell> cells;
    render_test_map map = {};
    int32 saved_local_team = 0;

    void SetUp() override
    {
        ShapesTest::SetUp();
        if (!sine_table)
            initialize_world_math();
        allocate_game_data();
        get_game_data()->game_type = _game_type_single_player;
        get_game_data()->real_time_counter = 100;
        get_game_data()->game_time = 0;
        saved_local_team = local_team_index;
        local_team_index = 0;
        allocate_command_queues();
        reset_command_queues();
        posted.clear();
        get_overhead_map_hooks().post_message = [](const char *text) { posted.push_back(text); };
        initialize_overhead_map();
        // A 64 x 64-cell map for the camera.
        cells.assign(64 * 64, render_map_cell{100, 0, 0, -1});
        map.width = map.height = 64;
        map.cells = cells.data();
        map.local_team = NONE;
        set_render_test_map(&map);
        initialize_observer();
        std::memset(const_cast<observer_data *>(get_observer_data()), 0, sizeof(observer_data));
        observer_location start = {32 * 512, 32 * 512, 0};
        set_observer_camera(&start, get_observer_camera());
    }
    void TearDown() override
    {
        dispose_overhead_map();
        dispose_observer();
        set_render_test_map(nullptr);
        get_overhead_map_hooks().post_message = get_overhead_map_hooks().post_message.default_procedure;
        local_team_index = saved_local_team;
        get_game_data()->game_type = 0;
        reset_command_queues();
        ShapesTest::TearDown();
    }

    // A loaded picture collection of w x h on a 64 x 64-cell map.
    bool prepare(int16 w, int16 h, uint32 mesh_flags = 0)
    {
        add_collection("ovrh", picture_collection(w, h));
        new_map();
        const int16 c = load_collection(four_cc("ovrh"));
        EXPECT_NE(c, NONE);
        return prepare_overhead_map(c, 64, 64, mesh_flags);
    }

    void step(int n, const input_action &a = pointer_action(0, 0, {}))
    {
        for (int i = 0; i < n; ++i) {
            input_action copy = a;
            handle_overhead_map_input(&copy);
        }
    }

    void open_map()
    {
        set_overhead_map_visible(true);
        step(overhead_map_animation_steps);
        ASSERT_TRUE(overhead_map_is_open());
    }

    // The map opened and drawn into the canvas; where it stands on the screen.
    screen_rectangle open_and_draw(render_canvas &canvas)
    {
        open_map();
        view_data view = {};
        view.destination = &canvas.bitmap;
        draw_overhead_map(&view);
        return get_overhead_map_globals()->screen_rect;
    }

    // Every queued drawing command, decoded.
    std::vector<decoded_command> sent_drawings()
    {
        std::vector<decoded_command> out;
        while (const void *command = dequeue_outgoing_command()) {
            decoded_command d;
            if (decode_command(command, &d) && d.type == _drawing_command)
                out.push_back(d);
        }
        return out;
    }
};

TEST_F(OverheadMap, APictureOver384PixelsIsRefusedAndTheMapCannotOpen)
{
    for (const auto &size : {std::pair<int16, int16>{385, 10}, {10, 385}}) {
        EXPECT_FALSE(prepare(size.first, size.second)) << size.first;
        EXPECT_EQ(get_overhead_map_globals()->built, 0u);
        ASSERT_FALSE(posted.empty());
        EXPECT_EQ(posted.back(), "### overhead map preprocessing failed");
        set_overhead_map_visible(true);
        step(20);
        EXPECT_FALSE(overhead_map_is_open());
        set_overhead_map_visible(false);
    }
    posted.clear();
    EXPECT_TRUE(prepare(384, 200));
    EXPECT_TRUE(posted.empty());
}

TEST_F(OverheadMap, TheLeastUsedColoursBecomeSlotsAndTheirPixelsMoveToTheNearestKeptColour)
{
    ASSERT_TRUE(prepare(200, 150));
    const overhead_map_globals *g = get_overhead_map_globals();
    // Unused colours have count 0: the lowest indices from 1 on (0 is transparent).
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(g->plain_slots[i], i + 1) << i;
    EXPECT_EQ(g->plain_slots[6], 255);
    // The picture itself keeps its colours; the remap sends a freed colour to the
    // nearest kept one (colour 1's grey goes to colour 7, the nearest kept grey).
    EXPECT_EQ(*bitmap_pixel_address(g->picture, 0, 0), 200);
    EXPECT_EQ(g->plain_remap[1], 7);
    EXPECT_EQ(g->plain_remap[180], 180);
    // The slot colours are in the shading table in the screen's 1-5-5-5 format:
    // slot 0 yellow, 3 red, 4 green.
    const uint16 *table = static_cast<const uint16 *>(g->plain_shading_table);
    EXPECT_EQ(table[g->plain_slots[0]], 0x7FE0);
    EXPECT_EQ(table[g->plain_slots[3]], 0x7C00);
    EXPECT_EQ(table[g->plain_slots[4]], 0x03E0);
    EXPECT_EQ(table[0], 0);
}

TEST_F(OverheadMap, OpeningAndClosingTakeFifteenActionsAndMirrorTheirStep)
{
    ASSERT_TRUE(prepare(100, 100));
    overhead_map_globals *g = get_overhead_map_globals();
    set_overhead_map_visible(true);
    EXPECT_EQ(g->state, _overhead_map_opening);
    step(5);
    set_overhead_map_visible(false);
    EXPECT_EQ(g->state, _overhead_map_closing);
    EXPECT_EQ(g->animation_step, 9);
    set_overhead_map_visible(true);
    EXPECT_EQ(g->state, _overhead_map_opening);
    EXPECT_EQ(g->animation_step, 5);
    step(9);
    EXPECT_FALSE(overhead_map_is_open());
    step(1);
    EXPECT_TRUE(overhead_map_is_open());
    set_overhead_map_visible(false);
    EXPECT_EQ(g->animation_step, 0);
    step(15);
    EXPECT_EQ(g->state, _overhead_map_closed);
}

TEST_F(OverheadMap, WorldPointsAndClicksRoundTripAtFullAndHalfSize)
{
    ASSERT_TRUE(prepare(256, 256));
    for (const world_point2d p : {world_point2d{512, 512}, {16000, 3000}, {32767, 32767}, {64 * 512 - 1, 100}}) {
        const point2d pixel = overhead_map_point_from_world(p);
        const world_point2d back = overhead_map_world_from_click(pixel.x, pixel.y);
        // One map pixel is 128 world units.
        EXPECT_LE(std::abs(back.x - p.x), 256) << p.x;
        EXPECT_LE(std::abs(back.y - p.y), 256) << p.y;
    }
    // World x runs right to left.
    EXPECT_GT(overhead_map_point_from_world({0, 0}).x, overhead_map_point_from_world({30000, 0}).x);

    // A click drawn at half size: the pointer's pixel is doubled.
    render_canvas half(320, 240, _pixel_format_1555);
    half.bitmap.flags |= _bitmap_half_size;
    const screen_rectangle r = open_and_draw(half);
    EXPECT_EQ(r.right - r.left, 128);
    input_action click = pointer_action(int16(r.left + 10), int16(r.top + 20),
                                        {_function_primary_button, _function_secondary_button_pressed});
    EXPECT_EQ(handle_overhead_map_input(&click), 0);   // left to the selection
    const world_point2d *marked = get_overhead_map_drawing();
    ASSERT_NE(marked, nullptr);
    const world_point2d expected = overhead_map_world_from_click(20, 40);
    EXPECT_EQ(marked->x, expected.x);
    EXPECT_EQ(marked->y, expected.y);
    // The mark lasts for the one action.
    step(1);
    EXPECT_EQ(get_overhead_map_drawing(), nullptr);
}

TEST_F(OverheadMap, APlainClickMovesTheCameraAndAPressOffTheMapDoesNothing)
{
    ASSERT_TRUE(prepare(128, 128));
    render_canvas canvas(640, 480, _pixel_format_1555);
    const screen_rectangle r = open_and_draw(canvas);
    ASSERT_EQ(r.right, 640 - 5);
    ASSERT_EQ(r.top, 5);

    // A press off the map, dragged onto it, never moves the camera.
    observer_location before = {};
    get_observer_location(&before);
    input_action off = pointer_action(10, 10, {_function_primary_button, _function_primary_button_pressed});
    EXPECT_EQ(handle_overhead_map_input(&off), 0);
    input_action dragged = pointer_action(int16(r.left + 5), int16(r.top + 5), {_function_primary_button});
    EXPECT_EQ(handle_overhead_map_input(&dragged), 0);
    observer_location after = {};
    get_observer_location(&after);
    EXPECT_EQ(after.x, before.x);
    step(1);   // released

    // A press on the map moves the camera there.
    input_action on = pointer_action(int16(r.left + 100), int16(r.top + 30),
                                      {_function_primary_button, _function_primary_button_pressed});
    EXPECT_EQ(handle_overhead_map_input(&on), 1);
    get_observer_location(&after);
    const world_point2d target = overhead_map_world_from_click(100, 30);
    EXPECT_NE(after.x, before.x);
    // The camera stands back from the point along its facing (+x here) to look at it.
    EXPECT_LE(std::abs(after.x - target.x), 8192);
    EXPECT_LE(std::abs(after.y - target.y), 2048);
    // An option-click marks the point for the selection instead.
    step(1);
    input_action option = pointer_action(int16(r.left + 50), int16(r.top + 50),
                                          {_function_primary_button, _function_primary_button_pressed,
                                           _function_option_modifier});
    EXPECT_EQ(handle_overhead_map_input(&option), 0);
    EXPECT_NE(get_overhead_map_drawing(), nullptr);
}

// The picture, the presses and the camera's marks agree: after a press on a pixel of
// the map, the view trapezoid drawn next frames that pixel (drawing lines on each of
// its four sides), whichever side of the map the press was on.
TEST_F(OverheadMap, APressedPlaceIsFramedByTheCameraTrapezoidDrawnNext)
{
    get_screen_state()->depth = 32;
    get_screen_state()->pixel_format = _pixel_format_8888;
    ASSERT_TRUE(prepare(128, 128));
    for (const point2d pressed : {point2d{30, 40}, point2d{96, 90}}) {
        render_canvas canvas(640, 480, _pixel_format_8888);
        const screen_rectangle r = open_and_draw(canvas);
        input_action press = pointer_action(int16(r.left + pressed.x), int16(r.top + pressed.y),
                                            {_function_primary_button, _function_primary_button_pressed});
        ASSERT_EQ(handle_overhead_map_input(&press), 1);
        step(1);   // released
        render_canvas next(640, 480, _pixel_format_8888);
        view_data view = {};
        view.destination = &next.bitmap;
        draw_overhead_map(&view);
        const auto yellow = [&](int x, int y) {
            const uint32 c = reinterpret_cast<const uint32 *>(bitmap_pixel_address(&next.bitmap, 0, int16(y)))[x];
            return ((c >> 16) & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) < 0x40;
        };
        const int px = r.left + pressed.x, py = r.top + pressed.y;
        bool left = false, right = false, above = false, below = false;
        for (int x = r.left; x < r.right; ++x)
            (x < px ? left : right) |= yellow(x, py);
        for (int y = r.top; y < r.bottom; ++y)
            (y < py ? above : below) |= yellow(px, y);
        EXPECT_TRUE(left && right && above && below)
            << pressed.x << "," << pressed.y << ": " << left << right << above << below;
    }
}

TEST_F(OverheadMap, AStrokeIsSentInBatchesOfNineteenThatContinueFromTheLastPoint)
{
    ASSERT_TRUE(prepare(256, 256));
    render_canvas canvas(640, 480, _pixel_format_1555);
    const screen_rectangle r = open_and_draw(canvas);
    set_overhead_map_drawing_mode(1);
    // Switching drawing mode on tells teammates to open their maps.
    auto opened = sent_drawings();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].flags, 1);
    EXPECT_EQ(opened[0].entry_count, 0);

    // 30 points 11 pixels apart along a row: the first 19 are pending, the rest refused.
    for (int i = 0; i < 30; ++i) {
        input_action a = pointer_action(int16(r.left + 5 + 11 * (i % 20)), int16(r.top + 10 + 11 * (i / 20)),
                                        {_function_primary_button});
        EXPECT_EQ(handle_overhead_map_input(&a), 1);
    }
    overhead_map_globals *g = get_overhead_map_globals();
    EXPECT_EQ(g->pending_count, 19);
    // A redraw sends the batch with its (0, 0) end and keeps the last point pending.
    redraw_overhead_map_image();
    auto batch = sent_drawings();
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].entry_count, 20);
    EXPECT_EQ(batch[0].entries[19], 0);
    EXPECT_EQ(batch[0].entries[0], int16((5 << 8) | 10));
    ASSERT_EQ(g->pending_count, 1);
    EXPECT_EQ(g->pending[0].x, uint8(5 + 11 * 18));
    EXPECT_EQ(g->drawing_count, 20);
    // Releasing the button ends the stroke.
    input_action more = pointer_action(int16(r.left + 40), int16(r.top + 100), {_function_primary_button});
    handle_overhead_map_input(&more);
    step(1);
    auto end = sent_drawings();
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].entry_count, 3);   // the continued point, the new one, the end
    EXPECT_EQ(g->pending_count, 0);
    // The stroke is in the map bitmap in the drawing colour.
    EXPECT_EQ(*bitmap_pixel_address(g->map_bitmap, 50, 10), g->plain_slots[_overhead_map_drawing_slot]);
}

TEST_F(OverheadMap, TheDrawingKeepsItsLast200Points)
{
    ASSERT_TRUE(prepare(128, 128));
    std::vector<int16> points;
    for (int i = 0; i < 220; ++i)
        points.push_back(int16(((i % 250) + 1) << 8 | 7));
    add_overhead_map_drawing_points(3, 200, points.data());
    overhead_map_globals *g = get_overhead_map_globals();
    EXPECT_EQ(g->drawing_count, 200);
    add_overhead_map_drawing_points(3, 20, points.data() + 200);
    EXPECT_EQ(g->drawing_count, 200);
    EXPECT_EQ(g->drawing[0].x, 21);
    EXPECT_EQ(g->drawing[199].x, 220);
    // A received list of over 200 points keeps its last ones; flag 0x2 clears.
    clear_overhead_map_drawing(false);
    add_overhead_map_drawing_points(3, 220, points.data());
    EXPECT_EQ(g->drawing[0].x, 21);
    receive_overhead_map_drawing(3, 0x2, 0, nullptr);
    EXPECT_EQ(g->drawing_count, 0);
    EXPECT_TRUE(sent_drawings().empty());   // clearing for a teammate is not sent back
}

TEST_F(OverheadMap, DrawnIntoTheViewWithTheCameraTrapezoidAndOwnUnitsOnTop)
{
    get_screen_state()->depth = 32;
    get_screen_state()->pixel_format = _pixel_format_8888;
    ASSERT_TRUE(prepare(128, 128));
    render_canvas canvas(640, 480, _pixel_format_8888);
    const screen_rectangle r = open_and_draw(canvas);
    // Open, the picture is drawn at a quarter translucency over black: grey 180 is
    // darker but not black; outside the map nothing is drawn.
    const uint32 *row = reinterpret_cast<const uint32 *>(bitmap_pixel_address(&canvas.bitmap, 0, int16(r.top + 60)));
    EXPECT_EQ(row[10] & 0xFFFFFF, 0u);
    EXPECT_NE(row[r.left + 60] & 0xFFFFFF, 0u);
    // The camera's trapezoid: some pixel in the map is yellow-ish (red and green,
    // no blue) where the camera stands at the map's middle.
    int yellow = 0;
    for (int16 y = r.top; y < r.bottom; ++y) {
        const uint32 *p = reinterpret_cast<const uint32 *>(bitmap_pixel_address(&canvas.bitmap, 0, y));
        for (int16 x = r.left; x < r.right; ++x) {
            const uint32 c = p[x];
            if (((c >> 16) & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) < 0x40)
                ++yellow;
        }
    }
    EXPECT_GT(yellow, 20);

    // Dot order: own units (slot 4) are drawn last, after enemies, neutral and allies.
    overhead_map_dot dots[] = {{1, 4}, {2, 1}, {3, 5}, {4, 2}, {5, 7}, {6, 4}};
    heap_sort(dots, 6, sizeof(overhead_map_dot), compare_overhead_map_dots);
    const int16 expected_slots[] = {7, 1, 2, 5, 4, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dots[i].slot, expected_slots[i]) << i;
}

// The map's bitmap follows the view's scale: on a half-size view a 256-pixel picture
// covers 128 x 128 pixels and its 4-row band 2 rows; at full size all 256 and 4.
TEST_F(OverheadMap, OnAHalfSizeViewThePictureIsDrawnAtHalfSize)
{
    ASSERT_TRUE(prepare(256, 256));
    open_map();
    struct drawn {
        int16 left = 32767, top = 32767, right = -1, bottom = -1, band_rows = 0;
    };
    const auto draw_into = [](int16 w, int16 h, bool half, screen_rectangle *r) {
        render_canvas canvas(w, h, _pixel_format_1555);
        if (half)
            canvas.bitmap.flags |= _bitmap_half_size;
        view_data view = {};
        view.destination = &canvas.bitmap;
        draw_overhead_map(&view);
        *r = get_overhead_map_globals()->screen_rect;
        EXPECT_TRUE(canvas.guards_intact());
        drawn d;
        for (int16 y = 0; y < h; ++y) {
            const uint16 *row = reinterpret_cast<const uint16 *>(bitmap_pixel_address(&canvas.bitmap, 0, y));
            for (int16 x = 0; x < w; ++x) {
                if (!row[x])
                    continue;
                d.left = std::min(d.left, x), d.right = std::max<int16>(d.right, int16(x + 1));
                d.top = std::min(d.top, y), d.bottom = std::max<int16>(d.bottom, int16(y + 1));
            }
        }
        // The band's darker colour down the map's left column, away from the camera's
        // lines in its middle.
        const auto at = [&](int16 y) {
            return *reinterpret_cast<const uint16 *>(bitmap_pixel_address(&canvas.bitmap, int16(r->left + 2), y));
        };
        const uint16 band = at(r->top);
        EXPECT_NE(band, at(int16(r->bottom - 1)));
        for (int16 y = r->top; y < r->bottom && at(y) == band; ++y)
            ++d.band_rows;
        return d;
    };
    screen_rectangle r;
    const drawn half = draw_into(320, 240, true, &r);
    EXPECT_EQ(r.right - r.left, 128);
    EXPECT_EQ(r.bottom - r.top, 128);
    EXPECT_EQ(half.left, r.left);
    EXPECT_EQ(half.right, r.right);
    EXPECT_EQ(half.top, r.top);
    EXPECT_EQ(half.bottom, r.bottom);
    EXPECT_EQ(half.band_rows, 2);

    const drawn full = draw_into(640, 480, false, &r);
    EXPECT_EQ(r.right - r.left, 256);
    EXPECT_EQ(full.left, r.left);
    EXPECT_EQ(full.right, r.right);
    EXPECT_EQ(full.bottom, r.bottom);
    EXPECT_EQ(full.band_rows, 4);
}

TEST(ViewTrapezoid, CornersLieAheadAndAcrossTheFacing)
{
    if (!sine_table)
        initialize_world_math();
    const world_point2d p = {10000, 10000};
    world_point2d c[4];
    calculate_view_trapezoid(&p, 0, c);
    const world_point2d expected[4] = {{25360, 2320}, {25360, 17680}, {13072, 13584}, {13072, 6416}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(c[k].x, expected[k].x, 2) << k;
        EXPECT_NEAR(c[k].y, expected[k].y, 2) << k;
    }
}

} // namespace
} // namespace vask
