// The status bar's 'STAT' status panel (the name, description, icons and pips of what
// is selected), and least stand-ins for the status bar and the control bar, which the
// shell calls: those do nothing (or answer the quiet value) until the bars are built.
#pragma once

#include "bitmap_dialogs/dialogs.h"
#include "cseries/cseries.h"

namespace vask {

constexpr tag status_panel_control_type = four_cc("STAT");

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

// ---- Least stand-ins for the bars.
// On entering a game.
void set_status_bar_visible(bool visible);
// On entering a game.
void set_control_bar_visible(bool visible);
// Once per world update.
void update_status_bar();
// Once per world update.
void update_control_bar();
// First tick of a single-player map when the tips are asked for.
void press_status_bar_tips_button();

} // namespace vask
