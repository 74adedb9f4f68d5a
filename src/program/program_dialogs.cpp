// The program's dialogs' shared opening of a dialog and the few adapted calls.
#include "program/program_dialogs.h"

#include "cseries/errors.h"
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

void show_problem_dialog(const char *what, const char *why)
{
    enum : int16 { _problem_ok = 1, _problem_why = 3, _problem_what = 4 };
    log_message(nullptr, 0, "%s %s", what, why);
    dialog *d = open_shell_dialog(four_cc("nerr"), four_cc("innb"), _problem_ok, _problem_ok, _dialog_centered);
    if (!d)
        return;
    set_static_text(d, _problem_what, what);
    set_static_text(d, _problem_why, why);
    int16 hit;
    do {
        hit = modal_dialog();
    } while (hit != _problem_ok && hit != NONE);
    dispose_dialog(d);
}

} // namespace vask
