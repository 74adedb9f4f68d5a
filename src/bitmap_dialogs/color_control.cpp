// The colour control: the 'colr' procedure, its layout, picking in the wheel and the
// bar, and drawing pixel by pixel (it is meant for small squares). The network set-up
// dialogs use it to pick player colours.
#include "bitmap_dialogs/color_control.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "cseries/world_math.h"
#include "input/action_queue.h"

#include <cmath>
#include <cstring>

namespace vask {

namespace {

// Lays out, draws and handles clicks for a control that sets a colour by hue and saturation in a
// wheel and by brightness in a bar. The create message makes a zeroed record that becomes the
// item's private data; the default procedure frees it on dispose. The record stores the colour as
// RGB, and a click or a draw converts it to HSV, with hue, saturation and value in the red, green
// and blue fields. The picking functions repeat the arithmetic of the drawing functions, so the
// two must change together or a click will give another colour than the pixel under it.
constexpr int16 part_gap = 3;
const rgb_color black = {0, 0, 0, 0};

} // namespace

void layout_color_control(color_control *control, const screen_rectangle *rectangle)
{
    // The longer side sets the size, shared out as four units and the gap. For a side of 103, q is
    // 25: the wheel is 75 by 75, the bar runs from left + 78 to left + 103 and the swatch from top
    // + 78 to top + 103.
    const int32 s = max_of<int32>(rectangle_width(rectangle), rectangle_height(rectangle));
    // A side under 7 gives q = 0, which leaves all three rectangles empty, so no point can be
    // picked.
    const int32 q = max_of<int32>((s - 3) / 4, 0);
    const int16 left = rectangle->left, top = rectangle->top;
    set_rectangle(&control->wheel_rect, left, top, int16(left + 3 * q), int16(top + 3 * q));
    set_rectangle(&control->bar_rect, int16(left + 3 * q + part_gap), top, int16(left + 4 * q + part_gap),
                  int16(top + 3 * q));
    set_rectangle(&control->swatch_rect, left, int16(top + 3 * q + part_gap), int16(left + 4 * q + part_gap),
                  int16(top + 4 * q + part_gap));
}

dialog_message_result color_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        color_control *control = static_cast<color_control *>(allocate_memory(sizeof(color_control)));
        if (!control)
            return 0;
        // The zeroed record starts as black with no flags set.
        std::memset(control, 0, sizeof *control);
        layout_color_control(control, &static_cast<dialog_item_create_parameters *>(parameters)->definition->rect);
        return reinterpret_cast<dialog_message_result>(control);
    }
    case _item_click:
        // A nonzero answer makes hit_dialog_item start a flash, and the end of that flash reports
        // the new colour to the dialog's item-hit procedure.
        return dialog_message_result(
            color_control_click(d, item_id, static_cast<dialog_item_action_parameters *>(parameters)->action));
    case _item_draw:
        draw_color_control(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id);
        return 0;
    default:
        // Dispose arrives here too: the default procedure frees the private data, so the record
        // has to come from allocate_memory.
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

color_control *get_color_control(dialog *d, int16 id) { return static_cast<color_control *>(get_dialog_item_data(d, id)); }

void get_color_control_value(dialog *d, int16 id, rgb_color *color)
{
    if (color_control *control = get_color_control(d, id))
        *color = control->color;
}

void set_color_control_value(dialog *d, int16 id, const rgb_color *color)
{
    if (color_control *control = get_color_control(d, id)) {
        control->color = *color;
        redraw_dialog_item(d, id);
    }
}

int32 color_control_click(dialog *d, int16 id, const input_action *action)
{
    color_control *control = get_color_control(d, id);
    // Only a held button picks, so the event that releases it changes nothing and reports no hit.
    if (!control || !test_input_action_bit(action, _function_primary_button))
        return 0;
    rgb_color hsv;
    rgb_to_hsv(&control->color, &hsv);
    // All three start from the current colour, so a pick in the wheel keeps the brightness and a
    // pick in the bar keeps hue and saturation.
    uint16 hue = hsv.red, saturation = hsv.green, value = hsv.blue;
    const point2d point = {action->pointer_x, action->pointer_y};
    bool picked = false;
    if (point_in_rectangle(&control->wheel_rect, &point))
        picked = pick_color_wheel(&control->wheel_rect, &point, &hue, &saturation) != 0;
    else if (point_in_rectangle(&control->bar_rect, &point))
        picked = pick_color_bar(&control->bar_rect, &point, &value, 0, 65535) != 0;
    if (!picked)
        return 0;
    set_hsv_color(&hsv, hue, saturation, value);
    // Set after set_hsv_color, so that the flags of the current colour are the ones handed to the
    // conversion.
    hsv.flags = control->color.flags;
    hsv_to_rgb(&hsv, &control->color);
    redraw_dialog_item(d, id);
    return 1;
}

void draw_color_control(bitmap_data *port, dialog *d, int16 id)
{
    color_control *control = get_color_control(d, id);
    if (!control)
        return;
    rgb_color hsv;
    rgb_to_hsv(&control->color, &hsv);
    // The wheel is drawn at the current brightness and the bar at the current hue and saturation,
    // so a pick in either one changes how the other looks.
    draw_color_wheel(port, &control->wheel_rect, hsv.blue);
    draw_color_bar(port, &control->bar_rect, hsv.red, hsv.green, 0, 65535);
    draw_rectangle(port, &control->color, &control->swatch_rect, nullptr, 0, nullptr);
    frame_rectangle(port, &black, &control->swatch_rect, nullptr, 0, nullptr);
}

void draw_color_wheel(bitmap_data *port, const screen_rectangle *square, uint16 value)
{
    const int32 n = min_of<int32>(rectangle_width(square), rectangle_height(square));
    const int32 radius = n / 2;
    // Only the pixels the port holds are worked out: a large square costs no more
    // than the port it is drawn into.
    const int32 first_i = max_of<int32>(0, -square->left), last_i = min_of<int32>(n, port->width - square->left);
    const int32 first_j = max_of<int32>(0, -square->top), last_j = min_of<int32>(n, port->height - square->top);
    for (int32 j = first_j; j < last_j; ++j) {
        for (int32 i = first_i; i < last_i; ++i) {
            const int32 dx = i - radius, dy = j - radius;
            const int32 d = integer_square_root(uint32(dx * dx + dy * dy));
            // Leaves the corners of the square unpainted. It also protects the division below:
            // with a radius of 0 every pixel is skipped here.
            if (d >= radius)
                continue;
            rgb_color hsv, rgb;
            // As d is below radius, the saturation stays under 65536: with a radius of 37, d = 18
            // gives 31882 and d = 36 gives 63766.
            set_hsv_color(&hsv, direction_angle2d(dx, dy), uint16(d * 65536 / radius), value);
            hsv_to_rgb(&hsv, &rgb);
            const point2d p = {int16(square->left + i), int16(square->top + j)};
            draw_line(port, &rgb, 0, nullptr, nullptr, p, p);
        }
    }
}

void draw_color_bar(bitmap_data *port, const screen_rectangle *bar, uint16 hue, uint16 saturation, uint16 low,
                    uint16 high)
{
    const bool across = rectangle_width(bar) > rectangle_height(bar);
    const int32 length = across ? rectangle_width(bar) : rectangle_height(bar);
    const int32 origin = across ? bar->left : bar->top;
    const int32 room = across ? port->width : port->height;
    for (int32 k = max_of<int32>(0, -origin); k < min_of<int32>(length, room - origin); ++k) {
        rgb_color hsv, rgb;
        // The last step stays just short of high: for a length of 75 and 0 to 65535, k = 74 gives
        // 64661. An empty bar never enters the loop, so length is not 0 here.
        set_hsv_color(&hsv, hue, saturation, uint16(low + int64(k) * (int32(high) - low) / length));
        hsv_to_rgb(&hsv, &rgb);
        point2d a, b;
        if (across) {
            a = {int16(bar->left + k), bar->top};
            b = {int16(bar->left + k), int16(bar->bottom - 1)};
        } else {
            a = {bar->left, int16(bar->top + k)};
            b = {int16(bar->right - 1), int16(bar->top + k)};
        }
        draw_line(port, &rgb, 0, nullptr, nullptr, a, b);
    }
}

int32 pick_color_wheel(const screen_rectangle *square, const point2d *point, uint16 *hue, uint16 *saturation)
{
    const int32 n = min_of<int32>(rectangle_width(square), rectangle_height(square));
    const int32 radius = n / 2;
    const int32 dx = point->x - square->left - radius, dy = point->y - square->top - radius;
    // The squares are summed as doubles, so a distant point cannot overflow. The root is cut to a
    // whole number, as in the drawing.
    const int32 d = int32(std::sqrt(double(dx) * dx + double(dy) * dy));
    // A point in a corner of the square is no pick, and hue and saturation keep their values.
    if (d >= radius)
        return 0;
    *hue = direction_angle2d(dx, dy);
    *saturation = uint16(d * 65536 / radius);
    return 1;
}

int32 pick_color_bar(const screen_rectangle *bar, const point2d *point, uint16 *out, int32 low, int32 high)
{
    const bool across = rectangle_width(bar) > rectangle_height(bar);
    const int32 length = across ? rectangle_width(bar) : rectangle_height(bar);
    const int32 offset = across ? point->x - bar->left : point->y - bar->top;
    // Tested before the division; the caller's value is then left as it was.
    if (length <= 0)
        return 0;
    *out = uint16(pin<int64>(low + int64(high - low) * offset / length, 0, 65535));
    return 1;
}

} // namespace vask
