// Static texts ('stat'): the item text, up to 255 characters, in a font, style,
// colour and text flags of its own; drawn half translucent while disabled.
#pragma once

#include "bitmap_dialogs/dialogs.h"

namespace vask {

constexpr int32 maximum_static_text_length = 255;
constexpr uint32 initial_static_text_flags = 48;   // long lines not cut, one-pixel shadow

struct static_text {
    char text[maximum_static_text_length + 1];
    rgb_color color;
    int16 font;
    int16 style;        // NONE: plain
    int16 mode;         // a caller's word; drawing does not read it
    uint32 text_flags;
};

dialog_message_result static_text_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);

static_text *get_static_text_control(dialog *d, int16 id);
void set_static_text(dialog *d, int16 id, const char *text);
void get_static_text(dialog *d, int16 id, char *out, int32 size);
// Font unless NONE, the style always, the colour unless null, the flags unless NONE.
void set_static_text_style(dialog *d, int16 id, int16 font, int16 style, const rgb_color *color, uint32 text_flags);
void set_static_text_mode(dialog *d, int16 id, int16 mode);
void draw_static_text(bitmap_data *port, dialog *d, int16 id);

} // namespace vask
