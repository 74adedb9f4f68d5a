// What the program registers for the drawing over the game view: the frame-rate
// overlay's line of text and the key help's boxes, text and half-size test, drawn
// with the interface fonts of the sample data into a view's bitmap.
#include "menu_fixture.h"

#include "graphics/bitmaps.h"
#include "graphics/screen.h"
#include "input/keyboard_configurations.h"
#include "render/render.h"

using namespace menu_test;

namespace {

// Draws into an off-screen 16-bit bitmap and judges the result by reading pixels back, so no
// window is needed. SetUp points the view at a fresh bitmap, which the fixture owns and TearDown
// frees. Each test fills the bitmap with a known colour before drawing, because the checks only
// tell changed pixels from that background.
struct overlay_drawing : menu_folder {
    bitmap_data *bitmap = nullptr;
    view_data view = {};

    void SetUp() override
    {
        menu_folder::SetUp();
        // A row is 1280 bytes: 640 pixels of two bytes each, which is why pixels are accessed as
        // uint16.
        bitmap = new_bitmap(640, 480, 1280, _pixel_format_1555, 0);
        ASSERT_NE(bitmap, nullptr);
        view.destination = bitmap;
    }

    void TearDown() override
    {
        free_memory(bitmap);
        menu_folder::TearDown();
    }

    uint16 pixel(int16 x, int16 y) const
    {
        return *reinterpret_cast<const uint16 *>(bitmap_pixel_address(bitmap, x, y));
    }

    void fill(uint16 value)
    {
        for (int16 y = 0; y < bitmap->height; ++y)
            for (int16 x = 0; x < bitmap->width; ++x)
                *reinterpret_cast<uint16 *>(bitmap_pixel_address(bitmap, x, y)) = value;
    }

    // Right and bottom are exclusive: {4, 4, 24, 200} covers rows 4 to 23 and columns 4 to 199.
    int lit_pixels(const screen_rectangle &r) const
    {
        int lit = 0;
        for (int16 y = r.top; y < r.bottom; ++y)
            for (int16 x = r.left; x < r.right; ++x)
                lit += pixel(x, y) != 0;
        return lit;
    }
};

} // namespace

TEST_F(overlay_drawing, TheFrameRateOverlayWritesItsLineAtTheTopOfTheView)
{
    fill(0);
    toggle_render_statistics();
    draw_render_statistics(&view);
    // The switch outlives the view, so a second toggle puts it back for later tests.
    toggle_render_statistics();
    EXPECT_GT(lit_pixels({4, 4, 24, 200}), 0) << "the overlay drew no text";
    EXPECT_EQ(lit_pixels({30, 0, 480, 640}), 0) << "the overlay drew below its line";
}

TEST_F(overlay_drawing, TheKeyHelpDarkensItsBoxesAndWritesBothNames)
{
    const keyboard_hooks &help = get_keyboard_hooks();
    EXPECT_FALSE(help.view_is_half_size(&view));
    view.flags |= _view_half_size;
    EXPECT_TRUE(help.view_is_half_size(&view));
    view.flags &= ~uint32(_view_half_size);

    const uint16 white = 0x7FFF;
    // Darkening shows only on a light background; a result of 0 would mean an opaque black box.
    fill(white);
    const screen_rectangle box = {100, 100, 122, 400};
    help.fill_box(&view, &box);
    EXPECT_NE(pixel(101, 105), white) << "the box is not darkened";
    EXPECT_NE(pixel(101, 105), 0) << "the box is not translucent";
    EXPECT_EQ(pixel(99, 105), white) << "the box spilled past its left side";

    fill(0);
    help.draw_text(&view, "Scroll", &box, 1, false);
    // Counted before the second name is drawn, so only "Scroll" can light these pixels; column 250
    // halves the box.
    const int left_half = lit_pixels({100, 100, 122, 250});
    help.draw_text(&view, "Up", &box, 1, true);
    EXPECT_GT(left_half, 0) << "the function's name was not written";
    EXPECT_GT(lit_pixels({100, 250, 122, 400}), 0) << "the key's name was not written at the right";
}
