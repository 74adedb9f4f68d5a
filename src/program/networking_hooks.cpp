// Registers what the network game asks of the program: its waits open the progress
// dialog and keep the window alive through the program's event pump, its set-up reads
// the start-up options, and the ping service opens its socket in the platform's
// privilege bracket (the matchmaking service's calls are registered with the online
// client, program/online_hooks.cpp). The game lists learn the game versions, ping
// through the ping service and ask whether the gathered players are enough.
#include "program/networking_hooks.h"

#include "interface/game_list_controls.h"
#include "networking/game_packets.h"
#include "networking/network_hooks.h"
#include "networking/network_teams.h"
#include "networking/ping_service.h"
#include "program/main_loop.h"
#include "program/progress_dialog.h"
#include "shell/oker_paths.h"
#include "tag_files/tag_files.h"

namespace vask {

void register_networking_hooks()
{
    network_hooks &hooks = get_network_hooks();
    hooks.progress_dialog = progress_dialog;
    hooks.process_system_events = process_system_events;
    hooks.quit_requested = window_close_requested;
    hooks.startup_option_flags = get_startup_option_flags;
    hooks.enter_privilege_bracket = oker_rootbegin;
    hooks.leave_privilege_bracket = oker_rootend;

    // The game lists mark a game announced by an older build.
    game_list_hooks &lists = get_game_list_hooks();
    lists.get_local_game_version = get_local_game_version;
    // The tag database seeds its data checksum from the same version.
    get_tag_database_hooks().local_game_version = get_local_game_version;
    lists.get_game_entry_version = [](const void *stored) {
        game_entry_data entry;
        load_game_entry(static_cast<const game_entry *>(stored), &entry);
        return get_game_entry_version(&entry);
    };
    // The ping thread queues each reply; the lists take them on the main thread.
    lists.open_ping_service = [](ping_reply_procedure) { return open_ping_service(queue_ping_reply, nullptr); };
    lists.close_ping_service = close_ping_service;
    lists.send_ping = [](uint32 host, int16 sequence) { send_ping(host, uint16(sequence)); };
    lists.deliver_ping_replies = [](ping_reply_procedure reply) {
        ping_reply taken;
        while (take_ping_reply(&taken))
            reply(taken.address, taken.microseconds);
    };
    lists.network_game_has_enough_players = network_game_has_enough_players;
    lists.network_game_can_start = network_game_can_start;
    lists.ready_player_count = count_ready_players;
}

} // namespace vask
