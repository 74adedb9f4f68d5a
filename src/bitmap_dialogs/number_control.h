// Number fields ('numb'): a formatted integer with up and down arrows, stepped by a
// table of step sizes, repeating while an arrow is held.
#pragma once

#include "bitmap_dialogs/dialogs.h"

namespace vask {

constexpr uint32 number_control_signature = four_cc("zipp");
constexpr int16 number_arrows_sequence = 15;
constexpr uint32 number_repeat_ticks = 15;
constexpr int32 number_text_size = 32;
constexpr int32 maximum_time_ticks = 179970;   // 99 minutes 59 seconds

// Values below limit step by step (stepping down, a value equal to a limit too).
struct number_step {
    int32 limit;
    int32 step;
};

using number_format_procedure = void (*)(char *out, int32 value);   // out holds number_text_size bytes

enum number_arrow : uint16 {
    _no_arrow = 0,
    _up_arrow = 1,
    _down_arrow = 2,
};

struct number_control {
    uint32 signature;
    uint32 last_step_time;   // real-time counter at the last step; 0 while no arrow is held
    uint16 pressed_arrow;    // also the frame of the arrows picture
    int32 minimum;
    int32 maximum;
    int32 value;
    int16 collection;
    int16 sequence;
    int16 step_count;
    const number_step *steps;   // the caller's table, not copied; null: steps of 1
    screen_rectangle rect;
    number_format_procedure format_proc;
};

dialog_message_result number_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);

number_control *get_number_control(dialog *d, int16 id);
// Each stored unless NONE; then the maximum is at least the minimum and the value in between.
void set_number_control_value(dialog *d, int16 id, int32 minimum, int32 maximum, int32 value);
void set_number_control_steps(dialog *d, int16 id, int16 count, const number_step *steps);
int32 get_number_control_value(dialog *d, int16 id);
void set_number_control_format(dialog *d, int16 id, number_format_procedure procedure);
void format_number_plain(char *out, int32 value);
void format_number_as_time(char *out, int32 ticks);
void step_number_value(number_control *number, int32 up, int32 jump);
void layout_number_control(dialog *d, int16 id);
void draw_number_control(bitmap_data *port, dialog *d, int16 id);

} // namespace vask
