// Tab strips ('tabc'): a row of overlapping tabs drawn from one piece of tab art, the
// current tab in front at full intensity, tabs not enabled dimmed and not choosable.
// Preference panes and the online client switch their contents with it.
#pragma once

#include "bitmap_dialogs/dialogs.h"

namespace vask {

constexpr uint32 tab_control_signature = 0x99887766;
constexpr int32 tab_label_size = 32;
constexpr int16 tab_art_sequence = 16;
constexpr int16 default_tab_overlap = 8;

struct tab {
    char label[tab_label_size];   // ended by a NUL or by the end of the array
    uint32 enabled;               // 1 once a label was set
};

struct tab_control {
    uint32 signature;
    int16 tab_count;
    int16 current_tab;
    int16 overlap;
    tab *tabs;
    screen_rectangle rect;
    screen_rectangle tab_rect;    // (0, 0) to the size of the tab art's frame
    int16 collection;
    int16 sequence;
    int16 view_count;             // 0: nothing is drawn
    uint32 dimming;
    rgb_color label_color;
};

dialog_message_result tab_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);

tab_control *get_tab_control(dialog *d, int16 id);
void init_tab_control(dialog *d, int16 id);
void set_tab_control_picture(dialog *d, int16 id, int16 collection, int16 sequence);
void set_tab_count(dialog *d, int16 id, int16 n);
// Tab indices outside the strip are refused by every setter.
void set_tab_label(dialog *d, int16 id, int16 n, const char *label);
void set_tab_mark(dialog *d, int16 id, int16 n, uint32 enabled);
int16 get_current_tab(dialog *d, int16 id);
void set_current_tab(dialog *d, int16 id, int16 n);
void set_tab_overlap(dialog *d, int16 id, int16 overlap);
void set_tab_control_dimming(dialog *d, int16 id, uint32 dimming);
void free_tab_control_tabs(dialog *d, int16 id);
// The tab a click at x chooses, or NONE (a tab that is not enabled is never chosen).
int16 tab_at(const tab_control *tabs, int16 x);
void draw_tab_control(bitmap_data *port, dialog *d, int16 id);

} // namespace vask
