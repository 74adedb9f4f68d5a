// The online client's registrations at the top of the program: the transfer progress
// dialog and event pump it reaches up to, and what the networking, the player lists,
// the room grid and the game lists ask of it. Called by the program tables.
#pragma once

namespace vask {

// Start-up, before the modules are initialised (after the networking's hooks).
void register_online_hooks();

} // namespace vask
