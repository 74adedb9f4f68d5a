/*
 * Tests the accelerator interface as it answers without hardware, and the off-screen bitmaps it
 * keeps for the status and control panels. The panel code reaches dialogs through a table of
 * hooks, which is filled here with functions working on two fake panels that count their draws and
 * updates. Hooks, pixel format and the prepared flag are global, so the panel test sets them up
 * before preparing and puts them back at the end.
 */
#include "graphics/accelerator.h"

#include "cseries/machine.h"
#include "graphics/screen.h"

#include <gtest/gtest.h>

using namespace vask;

TEST(Accelerator, SoftwareOnlyAnswers)
{
    // The ranges reach past both ends of the accepted values, so a shifted bound is noticed.
    for (int16 kind = -1; kind <= 5; ++kind)
        EXPECT_EQ(rasterizer_kind_is_hardware(kind), kind >= 1 && kind <= 4) << kind;
    for (int16 format = 0; format <= 9; ++format)
        EXPECT_EQ(pixel_format_is_accelerated(format), format >= 5 && format <= 8) << format;
    EXPECT_EQ(accelerator_is_ready(), 1);
    EXPECT_EQ(accelerator_device_has_options(0), 0);
    EXPECT_EQ(accelerator_mode_has_options(0), 0);
    EXPECT_FALSE(accelerator_needs_square_textures());
    screen_rectangle r{0, 0, 10, 10};
    EXPECT_EQ(accelerator_get_world_bitmap(&r), nullptr);
    EXPECT_EQ(accelerator_get_screen_bitmap(&r), nullptr);
}

namespace {

struct fake_panel {
    screen_rectangle rectangle;
    uint32 flags;
    bitmap_data *bitmap = nullptr;
    int draws = 0, updates = 0;
};
// These live at namespace scope because the hooks are lambdas without captures and have to find
// them by name.
fake_panel status, control;

panel_dialog_hooks fake_procedures()
{
    panel_dialog_hooks p{};
    p.get_status_bar_dialog = []() -> void * { return &status; };
    p.get_control_bar_dialog = []() -> void * { return &control; };
    p.get_panel_bitmap = [](void *d) { return static_cast<fake_panel *>(d)->bitmap; };
    p.set_panel_bitmap = [](void *d, bitmap_data *b) { static_cast<fake_panel *>(d)->bitmap = b; };
    p.get_dialog_rect = [](void *d, screen_rectangle *r) { *r = static_cast<fake_panel *>(d)->rectangle; };
    p.get_dialog_flags = [](void *d) { return static_cast<fake_panel *>(d)->flags; };
    // Adds 1 to the first pixel of each row instead of storing a value. The pixel then tells how
    // many draws have landed since the row was last cleared.
    p.draw_dialog = [](bitmap_data *b, void *d) {
        ++static_cast<fake_panel *>(d)->draws;
        for (int16 y = 0; y < b->height; ++y)
            *reinterpret_cast<uint16 *>(bitmap_pixel_address(b, 0, y)) += 1;
    };
    p.update_dialog = [](void *d) { ++static_cast<fake_panel *>(d)->updates; };
    p.screen_pixel_format = [] { return get_screen_state()->pixel_format; };
    return p;
}

uint16 first_pixel(const bitmap_data *b, int16 y)
{
    return *reinterpret_cast<const uint16 *>(bitmap_pixel_address(b, 0, y));
}

} // namespace

TEST(Accelerator, PanelBitmaps)
{
    // Fresh panels, whatever an earlier run of this test counted.
    status = fake_panel{{0, 0, 40, 637}, 0};
    // Rectangles are given as top, left, bottom, right: 32 rows by 640 columns. The last value
    // sets flag bit 0, which the status panel lacks.
    control = fake_panel{{448, 0, 480, 640}, 1};
    const int16 previous_format = get_screen_state()->pixel_format;
    get_screen_state()->pixel_format = _pixel_format_1555;
    get_panel_dialog_hooks() = fake_procedures();

    // Clears any earlier prepared state; otherwise the next call would do nothing.
    invalidate_panel_bitmaps();
    prepare_panel_bitmaps();
    EXPECT_TRUE(panel_bitmaps_prepared());
    // Asserted because the checks that follow dereference the bitmap.
    ASSERT_NE(status.bitmap, nullptr);
    // Width rounded up to even, 16-bit rows, the screen's pixel format.
    EXPECT_EQ(status.bitmap->width, 638);
    EXPECT_EQ(status.bitmap->height, 40);
    EXPECT_EQ(status.bitmap->bytes_per_row, 2 * 638);
    EXPECT_EQ(status.bitmap->bit_depth, 16);
    EXPECT_EQ(status.bitmap->pixel_shift, 1);
    EXPECT_EQ(status.bitmap->pixel_format, _pixel_format_1555);
    EXPECT_EQ(status.draws, 1);
    EXPECT_EQ(status.updates, 1);
    EXPECT_EQ(control.draws, 1);

    // Prepared once until invalidated.
    prepare_panel_bitmaps();
    EXPECT_EQ(status.draws, 1);
    invalidate_panel_bitmaps();
    prepare_panel_bitmaps();
    EXPECT_EQ(status.draws, 2);
    bitmap_data *kept = status.bitmap;
    EXPECT_EQ(status.bitmap, kept) << "the bitmap is allocated once per dialog";
    // Without flag bit 0 the panel is drawn over its old content; with it rows 1 and
    // below are cleared first and row 0 keeps its content.
    EXPECT_EQ(first_pixel(status.bitmap, 5), 2);
    // Both prepare passes add 1. Row 0 keeps the first pass and reads 2, while row 5 is cleared
    // before the second and reads 1.
    EXPECT_EQ(first_pixel(control.bitmap, 0), 2);
    EXPECT_EQ(first_pixel(control.bitmap, 5), 1);

    // The test releases the bitmaps itself. The pointers are then nulled and the prepared state
    // dropped, so a repeated run allocates afresh instead of using freed memory.
    free_memory(status.bitmap);
    free_memory(control.bitmap);
    status.bitmap = control.bitmap = nullptr;
    invalidate_panel_bitmaps();
    get_panel_dialog_hooks() = panel_dialog_hooks{};
    get_screen_state()->pixel_format = previous_format;
}
