// The accelerator interface for a system with only the software device: constant
// predicates, empty hooks, and the panel bitmaps that an accelerated view would
// draw the status and control bars from. Called by drawing, the screen, the
// renderer, collections and the dialog code.
#include "graphics/accelerator.h"

#include "cseries/machine.h"

#include <cstring>

namespace vask {

namespace {

// Written through the reference from get_panel_dialog_hooks. The panel functions below call its
// members without testing them, so they must be set before a non-null dialog is allocated or
// redrawn and before prepare_panel_bitmaps.
panel_dialog_hooks panel_dialogs{};
bool panels_prepared = false;

} // namespace

bool rasterizer_kind_is_hardware(int16 kind)
{
    return kind >= 1 && kind <= 4;
}

bool pixel_format_is_accelerated(int16 pixel_format)
{
    return pixel_format >= 5 && pixel_format <= 8;
}

int16 accelerator_is_ready() { return 1; }
int16 accelerator_device_has_options(int16) { return 0; }
int16 accelerator_mode_has_options(int16) { return 0; }
bool accelerator_needs_square_textures() { return false; }

bitmap_data *accelerator_get_world_bitmap(const screen_rectangle *) { return nullptr; }
bitmap_data *accelerator_get_screen_bitmap(const screen_rectangle *) { return nullptr; }
int16 accelerator_draw_dialog_item(void *) { return 0; }
int16 accelerator_draw_dialog_panel(void *) { return 0; }
void accelerator_new_map() {}
void accelerator_render_hook() {}
void accelerator_bitmap_loaded(bitmap_data *) {}
void accelerator_preload_hook() {}
void accelerator_release_world_bitmap() {}
void accelerator_release_screen_bitmap() {}
void accelerator_update_screen() {}
void accelerator_copy_frame(void *, bitmap_data *) {}
void accelerator_begin_frame() {}
void accelerator_end_frame(int32) {}
void accelerator_draw_text(bitmap_data *, const char *, int16, int16, int16, uint32, int16, uint16) {}
void accelerator_draw_rectangle(bitmap_data *, const screen_rectangle *, uint32) {}
void accelerator_draw_bitmap(bitmap_data *, point2d, const bitmap_data *, const screen_rectangle *, const void *,
                             uint16)
{
}
void accelerator_draw_polygon(const point2d *, int16, bitmap_data *, uint32) {}
void accelerator_draw_line(bitmap_data *, uint32, point2d, point2d) {}

panel_dialog_hooks &get_panel_dialog_hooks() { return panel_dialogs; }

void allocate_panel_bitmap(void *dialog)
{
    // A dialog that already has a bitmap keeps it, so its rectangle is read only once, when the
    // bitmap is made.
    if (!dialog || panel_dialogs.get_panel_bitmap(dialog))
        return;
    screen_rectangle rectangle = {0, 0, 0, 0};
    panel_dialogs.get_dialog_rect(dialog, &rectangle);
    // A negative width counts as 0, and an odd one goes up to the next even number (101 becomes
    // 102), which keeps each row of 16-bit pixels a multiple of 4 bytes (204).
    const int32 width = (max_of<int32>(rectangle_width(&rectangle), 0) + 1) & ~1;
    const int32 height = max_of<int32>(rectangle_height(&rectangle), 0);
    // The row size, 2 * width, is passed as an int16: the widest even value let through, 16382,
    // gives 32764, while 16384 would give 32768 and overflow.
    if (width > 16383)
        return;
    // Always 16-bit pixels, in whatever format the screen has; cleared by new_bitmap.
    bitmap_data *bitmap = new_bitmap(int16(width), int16(height), int16(2 * width), _pixel_format_565, 0);
    if (!bitmap)
        return;
    bitmap->pixel_format = panel_dialogs.screen_pixel_format();
    panel_dialogs.set_panel_bitmap(dialog, bitmap);
}

void redraw_panel_bitmap(void *dialog)
{
    allocate_panel_bitmap(dialog);
    // Read back through the hook because allocation returns nothing and may have left the dialog
    // without a bitmap.
    bitmap_data *bitmap = dialog ? panel_dialogs.get_panel_bitmap(dialog) : nullptr;
    if (!bitmap)
        return;
    // With flag bit 0 set, everything below row 0 is cleared before drawing and row 0 keeps its
    // pixels. A bitmap 204 bytes per row and 40 high clears 39 * 204 = 7956 bytes, which relies on
    // the rows being contiguous.
    if ((panel_dialogs.get_dialog_flags(dialog) & 1) && bitmap->height > 1)
        std::memset(bitmap_pixel_address(bitmap, 0, 1), 0, size_t(bitmap->height - 1) * size_t(bitmap->bytes_per_row));
    panel_dialogs.draw_dialog(bitmap, dialog);
}

void prepare_panel_bitmaps()
{
    if (panels_prepared)
        return;
    void *bars[2] = {panel_dialogs.get_status_bar_dialog(), panel_dialogs.get_control_bar_dialog()};
    for (void *dialog : bars) {
        if (!dialog)
            continue;
        redraw_panel_bitmap(dialog);
        panel_dialogs.update_dialog(dialog);
    }
    // Set even when a bar was missing or got no bitmap, so later calls do nothing until
    // invalidate_panel_bitmaps.
    panels_prepared = true;
}

void invalidate_panel_bitmaps()
{
    // The bitmaps stay attached to their dialogs; the next prepare_panel_bitmaps redraws into
    // them.
    panels_prepared = false;
}

bool panel_bitmaps_prepared()
{
    return panels_prepared;
}

} // namespace vask
