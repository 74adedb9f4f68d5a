// Registers the panel bitmaps' dialogs (the toolkit's rectangle, flags, drawing and
// the offscreen bitmap each dialog keeps) and the frame-rate overlay's line of text.
// The status and control bars are not built yet: their entries keep answering none.
#include "program/graphics_hooks.h"

#include "bitmap_dialogs/dialogs.h"
#include "cseries/machine.h"
#include "graphics/accelerator.h"
#include "graphics/bitmap_text.h"
#include "graphics/screen.h"
#include "interface/interface.h"

namespace vask {

namespace {

dialog *as_dialog(void *d) { return static_cast<dialog *>(d); }

// The dialog frees the bitmap it keeps when it is disposed.
void set_panel_bitmap(void *d, bitmap_data *bitmap)
{
    if (as_dialog(d)->offscreen_bitmap && as_dialog(d)->offscreen_bitmap != bitmap)
        free_memory(as_dialog(d)->offscreen_bitmap);
    as_dialog(d)->offscreen_bitmap = bitmap;
}

void draw_overlay_text(bitmap_data *destination, const char *text, const screen_rectangle *rectangle)
{
    const rgb_color white = {65535, 65535, 65535, 0};
    draw_text(destination, nullptr, rectangle, nullptr, get_interface_font(_interface_font_text), _style_plain,
              &white, text, 0, 0);
}

} // namespace

void register_graphics_hooks()
{
    panel_dialog_hooks &panels = get_panel_dialog_hooks();
    panels.get_panel_bitmap = [](void *d) { return as_dialog(d)->offscreen_bitmap; };
    panels.set_panel_bitmap = set_panel_bitmap;
    panels.get_dialog_rect = [](void *d, screen_rectangle *rectangle) { get_dialog_rect(as_dialog(d), rectangle); };
    panels.get_dialog_flags = [](void *d) { return uint32(as_dialog(d)->flags); };
    panels.draw_dialog = [](bitmap_data *destination, void *d) { draw_dialog(destination, as_dialog(d)); };
    panels.update_dialog = [](void *d) { redraw_dialog(as_dialog(d)); };
    panels.screen_pixel_format = [] { return get_screen_state()->pixel_format; };

    get_screen_hooks().draw_text = draw_overlay_text;
}

} // namespace vask
