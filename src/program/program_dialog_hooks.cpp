// The table of the toolkit, graphics, interface, networking and sound calls that the
// program's dialogs make; the program tables fill it at start-up.
#include "program/program_dialog_hooks.h"

namespace vask {

namespace {

program_dialog_hooks hooks;

} // namespace

program_dialog_hooks &get_program_dialog_hooks() { return hooks; }

dialog *open_shell_dialog(tag code, tag background, int16 default_item, int16 cancel_item, uint16 flags)
{
    dialog *d = hooks.new_dialog(code, nullptr, nullptr, no_dialog_timer, flags);
    if (!d)
        return nullptr;
    const int16 collection = hooks.load_collection(background);
    if (collection != NONE)
        hooks.set_dialog_background(d, collection, 0);
    hooks.set_dialog_default_item(d, default_item);
    hooks.set_dialog_cancel_item(d, cancel_item);
    return d;
}

} // namespace vask
