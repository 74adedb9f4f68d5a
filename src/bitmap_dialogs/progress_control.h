// Progress bars ('prog'): a passive bar filled to a level out of 256. Setting or
// drawing it runs the system event pump, so a long load that updates it keeps the
// window responsive.
#pragma once

#include "bitmap_dialogs/dialogs.h"

namespace vask {

constexpr int16 maximum_progress_value = 256;

struct progress_control {
    int16 value;
    rgb_color bar_color;
};

dialog_message_result progress_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);

progress_control *get_progress_control(dialog *d, int16 id);
void set_progress_value(dialog *d, int16 id, int32 value);
void draw_progress_control(bitmap_data *port, dialog *d, int16 id);

} // namespace vask
