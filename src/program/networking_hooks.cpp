// Registers what the network game asks of the program: its waits open the progress
// dialog and keep the window alive through the program's event pump. The matchmaking
// service's calls keep their do-nothing defaults until the online client arrives.
#include "program/networking_hooks.h"

#include "networking/network_hooks.h"
#include "program/main_loop.h"
#include "program/progress_dialog.h"

namespace vask {

void register_networking_hooks()
{
    network_hooks &hooks = get_network_hooks();
    hooks.progress_dialog = progress_dialog;
    hooks.process_system_events = process_system_events;
}

} // namespace vask
