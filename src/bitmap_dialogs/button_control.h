// Push buttons ('butt'), check boxes ('chek') and radio buttons ('radi'): a picture
// from a collection sequence whose views are the button's values, with a label.
// Registered as standard control types; dialogs set and read them by item id.
#pragma once

#include "bitmap_dialogs/dialogs.h"

namespace vask {

enum button_style_flags : uint32 {
    _button_label_beside = 0x1,       // picture at the left, label after its first frame
    _button_keeps_nonzero_value = 0x2,   // radio buttons: a click does not turn them off
    _button_picture_column = 0x4,     // picture in a 45-pixel column, label at the top
};

constexpr uint32 button_control_signature = 0x11223344;
constexpr int32 maximum_button_label_length = 127;

// The standard art: sequences of the dialog art collection.
enum button_art_sequence : int16 {
    _checkbox_sequence = 1,
    _radio_sequence = 2,
    _medium_button_sequence = 3,
    _small_button_sequence = 8,
    _large_button_sequence = 11,
};

struct button_control {
    uint32 signature;
    screen_rectangle picture_rect;
    screen_rectangle label_rect;
    int16 overlay_collection;
    int16 overlay_sequence;
    int16 collection;        // NONE: no picture
    int16 sequence;
    int16 color_table;       // NONE: the collection's own colours
    int16 shade;
    int16 value;             // the current view
    int16 view_count;        // 0: nothing is drawn
    uint32 dimming;          // 0 opaque .. 65535 invisible
    const void *color_remap; // replacement colours for the shading table, or null
    uint32 style;
    char label[maximum_button_label_length + 1];
    rgb_color label_color;
};

dialog_message_result button_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
dialog_message_result checkbox_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
dialog_message_result radio_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);

// The sequence of the standard push-button art for an item this wide.
int16 button_sequence_for_width(int16 width);

button_control *get_button_control(dialog *d, int16 id);
void set_button_label(dialog *d, int16 id, const char *label);
void get_button_label(dialog *d, int16 id, char *label);
void set_button_picture(dialog *d, int16 id, int16 collection, int16 sequence);
void init_button_picture(dialog *d, int16 id);
void set_button_value(dialog *d, int16 id, int32 value);
int16 get_button_value(dialog *d, int16 id);
void set_button_dimming(dialog *d, int16 id, uint32 dimming);
void set_button_overlay(dialog *d, int16 id, int16 collection, int16 sequence);
void set_button_color_variant(dialog *d, int16 id, int16 color_table, int16 shade);
void set_button_shading_table(dialog *d, int16 id, const void *remap);
void set_button_style(dialog *d, int16 id, uint32 style);
void set_button_label_color(dialog *d, int16 id, const rgb_color *color);
int16 get_checkbox_value(dialog *d, int16 id);
void set_checkbox_value(dialog *d, int16 id, int32 value);
int16 get_radio_value(dialog *d, int16 id);
void set_radio_value(dialog *d, int16 id, int32 value);
void set_radio_group(dialog *d, int16 first_id, int16 chosen_id, int16 last_id);
void draw_button(bitmap_data *port, dialog *d, int16 id);

} // namespace vask
