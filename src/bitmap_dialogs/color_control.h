// The colour control ('colr'): a colour wheel (hue by angle, saturation by distance
// from the centre) at the current brightness, a brightness bar and a swatch of the
// current colour; dragging in the wheel or the bar changes the colour.
#pragma once

#include "bitmap_dialogs/dialogs.h"

namespace vask {

struct color_control {
    rgb_color color;
    screen_rectangle wheel_rect;
    screen_rectangle bar_rect;
    screen_rectangle swatch_rect;
};

dialog_message_result color_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);

// The three parts laid out in a definition's rectangle.
void layout_color_control(color_control *control, const screen_rectangle *rectangle);
color_control *get_color_control(dialog *d, int16 id);
void get_color_control_value(dialog *d, int16 id, rgb_color *color);
void set_color_control_value(dialog *d, int16 id, const rgb_color *color);
int32 color_control_click(dialog *d, int16 id, const input_action *action);
void draw_color_control(bitmap_data *port, dialog *d, int16 id);
void draw_color_wheel(bitmap_data *port, const screen_rectangle *square, uint16 value);
void draw_color_bar(bitmap_data *port, const screen_rectangle *bar, uint16 hue, uint16 saturation, uint16 low,
                    uint16 high);
int32 pick_color_wheel(const screen_rectangle *square, const point2d *point, uint16 *hue, uint16 *saturation);
int32 pick_color_bar(const screen_rectangle *bar, const point2d *point, uint16 *out, int32 low, int32 high);

} // namespace vask
