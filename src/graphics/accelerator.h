// The accelerator interface: the hooks through which drawing, the screen and the
// renderer would hand their work to a hardware rasterizer (kinds 1 to 4). This
// system has only the software device, so the hooks do nothing or answer constants;
// the panel bitmaps, the accelerated path's copies of the status and control bars,
// are real.
#pragma once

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

// What the panel bitmaps need of the dialog toolkit and the game interface, which
// register it at start-up (they sit above graphics). Dialogs are opaque here.
struct panel_dialog_procedures {
    void *(*get_status_bar_dialog)();
    void *(*get_control_bar_dialog)();
    bitmap_data *(*get_panel_bitmap)(void *dialog);
    void (*set_panel_bitmap)(void *dialog, bitmap_data *bitmap);   // the dialog frees it with free_memory
    void (*get_dialog_rect)(void *dialog, screen_rectangle *rectangle);
    uint32 (*get_dialog_flags)(void *dialog);
    void (*draw_dialog)(bitmap_data *destination, void *dialog);
    void (*update_dialog)(void *dialog);   // the dialog's own update into the screen
};
void set_panel_dialog_procedures(const panel_dialog_procedures *procedures);

void allocate_panel_bitmap(void *dialog);
void redraw_panel_bitmap(void *dialog);
void prepare_panel_bitmaps();     // by the view drawing, for accelerated formats
void invalidate_panel_bitmaps();  // at map start, when the texture mappers are chosen
bool panel_bitmaps_prepared();

} // namespace vask
