// The networking's registrations at the top of the program: the progress dialog and
// the event pump its waits use, and the matchmaking client's calls (which do nothing
// until the online client is built). Called by the program tables.
#pragma once

namespace vask {

// Start-up, before the modules are initialised.
void register_networking_hooks();

} // namespace vask
