// What the networking reaches above itself: the program's progress dialog and event
// pump, and the matchmaking service's client (its calls do nothing until the online
// client is built). The program registers the entries at start-up; each does nothing
// (or answers 0 or false) until then.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "cseries/machine.h"

namespace vask {

struct game_entry_data;
struct player_entry;
struct new_game_parameters;

struct network_hooks {
    // The program: the progress dialog's messages (0 open with a bar ... 7 draw; 4
    // answers 1 after a cancel), used while joining and while synchronising.
    hook<int32(int16 message, const char *text, int32 value)> progress_dialog{"progress_dialog"};
    // The program: SDL's key, window and quit events, at the end of every pump.
    hook<int32()> process_system_events{"process_system_events"};
    // The program: whether the window was closed, so that the program is to quit. A
    // dialog's loop that the request reaches only through the event pump leaves for it.
    hook<bool()> quit_requested{"quit_requested"};
    // The online client: its keep-alive, once per update of a network game.
    hook<void()> service_idle{"service_idle"};
    // The online client: whether this player is logged in to the matchmaking service.
    hook<bool()> service_logged_in{"service_logged_in"};
    // The online client: the hosted game's listing (player count, flags 16 full or
    // closed, 1 in game).
    hook<void(int16 player_count, uint16 flags)> update_hosted_game_listing{"update_hosted_game_listing"};
    // The online client: the players of a game about to start (the computer sides
    // aside) and its length, as every machine builds the game's parameters.
    hook<void(const new_game_parameters *parameters)> report_starting_game{"report_starting_game"};
    // The online client: the results of the game just played, and whether its end was
    // synchronised.
    hook<void(bool synchronized)> report_game_results{"report_game_results"};
    // The online client: whether it exists at all. Until it does the set-up offers no
    // matchmaking service.
    hook<bool()> service_client_available{"service_client_available"};
    // The online client's "corvelnet" record: the service user name (33 bytes), password
    // (17 bytes) and the set-up options; false when there is none.
    hook<bool(char *user_name, char *password, uint16 *options)> load_service_settings{"load_service_settings"};
    hook<void(const char *user_name, const char *password, uint16 options)> save_service_settings{
        "save_service_settings"};
    // The online client: logs in and enters a room (1 in a room, 2 bad user name or
    // password, 3 quit, 4 already logged in, anything else failed).
    hook<int16(game_entry_data *entry, player_entry *player, const char *user_name, const char *password)>
        service_login_dialog{"service_login_dialog"};
    // The online client: the room dialogs, which open the game joined or hosted
    // (open_network_game); true when a game is to start.
    hook<bool(new_game_parameters *parameters, game_entry_data *entry, player_entry *player)> service_room_dialogs{
        "service_room_dialogs"};
    hook<void()> disconnect_from_service{"disconnect_from_service"};
    // The online client: whether the current room is a ranked one (at least four
    // players, a time limit of at least six minutes, no cooperative play).
    hook<bool()> service_room_is_ranked{"service_room_is_ranked"};
    // The program: the start-up option flags (bits 2 to 5 switch items of the set-up
    // dialogs off).
    hook<uint16()> startup_option_flags{"startup_option_flags"};
    // The platform's privilege bracket around the ping service's raw socket.
    hook<void()> enter_privilege_bracket{"enter_privilege_bracket"};
    hook<void()> leave_privilege_bracket{"leave_privilege_bracket"};
    // The millisecond clocks of the waits and limits, and of the host's command clock:
    // the machine's own, which a test's headless machine may run faster.
    hook<uint32()> milliseconds{"milliseconds", machine_tick_count};
    hook<uint32()> command_clock_milliseconds{"command_clock_milliseconds", machine_tick_count};
    // The clock silences on the links are counted by: the machine's own, whatever a
    // test's waits run by, so that a player heard once a second is never silent.
    hook<uint32()> link_milliseconds{"link_milliseconds", machine_tick_count};
};

// The program registers into the record; the tests put it back to its defaults.
network_hooks &get_network_hooks();

} // namespace vask
