// What the online client reaches above itself: the program's transfer progress dialog
// and event pump, and the clock its waits and the keep-alive count by. The program
// registers the entries at start-up (program/online_hooks.cpp); until then the
// progress shows nothing and is never cancelled, and no event is pumped.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "cseries/machine.h"

namespace vask {

struct online_hooks {
    // The progress dialog of a transfer: its text and total, then the bytes done
    // (update answers true once the player cancelled), then closed.
    hook<void(const char *text, uint32 total)> open_transfer_progress{"open_transfer_progress"};
    hook<bool(uint32 done, const char *text)> update_transfer_progress{"update_transfer_progress"};
    hook<void()> close_transfer_progress{"close_transfer_progress"};
    // SDL's key, window and quit events, while a wait of the client runs.
    hook<int32()> process_system_events{"process_system_events"};
    // The millisecond clock of the waits and of the keep-alive (a test runs its own).
    hook<uint32()> milliseconds{"milliseconds", machine_tick_count};
    // How long an abandoned update's notice stays up: until a key or click, or the
    // time given (a test or benchmark goes on at once).
    hook<int16(uint32 milliseconds)> wait_for_notice{"wait_for_notice", wait_for_key_or_click};
};

// The program registers into the record; the tests put it back to its defaults.
online_hooks &get_online_hooks();
void reset_online_hooks();

} // namespace vask
