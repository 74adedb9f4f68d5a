// The accelerator interface: the hooks through which drawing, the screen and the
// renderer would hand their work to a hardware rasterizer (kinds 1 to 4). This
// system has only the software device, so the hooks do nothing or answer constants;
// the panel bitmaps, the accelerated path's copies of the status and control bars,
// are real.
#pragma once

#include "cseries/hooks.h"
#include "cseries/machine.h"
#include "graphics/drawing.h"

namespace vask {

// Predicates.
bool rasterizer_kind_is_hardware(int16 kind);          // memory pool set-up
bool pixel_format_is_accelerated(int16 pixel_format);  // every drawing call
int16 accelerator_is_ready();                           // game flow
int16 accelerator_device_has_options(int16 device);    // screen preferences page
int16 accelerator_mode_has_options(int16 device);      // screen preferences page
bool accelerator_needs_square_textures();               // bitmap texture sizes

// Hooks of the hardware path; with the software device none of them is reached.
bitmap_data *accelerator_get_world_bitmap(const screen_rectangle *rectangle);
bitmap_data *accelerator_get_screen_bitmap(const screen_rectangle *rectangle);
int16 accelerator_draw_dialog_item(void *item);
int16 accelerator_draw_dialog_panel(void *panel);
void accelerator_new_map();                  // when a map begins
void accelerator_render_hook();
void accelerator_bitmap_loaded(bitmap_data *bitmap);
void accelerator_preload_hook();
void accelerator_release_world_bitmap();
void accelerator_release_screen_bitmap();
void accelerator_update_screen();
void accelerator_copy_frame(void *pixels, bitmap_data *header);
void accelerator_begin_frame();
void accelerator_end_frame(int32 value);
void accelerator_draw_text(bitmap_data *destination, const char *text, int16 length, int16 x, int16 y,
                           uint32 color, int16 font, uint16 style);
void accelerator_draw_rectangle(bitmap_data *destination, const screen_rectangle *rectangle, uint32 color);
void accelerator_draw_bitmap(bitmap_data *destination, point2d point, const bitmap_data *source,
                             const screen_rectangle *clip, const void *shading_table, uint16 translucency);
void accelerator_draw_polygon(const point2d *points, int16 count, bitmap_data *destination, uint32 color);
void accelerator_draw_line(bitmap_data *destination, uint32 color, point2d p0, point2d p1);

// What the panel bitmaps need of the dialog toolkit and the game interface (they sit
// above graphics), registered by the program at start-up. Dialogs are opaque here;
// until registered there are no bars and a panel bitmap is kept by no dialog.
struct panel_dialog_hooks {
    hook<void *()> get_status_bar_dialog{"get_status_bar_dialog"};
    hook<void *()> get_control_bar_dialog{"get_control_bar_dialog"};
    hook<bitmap_data *(void *dialog)> get_panel_bitmap{"get_panel_bitmap"};
    // The dialog keeps the bitmap and frees it with free_memory.
    hook<void(void *dialog, bitmap_data *bitmap)> set_panel_bitmap{
        "set_panel_bitmap", [](void *, bitmap_data *bitmap) { free_memory(bitmap); }};
    hook<void(void *dialog, screen_rectangle *rectangle)> get_dialog_rect{"get_dialog_rect"};
    hook<uint32(void *dialog)> get_dialog_flags{"get_dialog_flags"};
    hook<void(bitmap_data *destination, void *dialog)> draw_dialog{"draw_dialog"};
    hook<void(void *dialog)> update_dialog{"update_dialog"};   // the dialog's own update into the screen
    // The screen's pixel format, which the panels take; 5-6-5 until registered.
    hook<int16()> screen_pixel_format{"screen_pixel_format", [] { return int16(_pixel_format_565); }};
};
panel_dialog_hooks &get_panel_dialog_hooks();

void allocate_panel_bitmap(void *dialog);
void redraw_panel_bitmap(void *dialog);
void prepare_panel_bitmaps();     // by the view drawing, for accelerated formats
void invalidate_panel_bitmaps();  // at map start, when the texture mappers are chosen
bool panel_bitmaps_prepared();

} // namespace vask
