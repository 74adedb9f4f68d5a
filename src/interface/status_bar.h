// The control bar and the status bar around the game view, and the status bar's 'STAT'
// status panel (the name, description, icons and pips of what is selected). The
// world clock's set-up, tick and disposal and the frame drawing call them.
#pragma once

#include "bitmap_dialogs/dialogs.h"
#include "cseries/cseries.h"

namespace vask {

constexpr tag status_panel_control_type = four_cc("STAT");

// The interface's size class by its width: 0 (640), 1 (800) or 2 (1024 and wider); the
// bars and the trading dialog pick their art by it.
int16 interface_size_class();

// ---- The 'STAT' status panel.
dialog_message_result status_panel_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
// Each setter redraws the item, except the view setter.
void set_status_panel_name(dialog *d, int16 item, const char *text);
void set_status_panel_description(dialog *d, int16 item, const char *text);
void set_status_panel_pips(dialog *d, int16 item, int16 count1, int16 count2, int16 kind);
void set_status_panel_icon_1(dialog *d, int16 item, int16 number, int16 collection, int16 sequence, uint16 variant);
void set_status_panel_icon_2(dialog *d, int16 item, int16 collection, int16 sequence, int16 extra, uint16 number);
void set_status_panel_view(dialog *d, int16 item, int16 view);
void set_status_panel_color(dialog *d, int16 item, const rgb_color *color);

// ---- The control bar (along the interface's bottom edge, 32 rows).
// The buttons' kinds: 0 chat, 1 stop, 2 stand ground, 3 and 4 scatter, 5 the special
// ability mode, 6 to 15 formations 0 to 9, 16 the alliance mode, 17 an empty slot.
enum control_bar_button_kind : int16 {
    _control_chat = 0,
    _control_stop = 1,
    _control_hold = 2,
    _control_scatter = 3,
    _control_scatter_too = 4,
    _control_special_ability = 5,
    _control_formation_0 = 6,
    _control_alliance = 16,
    _control_empty = 17,
};
// Each map, from the world clock's set-up; visible when a local team exists and the
// game is not a film.
void initialize_control_bar_for_new_map(bool visible);
// At the map's end.
void dispose_control_bar_for_map();
// Once per world update.
void update_control_bar();
void control_bar_item_hit(dialog *d, int16 item);
bool control_bar_alliance_available();
// Outside films, with a local team; kept in the "game" preferences.
void set_control_bar_visible(bool visible);
// In interface coordinates from its origin; false (nothing written) while hidden.
bool get_control_bar_rect(screen_rectangle *rectangle);
dialog *get_control_bar_dialog();
// Whether the last update or hit changed anything.
bool control_bar_needs_redraw();

// ---- The status bar (along the interface's top edge, 64 rows by default).
// Each map, from the world clock's set-up (hidden until the preferences show it).
void initialize_status_bar_for_new_map();
// At the map's end.
void dispose_status_bar_for_map();
// Once per world update: the overhead map opened once per map, the selection shown.
void update_status_bar();
// A list joined by ", " cut to the whole entries that fit the width in the font and
// style, the rest told by ", ...": "Aldric, Brand, ...". A text that fits, or that has
// no ", " to cut at, is left as it is. The status bar's lines of names and kinds.
void fit_list_to_width(char *text, int32 size, int16 font, int16 style, int32 width);
void status_bar_item_hit(dialog *d, int16 item);
int32 status_bar_item_filter(dialog *d, int16 item);
// Unless the pregame trading dialog is open; kept in the "game" preferences.
void set_status_bar_visible(bool visible);
bool get_status_bar_rect(screen_rectangle *rectangle);
// -1: the default 64.
void set_status_bar_height(int16 height);
// 0 toggles the map, 1 opens it, 2 closes it.
void set_overhead_map_button(int16 mode);
// Hits the menu button (1), or 0 without a bar.
int32 press_status_bar_menu_button();
// First tick of a single-player map when the tips are asked for, and the tips key.
void press_status_bar_tips_button();
dialog *get_status_bar_dialog();

} // namespace vask
