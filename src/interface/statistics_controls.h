// The post-game statistics controls: the graph ('cgrf') of one value per team over
// the game, the list ('cstt') of this game's results or the carried-over totals, and
// the header ('ched') above either. The post-game report switches their modes. What
// they plot and list is the scoring module's score history and rankings; until the
// scoring module keeps them the graph draws its background, the header its titles
// and the list stays empty.
#pragma once

#include "bitmap_dialogs/list_control.h"

namespace vask {

constexpr tag graph_control_type = four_cc("cgrf");
constexpr tag statistics_list_control_type = four_cc("cstt");
constexpr tag statistics_header_control_type = four_cc("ched");

constexpr int16 number_of_graph_modes = 5;
constexpr int16 number_of_statistics_list_modes = 2;

// Mode 0 (points) only with scoring type 10; 1, 2 and 4 always; 3 never.
bool graph_mode_available(int16 mode);
// Mode 0 (this game's results) always; 1 (carried-over totals) in network games.
bool statistics_mode_available(int16 mode);

dialog_message_result graph_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
// Answers whether the mode was available (and so set).
bool set_graph_control_mode(dialog *d, int16 item, int16 mode);
int16 get_graph_control_mode(dialog *d, int16 item);

dialog_message_result statistics_header_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
void set_statistics_header(dialog *d, int16 item, int16 mode, bool graph);
void get_statistics_header(dialog *d, int16 item, int16 *mode, bool *graph);

dialog_message_result statistics_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
bool set_statistics_list_mode(dialog *d, int16 item, int16 mode);
int16 get_statistics_list_mode(dialog *d, int16 item);

} // namespace vask
