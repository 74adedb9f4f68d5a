// The game interface's registrations at the top of the program: what its in-game
// text asks of the frame drawing, and its parts of map set-up, disposal and saved
// games. Called by the program tables.
#pragma once

namespace vask {

// Start-up, with the other tables (register_vask_tables).
void register_interface_hooks();

} // namespace vask
