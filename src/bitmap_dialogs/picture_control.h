// Pictures ('bitm'): one frame of a collection sequence, a solid colour or a private
// bitmap, with a fade level, a colour remap, a timed cross-fade from the previous
// frame and a caption under the picture. Title pictures, portraits and narration art.
#pragma once

#include "bitmap_dialogs/dialogs.h"

namespace vask {

constexpr uint32 picture_control_signature = 0xDEADFEED;
// A placement flag of its own: set with a frame other than 0, the picture fades in
// from the frame before it.
constexpr uint32 picture_cross_fade_flag = 128;
constexpr int32 picture_cross_fade_ticks = 30;

struct picture_control {
    uint32 signature;
    uint16 fade;                 // translucency of the picture, its colour and caption
    bitmap_data *bitmap;         // the private bitmap, or null
    void *shading_table;         // the private bitmap's
    int16 collection;
    int16 sequence;
    int16 frame;
    uint32 flags;                // draw_shape placement flags (16 at creation)
    uint32 color_set;
    rgb_color color;
    uint32 tint_set;
    uint32 tint[4];              // replacement colours handed to the shape drawer
    uint32 key_answer;           // the answer to keys and focus
    int16 text_font;
    rgb_color text_color;
    uint32 text_flags;
    char *caption;               // the picture's own copy, or null
    uint32 fade_start;           // real-time counter when the cross-fade began; 0 none
};

dialog_message_result picture_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);

picture_control *get_picture_control(dialog *d, int16 id);
void set_picture_control_shape(dialog *d, int16 id, int16 collection, int16 sequence, int16 frame);
void set_picture_control_flags(dialog *d, int16 id, uint32 flags);
void set_picture_control_fade(dialog *d, int16 id, uint16 fade);
void set_picture_control_color(dialog *d, int16 id, const rgb_color *color);
void set_picture_control_tint(dialog *d, int16 id, const uint32 *tint);
void set_picture_control_key_answer(dialog *d, int16 id, uint32 answer);
void set_picture_control_text(dialog *d, int16 id, int16 font, const rgb_color *color, const char *caption,
                              uint32 text_flags);
void copy_picture_control_bitmap(dialog *d, int16 id);
void draw_picture_control(bitmap_data *port, dialog *d, int16 id);

} // namespace vask
