// Least stand-ins of the post-game statistics controls, registered with the game's
// types so that the report's dialog opens; they draw nothing until the scoring
// module's histories and results are there to read.
#include "interface/statistics_controls.h"

#include "bitmap_dialogs/dialog_definitions.h"

namespace vask {

dialog_message_result graph_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    return default_dialog_item_proc(message, d, item_id, parameters);
}

dialog_message_result statistics_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    return list_control_proc(message, d, item_id, parameters);
}

dialog_message_result statistics_header_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    return default_dialog_item_proc(message, d, item_id, parameters);
}

} // namespace vask
