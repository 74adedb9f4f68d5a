// What the networking reaches above itself: the program's progress dialog and event
// pump, and the matchmaking service's client (its calls do nothing until the online
// client is built). The program registers the entries at start-up; each does nothing
// (or answers 0 or false) until then.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "cseries/machine.h"

namespace vask {

struct network_hooks {
    // The program: the progress dialog's messages (0 open with a bar ... 7 draw; 4
    // answers 1 after a cancel), used while joining and while synchronising.
    hook<int32(int16 message, const char *text, int32 value)> progress_dialog{"progress_dialog"};
    // The program: SDL's key, window and quit events, at the end of every pump.
    hook<int32()> process_system_events{"process_system_events"};
    // The online client: its keep-alive, once per update of a network game.
    hook<void()> service_idle{"service_idle"};
    // The online client: whether this player is logged in to the matchmaking service.
    hook<bool()> service_logged_in{"service_logged_in"};
    // The online client: the hosted game's listing (player count, flags 16 full or
    // closed, 1 in game).
    hook<void(int16 player_count, uint16 flags)> update_hosted_game_listing{"update_hosted_game_listing"};
    // The online client: the results of the game just played, and whether its end was
    // synchronised.
    hook<void(bool synchronized)> report_game_results{"report_game_results"};
    // The millisecond clocks of the waits and limits, and of the host's command clock:
    // the machine's own, which a test's headless machine may run faster.
    hook<uint32()> milliseconds{"milliseconds", machine_tick_count};
    hook<uint32()> command_clock_milliseconds{"command_clock_milliseconds", machine_tick_count};
};

// The program registers into the record; the tests put it back to its defaults.
network_hooks &get_network_hooks();

} // namespace vask
