// The table of the toolkit, graphics, interface, networking and sound services that
// the shell's dialogs call; the entry file registers it at start-up.
#include "program/dialog_services.h"

namespace vask {

namespace {
dialog_services services = {};
} // namespace

void set_dialog_services(const dialog_services *table) { services = table ? *table : dialog_services{}; }

const dialog_services &get_dialog_services() { return services; }

bool dialog_services_available() { return services.new_dialog != nullptr; }

dialog *open_shell_dialog(tag code, tag background, int16 default_item, int16 cancel_item, uint16 flags)
{
    if (!dialog_services_available())
        return nullptr;
    dialog *d = services.new_dialog(code, nullptr, nullptr, no_dialog_timer, flags);
    if (!d)
        return nullptr;
    const int16 collection = services.load_collection(background);
    if (collection != NONE)
        services.set_dialog_background(d, collection, 0);
    services.set_dialog_default_item(d, default_item);
    services.set_dialog_cancel_item(d, cancel_item);
    return d;
}

} // namespace vask
