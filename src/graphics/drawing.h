// 2-D drawing: the rectangle and point utilities of all interface layout, and the
// solid-colour primitives (lines, outlines, polylines, convex polygons, filled
// rectangles), opaque or translucent through a transparency table. Drawn in software
// into bitmaps on the main thread by the interface, text and overlay code.
#pragma once

#include "cseries/rectangles.h"
#include "graphics/bitmaps.h"

namespace vask {

// A transparency table: 16 levels of 32 x 32 bytes, the byte at level x 1024 + d x 32
// + s blending source channel s over destination channel d. A translucency t
// (0 opaque .. 65535) uses level t >> 12.
using transparency_table = const uint8 *;
constexpr int32 transparency_table_size = 16 * 32 * 32;

void set_rectangle(screen_rectangle *r, int16 left, int16 top, int16 right, int16 bottom);
void set_point2d(point2d *p, int16 x, int16 y);
int16 rectangle_width(const screen_rectangle *r);
int16 rectangle_height(const screen_rectangle *r);
void inset_rectangle(screen_rectangle *r, int16 dx, int16 dy);
void offset_rectangle(screen_rectangle *r, int16 dx, int16 dy);
bool intersect_rectangles(const screen_rectangle *a, const screen_rectangle *b, screen_rectangle *out);
bool point_in_rectangle(const screen_rectangle *r, const point2d *p);

enum center_mode : int16 {
    _center_both = 0,
    _center_across_third_down = 1,
};
void center_rectangle_in_rectangle(const screen_rectangle *outer, const screen_rectangle *inner,
                                   screen_rectangle *out, int16 mode);
// scale is 8.8 fixed point, 256 = 1.0.
void fit_rectangle_in_rectangle(const screen_rectangle *outer, const screen_rectangle *inner,
                                screen_rectangle *out, int16 scale);

// The opaque pixel value of a colour in a destination format (for 8-bit
// destinations the red field's low byte is the colour index; accelerated formats
// carry the alpha of the translucency in the top byte).
uint32 pixel_value_for_color(int16 pixel_format, const rgb_color *color, uint16 translucency);

// New pixel from source value s over destination pixel d at a level's 32 x 32 table.
uint32 blend_pixel(int16 pixel_format, uint32 d, uint32 s, const uint8 *level_table);

// The same rule for a format known where the loop is written: per-pixel loops choose
// the format once and call this, which the compiler keeps inline.
template <int16 format>
inline uint32 blend_in_format(uint32 d, uint32 s, const uint8 *t)
{
    auto blend = [t](uint32 dc, uint32 sc) { return uint32(t[(dc & 31) * 32 + (sc & 31)]); };
    if constexpr (format == _pixel_format_1555)
        return (blend(d >> 10, s >> 10) << 10) | (blend(d >> 5, s >> 5) << 5) | blend(d, s);
    else if constexpr (format == _pixel_format_565)
        // Green keeps its top five bits; the lowest green bit becomes 0.
        return (blend(d >> 11, s >> 11) << 11) | (blend(d >> 6, s >> 6) << 6) | blend(d, s);
    else
        return 0xFF000000u | (blend(d >> 19, s >> 19) << 19) | (blend(d >> 11, s >> 11) << 11) |
               (blend(d >> 3, s >> 3) << 3);
}

// The drawing calls. A clip may be null (the whole bitmap); a translucency of 0 is
// opaque and needs no table.
void draw_line(bitmap_data *bitmap, const rgb_color *color, uint16 translucency, transparency_table table,
               const screen_rectangle *clip, point2d p0, point2d p1);
void frame_rectangle(bitmap_data *bitmap, const rgb_color *color, const screen_rectangle *rectangle,
                     const screen_rectangle *clip, uint16 translucency, transparency_table table);
void draw_closed_polyline(bitmap_data *bitmap, const rgb_color *color, const screen_rectangle *clip,
                          uint16 translucency, transparency_table table, const point2d *points, int16 count);
void draw_polygon(bitmap_data *bitmap, const rgb_color *color, const screen_rectangle *clip, uint16 translucency,
                  transparency_table table, const point2d *points, int16 count);
void draw_rectangle(bitmap_data *bitmap, const rgb_color *color, const screen_rectangle *rectangle,
                    const screen_rectangle *clip, uint16 translucency, transparency_table table);

// A polygon fill takes at most this many non-horizontal edges.
constexpr int16 maximum_polygon_edges = 32;

// The Bresenham walk of draw_line, for callers that step along a line themselves.
struct line_stepper {
    int32 x, y;           // the current point
    int32 x1, y1;         // the end point
    int32 ax, ay, sx, sy;
    int32 error;
    bool x_major;
};

// Starts at the upper of the two points (lines are walked top to bottom).
void begin_line(line_stepper *line, point2d p0, point2d p1);

enum line_step : int16 {
    _line_step_one = 0,   // one step
    _line_step_run = 1,   // along the major axis up to the next change of the minor one
};
// Advances the walk; false (and no move) when the current point is the end point.
bool step_line(line_stepper *line, int16 step);

} // namespace vask
