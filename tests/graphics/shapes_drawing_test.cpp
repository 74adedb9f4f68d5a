// draw_shape's placement, the nine-piece frame and the mouse cursor on generated
// collections.
#include "graphics/bitmap_blits.h"
#include "graphics/mouse_cursor.h"

#include "screen_helpers.h"
#include "shapes_fixture.h"

using namespace vask;
using namespace shapes_test;

namespace {

uint16 pack_1555(const rgb_color &c)
{
    return uint16(((c.red >> 1) & 0x7C00) | ((c.green >> 6) & 0x3E0) | ((c.blue >> 11) & 31));
}

// Colour i of the test collections: a distinct colour per index.
std::vector<rgb_color> distinct_colors()
{
    std::vector<rgb_color> colors;
    for (int i = 0; i < 256; ++i)
        colors.push_back(rgb_color{uint16((i * 37 % 32) << 11), uint16((i * 11 % 32) << 11), uint16((i / 8) << 11), 0});
    return colors;
}

// Sequence 0: the nine pieces, frame k a solid bitmap of index 10 + k (corners and
// edges 3 x 3, the centre 4 x 4); sequence 1: the centre alone; sequence 2: one
// 5 x 7 frame with its key point at (2, 3), where index 99 is; sequence 3: a 17 x 10
// frame.
built_collection frame_collection()
{
    built_collection c;
    c.colors = distinct_colors();
    for (int k = 0; k < 9; ++k) {
        const int16 size = k == 0 ? 4 : 3;
        c.bitmaps.push_back(solid_bitmap("piece", size, size, uint8(10 + k)));
        built_frame f;
        f.bitmap_index = int16(k);
        c.frames.push_back(f);
    }
    built_sequence nine;
    nine.name = "frame";
    nine.frames_per_view = 9;
    for (int16 k = 0; k < 9; ++k)
        nine.frames.push_back(k);
    c.sequences.push_back(nine);
    built_sequence centre;
    centre.name = "centre";
    centre.frames.push_back(0);
    c.sequences.push_back(centre);

    c.bitmaps.push_back(pattern_bitmap("arrow", 5, 7, [](int x, int y) { return x == 2 && y == 3 ? 99 : (x + y) % 2 ? 50 : 0; }));
    built_frame arrow;
    arrow.bitmap_index = 9;
    arrow.key_point = {2, 3};
    c.frames.push_back(arrow);
    built_sequence pointer;
    pointer.name = "pointer";
    pointer.frames.push_back(9);
    c.sequences.push_back(pointer);

    c.bitmaps.push_back(solid_bitmap("large", 17, 10, 60));
    built_frame large;
    large.bitmap_index = 10;
    c.frames.push_back(large);
    built_sequence big;
    big.name = "large";
    big.frames.push_back(10);
    c.sequences.push_back(big);
    return c;
}

int16 test_collection_index = NONE;
int16 cursor_x = 0, cursor_y = 0;

} // namespace

class ShapeDrawing : public ShapesTest {
protected:
    int16 c = NONE;
    void SetUp() override
    {
        ShapesTest::SetUp();
        add_collection("fram", frame_collection());
        new_map();
        c = load_collection(four_cc("fram"));
        ASSERT_NE(c, NONE);
        test_collection_index = c;
    }
    uint16 color_pixel(int index) const { return pack_1555(get_collection_color_table(c)->colors[index]); }
};

TEST_F(ShapeDrawing, NinePieceFrame)
{
    bitmap_pointer b = make_bitmap(_pixel_format_1555, 30, 24);
    screen_rectangle r;
    set_rectangle(&r, 2, 2, 23, 17);   // edges of whole tiles: 15 across, 9 down
    draw_shape_frame(b.get(), c, 0, 0, &r, nullptr, nullptr, 0, 0);
    struct {
        int x, y, piece;
    } expected[] = {
        {2, 2, 1}, {4, 4, 1},       // top-left corner
        {22, 2, 2}, {20, 4, 2},     // top-right
        {2, 16, 3}, {22, 16, 4},    // bottom corners
        {10, 2, 5}, {19, 4, 5},     // top edge between the corners
        {2, 9, 6},                  // left edge
        {10, 16, 7}, {22, 9, 8},    // bottom and right edges
        {10, 9, 0},                 // the tiled centre
    };
    for (const auto &e : expected)
        EXPECT_EQ(pixel_at(b.get(), e.x, e.y), color_pixel(10 + e.piece)) << e.x << ", " << e.y;
    EXPECT_EQ(pixel_at(b.get(), 1, 1), 0u);
    EXPECT_EQ(pixel_at(b.get(), 23, 9), 0u);   // tiles stop at the drawing area
    EXPECT_EQ(pixel_at(b.get(), 10, 17), 0u);

    // A sequence of one frame draws only the tiled centre.
    fill_bitmap(b.get(), 0);
    draw_shape_frame(b.get(), c, 1, 0, &r, nullptr, nullptr, 0, 0);
    EXPECT_EQ(pixel_at(b.get(), 2, 2), color_pixel(10));
    EXPECT_EQ(pixel_at(b.get(), 22, 16), color_pixel(10));

    // Clipped to a smaller area.
    fill_bitmap(b.get(), 0);
    screen_rectangle clip;
    set_rectangle(&clip, 0, 0, 10, 10);
    draw_shape_frame(b.get(), c, 0, 0, &r, &clip, nullptr, 0, 0);
    EXPECT_EQ(pixel_at(b.get(), 2, 2), color_pixel(11));
    EXPECT_EQ(pixel_at(b.get(), 10, 2), 0u);
}

TEST_F(ShapeDrawing, Placement)
{
    bitmap_pointer b = make_bitmap(_pixel_format_1555, 40, 30);
    struct {
        uint16 flags;
        int16 left, top;
    } placements[] = {
        {0, 10 + 10 - 2, 5 + 8 - 3},               // centred: left + width / 2 - 5 / 2
        {_shape_left | _shape_top, 12, 7},         // with the inset of 2
        {_shape_right | _shape_left, 30 - 5 - 2, 5 + 8 - 3},   // right wins
        {_shape_bottom, 18, 21 - 7 - 2},
        {_shape_top | _shape_bottom, 18, 7},       // top wins
        {_shape_at_key_point, 18 + 2 - 2, 10 + 3 - 3},
    };
    for (const auto &p : placements) {
        screen_rectangle r;
        set_rectangle(&r, 10, 5, 30, 21);
        draw_shape(b.get(), c, 2, 0, 0, &r, nullptr, nullptr, 0, 0, uint16(p.flags | _shape_return_rectangle), 2);
        EXPECT_EQ(r.left, p.left) << p.flags;
        EXPECT_EQ(r.top, p.top) << p.flags;
        EXPECT_EQ(rectangle_width(&r), 5);
        EXPECT_EQ(rectangle_height(&r), 7);
        EXPECT_EQ(pixel_at(b.get(), r.left + 2, r.top + 3), color_pixel(99)) << p.flags;
    }
    // A ready table is used as it is.
    std::vector<uint16> table(256, 0x7FFF);
    fill_bitmap(b.get(), 0);
    screen_rectangle r;
    set_rectangle(&r, 0, 0, 5, 7);
    draw_shape(b.get(), c, 2, 0, 0, &r, nullptr, table.data(), 0, 0, _shape_shading_table_given, 0);
    EXPECT_EQ(pixel_at(b.get(), 2, 3), 0x7FFFu);
}

TEST_F(ShapeDrawing, CursorKeyPointOnThePointer)
{
    mouse_cursor_hooks &cursor_hooks = get_mouse_cursor_hooks();
    cursor_hooks.collection_index = [] { return test_collection_index; };
    cursor_hooks.color_table_index = [] { return int16(0); };
    cursor_hooks.mouse_position = [](int16 *x, int16 *y) { *x = cursor_x, *y = cursor_y; };
    initialize_mouse_cursor();

    // Sequence 3 of the interface collection: here the 17 x 10 frame is frame 0 of
    // sequence 3, the arrow of sequence 2 is built directly.
    build_mouse_cursor(c, 2, 0, 0, 0);
    point2d key;
    const uint8 *image = get_mouse_cursor_image(&key);
    EXPECT_EQ(key.x, 2);
    EXPECT_EQ(key.y, 3);
    EXPECT_EQ(image[3 * 16 + 2], 99);
    EXPECT_EQ(image[3 * 16 + 7], 0);   // past the frame's width

    bitmap_pointer b = make_bitmap(_pixel_format_1555, 64, 48);
    cursor_x = 40, cursor_y = 30;
    draw_mouse_cursor(b.get());
    EXPECT_EQ(pixel_at(b.get(), 40, 30), color_pixel(99));
    EXPECT_EQ(pixel_at(b.get(), 39, 29), color_pixel(50));
    EXPECT_EQ(pixel_at(b.get(), 38, 27), 0u);   // index 0 is transparent
    // Near the edge only the visible part is drawn.
    cursor_x = 0, cursor_y = 0;
    draw_mouse_cursor(b.get());
    EXPECT_EQ(pixel_at(b.get(), 0, 0), color_pixel(99));

    // Selecting cursors: the current index again does nothing; after forgetting,
    // the same index is rebuilt from sequence 3 (the 17 x 10 frame: a message, and
    // still drawn).
    set_mouse_cursor(0);
    EXPECT_EQ(get_mouse_cursor(), 0);
    screen_test::captured_stderr captured;
    set_mouse_cursor(0);
    forget_mouse_cursor();
    set_mouse_cursor(0);
    const std::string text = captured.text();
    size_t count = 0;
    for (size_t at = text.find("mouse cursor larger than #16x#16"); at != std::string::npos;
         at = text.find("mouse cursor larger than #16x#16", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
    fill_bitmap(b.get(), 0);
    cursor_x = 20, cursor_y = 20;
    draw_mouse_cursor(b.get());
    EXPECT_EQ(pixel_at(b.get(), 20, 20), color_pixel(60));
    get_mouse_cursor_hooks() = mouse_cursor_hooks{};
}
