// Meters ('sacc'): a passive bar filled to a level out of 256 with a two-pixel marker.
#pragma once

#include "bitmap_dialogs/dialogs.h"

namespace vask {

struct meter_control {
    int16 level;    // 0 .. 256
    int16 marker;   // 0 .. 256
    rgb_color bar_color;
    rgb_color marker_color;
};

dialog_message_result meter_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);

meter_control *get_meter_control(dialog *d, int16 id);
void set_meter_level(dialog *d, int16 id, int32 level);
void set_meter_marker(dialog *d, int16 id, int32 marker);
void draw_meter_control(bitmap_data *port, dialog *d, int16 id);

} // namespace vask
