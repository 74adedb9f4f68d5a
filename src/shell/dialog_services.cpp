// The table of the toolkit, graphics, interface, networking and sound services that
// the shell's dialogs call; the entry file registers it at start-up.
#include "shell/dialog_services.h"

namespace vask {

namespace {
dialog_services services = {};
} // namespace

void set_dialog_services(const dialog_services *table) { services = table ? *table : dialog_services{}; }

const dialog_services &get_dialog_services() { return services; }

bool dialog_services_available() { return services.new_dialog != nullptr; }

} // namespace vask
