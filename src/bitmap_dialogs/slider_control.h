// Sliders ('slid'): a 16-pixel thumb dragged along the item's width between a minimum
// and a maximum. The caller sets the range and the value; the track is background art.
#pragma once

#include "bitmap_dialogs/dialogs.h"

namespace vask {

constexpr uint32 slider_control_signature = four_cc("slid");
constexpr int16 slider_thumb_sequence = 14;
constexpr int16 slider_thumb_width = 16;

struct slider_control {
    uint32 signature;
    int32 minimum;
    int32 maximum;
    int32 value;
    int16 grab;   // 0 while the thumb is held, NONE otherwise
};

dialog_message_result slider_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);

slider_control *get_slider_control(dialog *d, int16 id);
int32 get_slider_value(dialog *d, int16 id);
void set_slider_value(dialog *d, int16 id, int32 value);
void set_slider_range(dialog *d, int16 id, int32 minimum, int32 maximum);
int16 slider_thumb_state(dialog *d, int16 id, int32 enabled);
// The thumb's rectangle in dialog coordinates. A slider with an empty range, or too
// narrow for its thumb, keeps the thumb at its start; false then (it takes no drags).
bool slider_thumb_rect(dialog *d, int16 id, screen_rectangle *thumb);
void track_slider(dialog *d, int16 id, const input_action *action);
void draw_slider(bitmap_data *port, dialog *d, int16 id);

} // namespace vask
