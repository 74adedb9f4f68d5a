// The mouse cursor the game draws itself: a frame of sequence 3 of the interface
// collection, chosen by a small index (0 the arrow) and drawn with its key point on
// the pointer into every frame, after the interface and before presentation. The
// game interface starts it and selects the map's cursor.
#pragma once

#include "cseries/hooks.h"
#include "graphics/drawing.h"

namespace vask {

constexpr int16 mouse_cursor_sequence = 3;
constexpr int16 maximum_mouse_cursor_size = 16;   // the hardware cursor's limit

// SDL's pointer in the window.
void read_sdl_pointer(int16 *x, int16 *y);

// What the cursor takes from the modules above it, registered by the program at
// start-up: the interface collection and colour table (the game interface; none and
// table 0 until then) and the pointer position (the input code; SDL's pointer until then).
struct mouse_cursor_hooks {
    hook<int16()> collection_index{"collection_index", [] { return int16(NONE); }};
    hook<int16()> color_table_index{"color_table_index"};
    hook<void(int16 *x, int16 *y)> mouse_position{"mouse_position", read_sdl_pointer};
};
mouse_cursor_hooks &get_mouse_cursor_hooks();

// Interface start-up.
void initialize_mouse_cursor();
// Each new map of the interface: cursor 0.
void set_default_mouse_cursor();
// When the interface disposes its map: the next selection rebuilds the cursor.
void forget_mouse_cursor();
void set_mouse_cursor(int16 n);
int16 get_mouse_cursor();
void build_mouse_cursor(int16 collection, int16 sequence, int16 color_table, int16 frame, int16 view);
// The frame drawing, after the interface.
void draw_mouse_cursor(bitmap_data *bitmap);

// The hardware cursor's 16 x 16 image of colour indices with its key point; the
// platform has no hardware cursor, so this is where the image stops.
const uint8 *get_mouse_cursor_image(point2d *key_point);

} // namespace vask
