// Meters: the 'sacc' procedure, its level and marker, and drawing.
#include "bitmap_dialogs/meter_control.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/shapes.h"

#include <cstring>

namespace vask {

namespace {

// Draws a passive level bar with a marker and answers the dialog's messages for it. Creation hands
// back a zeroed record that becomes the item's private data, and the setters and the draw routine
// fetch it again by item id. The setters clamp, store and ask for a redraw; drawing turns the
// stored values into pixels from the item's current rectangle, so nothing in pixels is kept.
constexpr int16 meter_full = 256;
constexpr int16 marker_width = 2;

} // namespace

dialog_message_result meter_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        meter_control *meter = static_cast<meter_control *>(allocate_memory(sizeof(meter_control)));
        if (!meter)
            return 0;
        // Level and marker start at 0 from this clear; only the colors need setting.
        std::memset(meter, 0, sizeof *meter);
        meter->bar_color = rgb_color{0, 0, 65535, 0};
        meter->marker_color = rgb_color{65535, 65535, 65535, 0};
        return reinterpret_cast<dialog_message_result>(meter);
    }
    case _item_dispose:
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    // Answered here rather than by the default procedure, so a press on a meter returns 0.
    case _item_click:
        return 0;
    case _item_draw:
        draw_meter_control(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

meter_control *get_meter_control(dialog *d, int16 id) { return static_cast<meter_control *>(get_dialog_item_data(d, id)); }

void set_meter_level(dialog *d, int16 id, int32 level)
{
    if (meter_control *meter = get_meter_control(d, id)) {
        const int16 held = int16(pin<int32>(level, 0, meter_full));
        // Compared after clamping, so repeated calls with 300 and then 400 both hold 256 and cause
        // no second redraw.
        if (held != meter->level) {
            meter->level = held;
            redraw_dialog_item(d, id);
        }
    }
}

void set_meter_marker(dialog *d, int16 id, int32 marker)
{
    if (meter_control *meter = get_meter_control(d, id)) {
        const int16 held = int16(pin<int32>(marker, 0, meter_full));
        if (held != meter->marker) {
            meter->marker = held;
            redraw_dialog_item(d, id);
        }
    }
}

void draw_meter_control(bitmap_data *port, dialog *d, int16 id)
{
    meter_control *meter = get_meter_control(d, id);
    dialog_item *item = get_dialog_item(d, id);
    if (!meter || !item)
        return;
    const transparency_table table = get_transparency_table(0);
    const int32 width = rectangle_width(&item->rect);
    screen_rectangle bar = item->rect;
    // Multiplying before dividing keeps the fraction: width 200 at level 64 gives 12800 / 256 = 50
    // pixels. A low level can round down to an empty bar, which is then not drawn.
    bar.right = int16(bar.left + width * meter->level / meter_full);
    if (bar.right > bar.left)
        draw_rectangle(port, &meter->bar_color, &bar, nullptr, 32768, table);
    // Drawn after the bar so that it stays visible on top of the filled part.
    screen_rectangle marker = item->rect;
    marker.left = int16(item->rect.left + width * meter->marker / meter_full);
    marker.right = int16(marker.left + marker_width);
    draw_rectangle(port, &meter->marker_color, &marker, nullptr, 32768, table);
}

} // namespace vask
