// Bitmap blits: pictures copied into a destination bitmap (plain or run-length
// rows, colour indices through a shading table, 16- and 32-bit pixels, alpha
// sprites, opaque or translucent, clipped, halved for the low-detail screen), one
// frame of a collection sequence placed in a rectangle, the nine-piece window frame,
// and the doubling copy of the low-detail view. Used by the interface, the dialog
// toolkit, the cursor and the frame presentation.
#pragma once

#include "graphics/drawing.h"

namespace vask {

// Draws source with its top-left pixel at point. shading_table holds 256 pixels of
// the destination's size (u16 for 16-bit, u32 for 32-bit destinations); colour
// index sources and alpha sprites need it, direct-colour sources do not.
void draw_bitmap(bitmap_data *destination, point2d point, const bitmap_data *source, const screen_rectangle *clip,
                 const void *shading_table, uint16 translucency, transparency_table table);

enum draw_shape_flags : uint16 {
    _shape_left = 0x1,
    _shape_right = 0x2,            // wins over 0x1; neither: centred across
    _shape_top = 0x4,
    _shape_bottom = 0x8,           // 0x4 wins; neither: centred down
    _shape_at_key_point = 0x10,    // the key point goes where the bitmap's centre would
    _shape_shading_table_given = 0x20,   // colors is a ready shading table
    _shape_return_rectangle = 0x40,      // the rectangle becomes the one drawn
};

// One frame of a collection sequence in a rectangle. Without 0x20, colors is a list
// of replacement colours, one per colour range (maximum_replacement_colors), or null,
// for a single table in the screen's format.
void draw_shape(bitmap_data *destination, int16 collection, int16 sequence, int16 view, int16 frame,
                screen_rectangle *rectangle, const screen_rectangle *clip, const void *colors, uint16 translucency,
                int16 transparency_table_index, uint16 flags, int16 inset);

// Covers a rectangle with the nine pieces (centre, corners, edges) of a sequence.
void draw_shape_frame(bitmap_data *destination, int16 collection, int16 sequence, int16 view,
                      const screen_rectangle *rectangle, const screen_rectangle *clip, const rgb_color *colors,
                      uint16 translucency, int16 transparency_table_index);

// Every source pixel becomes 2 x 2 destination pixels (16-bit or 32-bit sources).
// Only what fits in the destination is drawn. Works in place when the source is the
// bottom-right quarter of the destination (the low-detail view).
void blit_bitmap_doubled(const bitmap_data *source, bitmap_data *destination);

// Reverses every row of a plain 8-bit or 16-bit bitmap in place.
void mirror_bitmap_horizontally(bitmap_data *bitmap);

} // namespace vask
