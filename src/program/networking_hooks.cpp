// Registers what the network game asks of the program: its waits open the progress
// dialog and keep the window alive through the program's event pump. The matchmaking
// service's calls keep their do-nothing defaults until the online client arrives. The
// game lists learn the game versions from the network game.
#include "program/networking_hooks.h"

#include "interface/game_list_controls.h"
#include "networking/game_packets.h"
#include "networking/network_hooks.h"
#include "program/main_loop.h"
#include "program/progress_dialog.h"

namespace vask {

void register_networking_hooks()
{
    network_hooks &hooks = get_network_hooks();
    hooks.progress_dialog = progress_dialog;
    hooks.process_system_events = process_system_events;

    // The game lists mark a game announced by an older build.
    game_list_hooks &lists = get_game_list_hooks();
    lists.get_local_game_version = get_local_game_version;
    lists.get_game_entry_version = [](const void *stored) {
        game_entry_data entry;
        load_game_entry(static_cast<const game_entry *>(stored), &entry);
        return get_game_entry_version(&entry);
    };
}

} // namespace vask
