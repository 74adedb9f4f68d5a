// Progress bars: the 'prog' procedure, its level and drawing; both setting and drawing
// pump the system events. Loading screens set it while they work.
#include "bitmap_dialogs/progress_control.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/shapes.h"

#include <cstring>

namespace vask {

// Shows a level as a bar filled from the left of its item. The item procedure keeps a small record
// holding the level and colour, set_progress_value changes the level and asks for a redraw, and
// the draw turns it into a width. Clicks are answered with 0 and go no further.
dialog_message_result progress_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        progress_control *progress = static_cast<progress_control *>(allocate_memory(sizeof(progress_control)));
        if (!progress)
            return 0;
        std::memset(progress, 0, sizeof *progress);
        progress->bar_color = rgb_color{0, 0, 65535, 0};
        return reinterpret_cast<dialog_message_result>(progress);
    }
    case _item_dispose:
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    case _item_click:
        return 0;
    case _item_draw:
        draw_progress_control(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

progress_control *get_progress_control(dialog *d, int16 id)
{
    return static_cast<progress_control *>(get_dialog_item_data(d, id));
}

void set_progress_value(dialog *d, int16 id, int32 value)
{
    if (progress_control *progress = get_progress_control(d, id)) {
        // Pinned as int32 before narrowing: 65636 becomes 256, where an early cast to int16 would
        // have made it 100.
        const int16 held = int16(pin<int32>(value, 0, maximum_progress_value));
        if (held != progress->value) {
            progress->value = held;
            redraw_dialog_item(d, id);
        }
    }
    // Runs even when the level is unchanged or the control is missing, so repeated calls still
    // keep events moving. It comes last, after the record has been used.
    get_dialog_hooks().process_system_events();
}

void draw_progress_control(bitmap_data *port, dialog *d, int16 id)
{
    progress_control *progress = get_progress_control(d, id);
    dialog_item *item = get_dialog_item(d, id);
    if (progress && item) {
        screen_rectangle bar = item->rect;
        // A width of 200 at level 128 fills 200 * 128 / 256 = 100 pixels. The product is formed in
        // int32, as 640 * 256 would not fit in int16. Small levels can round to no width, and then
        // nothing is drawn.
        bar.right = int16(bar.left + int32(rectangle_width(&item->rect)) * progress->value / maximum_progress_value);
        if (bar.right > bar.left)
            draw_rectangle(port, &progress->bar_color, &bar, nullptr, 32768, get_transparency_table(0));
    }
    get_dialog_hooks().process_system_events();
}

} // namespace vask
