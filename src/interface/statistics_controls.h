// The post-game statistics controls: the graph ('cgrf'), the list ('cstt') and the
// header above them ('ched') of the post-game report. Until the scoring module keeps
// the score histories and results they read, they show nothing: the graph and
// header draw nothing and the list is an empty list.
#pragma once

#include "bitmap_dialogs/list_control.h"

namespace vask {

constexpr tag graph_control_type = four_cc("cgrf");
constexpr tag statistics_list_control_type = four_cc("cstt");
constexpr tag statistics_header_control_type = four_cc("ched");

dialog_message_result graph_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
dialog_message_result statistics_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
dialog_message_result statistics_header_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);

} // namespace vask
