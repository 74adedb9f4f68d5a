// Sliders: the 'slid' procedure, dragging the thumb while the button is held and
// drawing it from the dialog art. The registry hands it items.
#include "bitmap_dialogs/slider_control.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/bitmap_blits.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"

#include <cstring>

namespace vask {

// Lets the user drag a thumb along an item to choose a value between two limits. Click messages go
// to track_slider, which first takes hold of the thumb and on later events turns the pointer's
// position into a value; they answer 0 while the button is held and 1 on release. The grab field
// carries this state between events, 0 for held and NONE for free, and also picks the thumb's
// picture. slider_thumb_rect does the opposite conversion, value to position, for both tracking
// and drawing.
dialog_message_result slider_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        slider_control *slider = static_cast<slider_control *>(allocate_memory(sizeof(slider_control)));
        if (!slider)
            return 0;
        std::memset(slider, 0, sizeof *slider);
        slider->signature = slider_control_signature;
        slider->grab = int16(NONE);
        return reinterpret_cast<dialog_message_result>(slider);
    }
    case _item_dispose:
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    case _item_click: {
        const input_action *action = static_cast<dialog_item_action_parameters *>(parameters)->action;
        track_slider(d, item_id, action);
        return test_input_action_bit(action, _function_primary_button) ? 0 : 1;
    }
    case _item_draw:
        draw_slider(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

slider_control *get_slider_control(dialog *d, int16 id) { return static_cast<slider_control *>(get_dialog_item_data(d, id)); }

int32 get_slider_value(dialog *d, int16 id)
{
    slider_control *slider = get_slider_control(d, id);
    return slider ? slider->value : 0;
}

void set_slider_value(dialog *d, int16 id, int32 value)
{
    // The value is stored as given, without a check against the range or a redraw;
    // slider_thumb_rect pins the thumb to the track when it is drawn.
    if (slider_control *slider = get_slider_control(d, id))
        slider->value = value;
}

void set_slider_range(dialog *d, int16 id, int32 minimum, int32 maximum)
{
    if (slider_control *slider = get_slider_control(d, id)) {
        slider->minimum = minimum;
        slider->maximum = maximum;
    }
}

// Gives the frame of the thumb art: 0 at rest, 1 held, 2 disabled. Disabled wins even over a thumb
// that is held.
int16 slider_thumb_state(dialog *d, int16 id, int32 enabled)
{
    slider_control *slider = get_slider_control(d, id);
    if (!enabled)
        return 2;
    return slider && slider->grab == 0 ? int16(1) : int16(0);
}

bool slider_thumb_rect(dialog *d, int16 id, screen_rectangle *thumb)
{
    slider_control *slider = get_slider_control(d, id);
    dialog_item *item = get_dialog_item(d, id);
    if (!slider || !item)
        return false;
    const int64 travel = int64(rectangle_width(&item->rect)) - slider_thumb_width;
    const int64 range = int64(slider->maximum) - slider->minimum;
    *thumb = item->rect;
    // Without a range or room to travel the thumb has no position to stand for.
    const bool movable = travel > 0 && range != 0;
    // With 100 pixels of travel and a range of 0 to 10, value 5 gives 5 * 100 / 10 = 50. A
    // reversed range works too: from 10 to 0 it is (5 - 10) * 100 / -10 = 50. The 64-bit products
    // keep wide ranges from overflowing.
    const int64 offset = movable ? (int64(slider->value) - slider->minimum) * travel / range : 0;
    thumb->left = int16(item->rect.left + pin<int64>(offset, 0, max_of<int64>(travel, 0)));
    thumb->right = int16(thumb->left + slider_thumb_width);
    return movable;
}

void track_slider(dialog *d, int16 id, const input_action *action)
{
    slider_control *slider = get_slider_control(d, id);
    dialog_item *item = get_dialog_item(d, id);
    if (!slider || !item)
        return;
    // A release lets go wherever the pointer is, and redraws so the thumb loses its held look.
    if (!test_input_action_bit(action, _function_primary_button)) {
        slider->grab = int16(NONE);
        redraw_dialog_item(d, id);
        return;
    }
    screen_rectangle thumb;
    // A false result means no range or no travel, so leaving here also guards the division by
    // travel below.
    if (!slider_thumb_rect(d, id, &thumb))
        return;
    bool changed = false;
    const point2d point = {action->pointer_x, action->pointer_y};
    if (slider->grab == 0) {
        const int64 travel = int64(rectangle_width(&item->rect)) - slider_thumb_width;
        const int64 range = int64(slider->maximum) - slider->minimum;
        // Taking off half the thumb's width puts its middle under the pointer. With the same 100
        // pixels and range 0 to 10, 55 pixels along give 5, rounded toward zero.
        const int64 dragged = slider->minimum + (int64(point.x) - item->rect.left - slider_thumb_width / 2) * range / travel;
        // There is no test for the pointer being inside during a drag, so a pointer past an end
        // holds the value at that limit. The limits are sorted first because the range may be
        // reversed.
        const int32 value = int32(pin<int64>(dragged, min_of(slider->minimum, slider->maximum),
                                             max_of(slider->minimum, slider->maximum)));
        changed = value != slider->value;
        slider->value = value;
    }
    // Taking hold changes only the look; the value first moves on the next event with the button
    // held. A press on the track beside the thumb does nothing.
    if (slider->grab != 0 && point_in_rectangle(&thumb, &point) && point_in_rectangle(&item->rect, &point)) {
        slider->grab = 0;
        changed = true;
    }
    if (changed)
        redraw_dialog_item(d, id);
}

void draw_slider(bitmap_data *port, dialog *d, int16 id)
{
    screen_rectangle thumb;
    if (!get_slider_control(d, id))
        return;
    // The result is not needed: a thumb that cannot move still gets a rectangle at the left end
    // and is drawn there.
    slider_thumb_rect(d, id, &thumb);
    const int32 enabled = dialog_item_enabled(d, id);
    draw_shape(port, dialog_art_collection(), slider_thumb_sequence, slider_thumb_state(d, id, enabled), 0, &thumb,
               nullptr, nullptr, enabled ? 0 : 32768, 0, _shape_at_key_point, 0);
}

} // namespace vask
