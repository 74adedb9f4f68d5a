// The program's dialogs' shared opening of a dialog and the few adapted calls.
#include "program/program_dialogs.h"

#include "graphics/screen.h"

namespace vask {

sound_preferences *loaded_sound_preferences() { return static_cast<sound_preferences *>(get_sound_preferences()); }

dialog *open_shell_dialog(tag code, tag background, int16 default_item, int16 cancel_item, uint16 flags)
{
    dialog *d = new_dialog(code, nullptr, nullptr, no_dialog_timer, flags);
    if (!d)
        return nullptr;
    const int16 collection = load_collection(background);
    if (collection != NONE)
        set_dialog_background(d, collection, 0);
    set_dialog_default_item(d, default_item);
    set_dialog_cancel_item(d, cancel_item);
    return d;
}

} // namespace vask
