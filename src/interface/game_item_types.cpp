// The game's dialog control types. Until the game interface's own 23 types are built
// this registers the toolkit's 16 standard types, the key field and the status panel; the entry point
// calls it before the module initialisers.
#include "interface/game_item_types.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/errors.h"
#include "interface/game_controls.h"
#include "interface/interface.h"
#include "interface/status_bar.h"

namespace vask {

void register_game_dialog_item_types()
{
    if (!register_standard_dialog_item_types() ||
        !register_dialog_item_type(key_field_control_type, key_field_control_proc) ||
        !register_dialog_item_type(status_panel_control_type, status_panel_control_proc))
        report_error(error_out_of_memory, "interface/game_item_types", __LINE__,
                     "couldn't register the standard dialog item types.");
}

} // namespace vask
