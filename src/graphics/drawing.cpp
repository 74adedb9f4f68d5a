// 2-D drawing primitives and rectangle utilities. Interface, text and overlay code
// call these on the main thread, into the screen's drawing bitmaps or off-screen
// bitmaps; accelerated pixel formats are handed to the accelerator hooks instead.
#include "graphics/drawing.h"

#include "graphics/accelerator.h"

#include <algorithm>
#include <cstdlib>

namespace vask {

namespace {

// Draws solid colours into bitmaps in software and does the rectangle arithmetic that layout
// needs. The primitives share one path: refuse unsuitable bitmaps, hand accelerated formats to the
// hooks, turn the colour into a pixel value, pick a blend level, clip, and write through plot or
// fill_row_span. Those two do no bounds checks of their own, so clipping has to come first.
// Outlines and polylines are made of draw_line calls, which walk a line_stepper that begin_line
// must set up before step_line is called.
struct bounds {
    int32 left, top, right, bottom;   // right and bottom exclusive
};

// The result may be inverted when the clip lies outside the bitmap: a clip of 700 to 800 on a
// width of 640 gives left 700, right 640. Callers must test left against right, or each point
// against both, so that nothing is drawn.
bounds clip_bounds(const bitmap_data *bitmap, const screen_rectangle *clip)
{
    bounds b{0, 0, bitmap->width, bitmap->height};
    if (clip) {
        b.left = max_of<int32>(clip->left, 0);
        b.top = max_of<int32>(clip->top, 0);
        b.right = min_of<int32>(clip->right, bitmap->width);
        b.bottom = min_of<int32>(clip->bottom, bitmap->height);
    }
    return b;
}

// One of the four flags is enough to refuse, and so is a null bitmap, so callers may read the
// bitmap's fields once this returns false.
bool refuses_drawing(const bitmap_data *bitmap)
{
    constexpr uint16 refused = _bitmap_run_length_encoded | _bitmap_index_alpha | _bitmap_alpha_sprite |
                               _bitmap_not_drawable;
    return !bitmap || (bitmap->flags & refused);
}

// The formats fill_row_span can write. 8-bit index bitmaps are left out, and draw_line admits them
// separately.
bool format_is_filled(int16 format)
{
    return format == _pixel_format_1555 || format == _pixel_format_565 || format == _pixel_format_8888;
}

// The level's 32 x 32 table, or null for opaque drawing. A translucent call without
// a table draws opaque rather than reading through a null table.
const uint8 *level_table_for(uint16 translucency, transparency_table table)
{
    if (translucency == 0 || !table)
        return nullptr;
    // The top four bits choose one of 16 tables of 1024 bytes: 32768 gives level 8 at offset 8192,
    // and 65535 gives level 15 at 15360, the last one. Values from 1 to 4095 still blend, through
    // level 0.
    return table + (translucency >> 12) * 1024;
}

// left and right count pixels, not bytes, because the row is cast before they are added. The
// format is a template argument so that the loop does not choose it again at each pixel. left must
// not exceed right.
template <typename pixel, int16 format>
void fill_span(uint8 *row, int32 left, int32 right, uint32 value, const uint8 *level)
{
    pixel *p = reinterpret_cast<pixel *>(row) + left;
    pixel *end = reinterpret_cast<pixel *>(row) + right;
    if (!level) {
        std::fill(p, end, pixel(value));
        return;
    }
    for (; p < end; ++p)
        *p = pixel(blend_in_format<format>(*p, value, level));
}

void fill_row_span(bitmap_data *bitmap, int32 y, int32 left, int32 right, uint32 value, const uint8 *level)
{
    // The address is that of column 0; fill_span adds left itself.
    uint8 *row = bitmap_pixel_address(bitmap, 0, int16(y));
    switch (bitmap->pixel_format) {
    case _pixel_format_1555: fill_span<uint16, _pixel_format_1555>(row, left, right, value, level); break;
    case _pixel_format_565: fill_span<uint16, _pixel_format_565>(row, left, right, value, level); break;
    // Safe as the 32-bit case only because callers let through just the formats format_is_filled
    // accepts.
    default: fill_span<uint32, _pixel_format_8888>(row, left, right, value, level); break;
    }
}

// The point must already lie inside the bitmap, which draw_line checks before each call.
void plot(bitmap_data *bitmap, int32 x, int32 y, uint32 value, const uint8 *level)
{
    uint8 *address = bitmap_pixel_address(bitmap, int16(x), int16(y));
    switch (bitmap->pixel_format) {
    case _pixel_format_index:
        *address = uint8(value);
        break;
    case _pixel_format_8888: {
        uint32 *p = reinterpret_cast<uint32 *>(address);
        *p = level ? blend_pixel(bitmap->pixel_format, *p, value, level) : value;
        break;
    }
    // Takes the two 16-bit formats; draw_line has turned all others away by now.
    default: {
        uint16 *p = reinterpret_cast<uint16 *>(address);
        *p = uint16(level ? blend_pixel(bitmap->pixel_format, *p, value, level) : value);
        break;
    }
    }
}

// One side of a polygon, covering rows y_top up to but not including y_bottom. x starts at the top
// vertex and is moved on as rows are drawn.
struct polygon_edge {
    int32 y_top, y_bottom;
    int64 x;        // 16.16
    // Needs 64 bits: a 65535-pixel difference between two 16-bit coordinates, shifted by 16, does
    // not fit in 32.
    int64 slope;    // 16.16 per row
};

} // namespace

void set_rectangle(screen_rectangle *r, int16 left, int16 top, int16 right, int16 bottom)
{
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
}

void set_point2d(point2d *p, int16 x, int16 y)
{
    p->x = x;
    p->y = y;
}

int16 rectangle_width(const screen_rectangle *r)
{
    return int16(r->right - r->left);
}

int16 rectangle_height(const screen_rectangle *r)
{
    return int16(r->bottom - r->top);
}

// Each side moves, so the width shrinks by twice dx; a negative dx grows it. Nothing stops the
// sides from crossing: 0 to 10 inset by 6 becomes 6 to 4, which intersect_rectangles treats as
// empty.
void inset_rectangle(screen_rectangle *r, int16 dx, int16 dy)
{
    r->left = int16(r->left + dx);
    r->right = int16(r->right - dx);
    r->top = int16(r->top + dy);
    r->bottom = int16(r->bottom - dy);
}

void offset_rectangle(screen_rectangle *r, int16 dx, int16 dy)
{
    r->left = int16(r->left + dx);
    r->right = int16(r->right + dx);
    r->top = int16(r->top + dy);
    r->bottom = int16(r->bottom + dy);
}

bool intersect_rectangles(const screen_rectangle *a, const screen_rectangle *b, screen_rectangle *out)
{
    // Built in a local so that out may be the same rectangle as a or b, as in draw_rectangle.
    screen_rectangle r;
    r.top = max_of(a->top, b->top);
    r.left = max_of(a->left, b->left);
    r.bottom = min_of(a->bottom, b->bottom);
    r.right = min_of(a->right, b->right);
    // Rectangles that only share an edge do not intersect; out is then zeroed, not left as it was.
    if (r.left < r.right && r.top < r.bottom) {
        *out = r;
        return true;
    }
    *out = screen_rectangle{0, 0, 0, 0};
    return false;
}

// Right and bottom are exclusive: a span of 0 to 10 holds 0 and 9 but not 10, so a point on a
// shared edge belongs to one neighbour only.
bool point_in_rectangle(const screen_rectangle *r, const point2d *p)
{
    return r->left <= p->x && p->x < r->right && r->top <= p->y && p->y < r->bottom;
}

void center_rectangle_in_rectangle(const screen_rectangle *outer, const screen_rectangle *inner,
                                   screen_rectangle *out, int16 mode)
{
    const int32 outer_width = rectangle_width(outer), outer_height = rectangle_height(outer);
    const int32 inner_width = rectangle_width(inner), inner_height = rectangle_height(inner);
    int32 left, top;
    switch (mode) {
    case _center_both:
        // The halves are rounded separately, which can differ by a pixel from halving the
        // difference: 100 and 51 give 50 - 25 = 25, where 49 / 2 would give 24.
        left = outer->left + outer_width / 2 - inner_width / 2;
        top = outer->top + outer_height / 2 - inner_height / 2;
        break;
    case _center_across_third_down:
        left = outer->left + (outer_width - inner_width) / 2;
        // One third of the spare height goes above: 120 rows inside 480 leave 360, so the top is
        // 120 down.
        top = outer->top + (outer_height - inner_height) / 3;
        break;
    // An unknown mode returns the inner rectangle where it stands.
    default:
        *out = *inner;
        return;
    }
    set_rectangle(out, int16(left), int16(top), int16(left + inner_width), int16(top + inner_height));
}

void fit_rectangle_in_rectangle(const screen_rectangle *outer, const screen_rectangle *inner,
                                screen_rectangle *out, int16 scale)
{
    const int32 outer_width = rectangle_width(outer), outer_height = rectangle_height(outer);
    const int32 inner_width = rectangle_width(inner), inner_height = rectangle_height(inner);
    int32 width = 0, height = 0;
    // An empty inner rectangle has no proportions: it fits as an empty rectangle.
    if (inner_width > 0 && inner_height > 0) {
        // Compares proportions by cross products, so no fraction is lost. When outer is the taller
        // shape its width is the limit, otherwise its height: a 50 x 50 inner in 200 x 100
        // compares 5000 with 10000, takes height 100 and gets width 100.
        if (outer_height * inner_width > outer_width * inner_height) {
            width = outer_width;
            height = outer_width * inner_height / inner_width;
        } else {
            height = outer_height;
            width = outer_height * inner_width / inner_height;
        }
    }
    // Scaled after fitting, so a scale of 128 halves the fitted size: 100 becomes 50. A scale
    // above 256 makes it larger than outer.
    width = (width * scale) >> 8;
    height = (height * scale) >> 8;
    // Only the size matters here; the position comes from centring it below.
    screen_rectangle sized;
    set_rectangle(&sized, 0, 0, int16(width), int16(height));
    center_rectangle_in_rectangle(outer, &sized, out, _center_both);
}

uint32 pixel_value_for_color(int16 pixel_format, const rgb_color *color, uint16 translucency)
{
    // Channels are 16 bits wide, and each format keeps their top bits: red 0x8000 in 1555 becomes
    // 0x4000, which is 16 of 31.
    const uint32 red = color->red, green = color->green, blue = color->blue;
    switch (pixel_format) {
    case _pixel_format_1555:
        return ((red >> 1) & 0x7C00) | ((green >> 6) & 0x3E0) | (blue >> 11);
    case _pixel_format_565:
        return (red & 0xF800) | ((green >> 5) & 0x7E0) | (blue >> 11);
    case _pixel_format_8888:
        return ((red << 8) & 0xFF0000) | (green & 0xFF00) | (blue >> 8);
    case _pixel_format_index:
        return red & 0xFF;
    default:
        // Alpha is the reverse of translucency: 0 gives 255 and 32768 gives 127. A format that is
        // neither listed nor accelerated gives 0.
        if (pixel_format_is_accelerated(pixel_format))
            return ((red << 8) & 0xFF0000) | (green & 0xFF00) | (blue >> 8) |
                   (uint32((65535 - translucency) >> 8) << 24);
        return 0;
    }
}

// Chooses the format on every call, which suits single pixels; spans use blend_in_format directly.
// Any other format returns the source value unblended.
uint32 blend_pixel(int16 pixel_format, uint32 d, uint32 s, const uint8 *t)
{
    switch (pixel_format) {
    case _pixel_format_1555: return blend_in_format<_pixel_format_1555>(d, s, t);
    case _pixel_format_565: return blend_in_format<_pixel_format_565>(d, s, t);
    case _pixel_format_8888: return blend_in_format<_pixel_format_8888>(d, s, t);
    default: return s;
    }
}

void begin_line(line_stepper *line, point2d p0, point2d p1)
{
    // The points are passed by value, so the caller's stay in order. Horizontal lines are not
    // swapped and may walk leftwards.
    if (p0.y > p1.y)
        std::swap(p0, p1);
    const int32 dx = p1.x - p0.x, dy = p1.y - p0.y;
    line->x = p0.x;
    line->y = p0.y;
    line->x1 = p1.x;
    line->y1 = p1.y;
    // 32-bit state: the 16-bit doubling of a long line's deltas would overflow.
    line->ax = 2 * std::abs(dx);
    line->ay = 2 * std::abs(dy);
    line->sx = dx > 0 ? 1 : dx < 0 ? -1 : 0;
    line->sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    // Equal deltas count as y-major, so exact diagonals and single points take the second half of
    // step_line.
    line->x_major = line->ax > line->ay;
    // The sign of the error says whether a minor step is due. For dx 10 and dy 3, ax is 20, ay is
    // 6 and the error starts at 6 - 10 = -4.
    line->error = line->x_major ? line->ay - line->ax / 2 : line->ax - line->ay / 2;
}

// Both halves do the same work with the axes exchanged, so a change to one must be made in the
// other. The end is tested on the major coordinate alone, as that one moves on every step.
bool step_line(line_stepper *line, int16 step)
{
    if (line->x_major) {
        if (line->x == line->x1)
            return false;
        // Stops as soon as a minor step is due, without taking it; the next call makes it. With ax
        // 20 and ay 6, an error of -12 runs two pixels, to 0.
        if (step == _line_step_run && line->error < 0) {
            while (line->error < 0 && line->x != line->x1) {
                line->x += line->sx;
                line->error += line->ay;
            }
            return true;
        }
        // The minor move comes first, decided by the error left from the step before. With dx 10
        // and dy 3 the error goes -4, 2, -12: the second step is the first to change y.
        if (line->error >= 0) {
            line->y += line->sy;
            line->error -= line->ax;
        }
        line->x += line->sx;
        line->error += line->ay;
        return true;
    }
    if (line->y == line->y1)
        return false;
    if (step == _line_step_run && line->error < 0) {
        while (line->error < 0 && line->y != line->y1) {
            line->y += line->sy;
            line->error += line->ax;
        }
        return true;
    }
    if (line->error >= 0) {
        line->x += line->sx;
        line->error -= line->ay;
    }
    line->y += line->sy;
    line->error += line->ax;
    return true;
}

void draw_line(bitmap_data *bitmap, const rgb_color *color, uint16 translucency, transparency_table table,
               const screen_rectangle *clip, point2d p0, point2d p1)
{
    if (refuses_drawing(bitmap))
        return;
    const int16 format = bitmap->pixel_format;
    if (pixel_format_is_accelerated(format)) {
        accelerator_draw_line(bitmap, pixel_value_for_color(format, color, translucency), p0, p1);
        return;
    }
    // 8-bit index bitmaps are allowed here, unlike in the filled shapes; remaining formats draw
    // nothing.
    if (!format_is_filled(format) && format != _pixel_format_index)
        return;
    const uint32 value = pixel_value_for_color(format, color, translucency);
    // Indices do not blend: 8-bit lines are drawn opaque.
    const uint8 *level = format == _pixel_format_index ? nullptr : level_table_for(translucency, table);
    const bounds b = clip_bounds(bitmap, clip);

    line_stepper line;
    begin_line(&line, p0, p1);
    // The point is tested and plotted before the first step, so both ends are drawn and a line of
    // equal points gives one pixel.
    do {
        // Clipping is done point by point along the full walk, so a clip hides pixels but never
        // shifts the ones that remain.
        if (line.x >= b.left && line.x < b.right && line.y >= b.top && line.y < b.bottom)
            plot(bitmap, line.x, line.y, value, level);
    } while (step_line(&line, _line_step_one));
}

void frame_rectangle(bitmap_data *bitmap, const rgb_color *color, const screen_rectangle *rectangle,
                     const screen_rectangle *clip, uint16 translucency, transparency_table table)
{
    const int16 left = rectangle->left, top = rectangle->top;
    // draw_line includes its end points while right and bottom are exclusive, hence the minus one:
    // a rectangle of 0 to 10 is framed from 0 to 9.
    const int16 right = int16(rectangle->right - 1), bottom = int16(rectangle->bottom - 1);
    draw_line(bitmap, color, translucency, table, clip, {left, top}, {right, top});
    draw_line(bitmap, color, translucency, table, clip, {right, top}, {right, bottom});
    draw_line(bitmap, color, translucency, table, clip, {right, bottom}, {left, bottom});
    draw_line(bitmap, color, translucency, table, clip, {left, bottom}, {left, top});
}

void draw_closed_polyline(bitmap_data *bitmap, const rgb_color *color, const screen_rectangle *clip,
                          uint16 translucency, transparency_table table, const point2d *points, int16 count)
{
    // The remainder joins the last point to the first: three points give 0-1, 1-2 and 2-0. With a
    // count of 0 the loop does not run, so there is no division by zero.
    for (int16 i = 0; i < count; ++i)
        draw_line(bitmap, color, translucency, table, clip, points[i], points[(i + 1) % count]);
}

// A scanline fill: it builds a list of edges sorted by top row, then on each row collects the
// edges crossing it, sorts them by x, fills between pairs and moves their x on by one row.
void draw_polygon(bitmap_data *bitmap, const rgb_color *color, const screen_rectangle *clip, uint16 translucency,
                  transparency_table table, const point2d *points, int16 count)
{
    if (refuses_drawing(bitmap) || !points || count <= 0)
        return;
    const int16 format = bitmap->pixel_format;
    if (pixel_format_is_accelerated(format)) {
        accelerator_draw_polygon(points, count, bitmap, pixel_value_for_color(format, color, translucency));
        return;
    }
    if (!format_is_filled(format))
        return;

    // The edge list, sorted by top row; a new edge goes before the first whose top
    // is not above its own.
    polygon_edge edges[maximum_polygon_edges];
    int32 edge_count = 0;
    for (int16 i = 0; i < count; ++i) {
        // Each edge runs from the previous point to this one; the first uses the last point, which
        // closes the outline.
        point2d a = points[i == 0 ? count - 1 : i - 1];
        point2d b = points[i];
        // Horizontal edges add no crossing, and skipping them keeps the slope's division from
        // dividing by zero.
        if (a.y == b.y)
            continue;
        if (a.y > b.y)
            std::swap(a, b);
        // More edges than the table holds is a caller's error; the polygon is not drawn.
        if (edge_count == maximum_polygon_edges)
            return;
        polygon_edge edge;
        edge.y_top = a.y;
        edge.y_bottom = b.y;
        edge.x = int64(a.x) << 16;
        // Pixels per row in 16.16: from (0,0) to (10,4) gives 655360 / 4 = 163840, or 2.5.
        edge.slope = (int64(b.x - a.x) << 16) / (b.y - a.y);
        int32 at = 0;
        while (at < edge_count && edges[at].y_top < edge.y_top)
            ++at;
        // Opens a slot by moving the later edges up by one; the full-table test above guarantees
        // the room.
        std::copy_backward(edges + at, edges + edge_count, edges + edge_count + 1);
        edges[at] = edge;
        ++edge_count;
    }
    if (edge_count == 0)
        return;

    const bounds b = clip_bounds(bitmap, clip);
    const uint32 value = pixel_value_for_color(format, color, translucency);
    const uint8 *level = level_table_for(translucency, table);
    // The list is sorted, so edges[0] holds the polygon's top row.
    const int32 first_row = max_of<int32>(max_of<int32>(edges[0].y_top, 0), b.top);
    // Edges that start above the first drawn row are moved on to it: 4 rows at 2.5 add 10 pixels.
    // Without this a clipped polygon would be drawn with its top vertices' x.
    for (int32 i = 0; i < edge_count; ++i)
        if (edges[i].y_top < first_row)
            edges[i].x += int64(first_row - edges[i].y_top) * edges[i].slope;

    polygon_edge *active[maximum_polygon_edges];
    for (int32 y = first_row; y < b.bottom; ++y) {
        int32 active_count = 0;
        for (int32 i = 0; i < edge_count; ++i) {
            polygon_edge *edge = &edges[i];
            // The bottom row is excluded, so where one edge ends and the next begins only one is
            // counted, and the crossings stay paired.
            if (edge->y_top > y || y >= edge->y_bottom)
                continue;
            int32 at = 0;
            while (at < active_count && active[at]->x < edge->x)
                ++at;
            std::copy_backward(active + at, active + active_count, active + active_count + 1);
            active[at] = edge;
            ++active_count;
        }
        // A closed outline has crossings on every row from its top to its bottom, so a row with
        // none lies past the end.
        if (active_count == 0)
            break;
        for (int32 i = 0; i + 1 < active_count; i += 2) {
            // The left side rounds down and the right side up, so partly covered pixels are
            // filled: 2.5 to 7.25 fills pixels 2 to 7.
            const int32 left = max_of<int32>(int32(active[i]->x >> 16), b.left);
            const int32 right = min_of<int32>(int32((active[i + 1]->x + 0xFFFF) >> 16), b.right);
            if (left < right)
                fill_row_span(bitmap, y, left, right, value, level);
        }
        // Only edges in use move on; those further down must still hold their top vertex's x when
        // their first row comes.
        for (int32 i = 0; i < active_count; ++i)
            active[i]->x += active[i]->slope;
    }
}

void draw_rectangle(bitmap_data *bitmap, const rgb_color *color, const screen_rectangle *rectangle,
                    const screen_rectangle *clip, uint16 translucency, transparency_table table)
{
    if (refuses_drawing(bitmap) || !rectangle)
        return;
    // A copy, since clipping changes it; the accelerator hook gets the clipped rectangle.
    screen_rectangle r = *rectangle;
    if (clip && !intersect_rectangles(&r, clip, &r))
        return;
    const int16 format = bitmap->pixel_format;
    if (pixel_format_is_accelerated(format)) {
        accelerator_draw_rectangle(bitmap, &r, pixel_value_for_color(format, color, translucency));
        return;
    }
    if (!format_is_filled(format))
        return;
    // Still needed after the clip, because the clip may be null or reach beyond the bitmap.
    const int32 left = pin<int32>(r.left, 0, bitmap->width), right = pin<int32>(r.right, 0, bitmap->width);
    const int32 top = pin<int32>(r.top, 0, bitmap->height), bottom = pin<int32>(r.bottom, 0, bitmap->height);
    // Only the width needs a test: fill_span requires left not to exceed right, while an empty
    // height simply gives the loop no rows.
    if (right <= left)
        return;
    const uint32 value = pixel_value_for_color(format, color, translucency);
    const uint8 *level = level_table_for(translucency, table);
    for (int32 y = top; y < bottom; ++y)
        fill_row_span(bitmap, y, left, right, value, level);
}

} // namespace vask
